#pragma once

#include "frame/line_buffer.h"

// The stages of normalizeLine run in fewer passes over the line, one byte at a time. Each
// function gives exactly the line that the stages it names give one after the other; the test
// suite holds each to that on random lines.
namespace tessevar {

// decodeGlyphs, then filterCharacters.
void decodeAndFilter(LineBuffer& line);

// markRepeatedSymbols, then thinTriples.
void thinRuns(LineBuffer& line);

// trimLeading, then prefixYou, then removeMarks.
void trimAndRemoveMarks(LineBuffer& line);

}  // namespace tessevar
