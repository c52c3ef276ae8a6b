#pragma once

#include "frame/line_buffer.h"

// The stages of normalizeLine run in fewer and faster passes over the line. Each function gives
// exactly the line that the stages it names give one after the other; the test suite holds
// each to that on random lines.
namespace tessevar {

// decodeGlyphs, then filterCharacters.
void decodeAndFilter(LineBuffer& line);

// markRepeatedSymbols, then thinTriples.
void thinRuns(LineBuffer& line);

// trimLeading, then prefixYou, then removeMarks.
void trimAndRemoveMarks(LineBuffer& line);

// decodeGlyphs to removeMarks: the first seven stages at once.
// It uses the byte shuffles of SSSE3 where the processor has them; this one never does.
void cleanLine(LineBuffer& line);
void cleanLineWithoutShuffles(LineBuffer& line);

// applySubstitutions.
void substitutePhrases(LineBuffer& line);

}  // namespace tessevar
