#pragma once

#include "frame/line_buffer.h"

// The normalisation of one line: eight stages, each rewriting the line in place, run in a
// fixed order by normalizeLine.
namespace tessevar {

// The grave accent: written over characters that are to vanish, and removed with them. One
// that comes with the input goes the same way.
inline constexpr unsigned char kMark = 0x60;

void decodeGlyphs(LineBuffer& line);
void filterCharacters(LineBuffer& line);
void markRepeatedSymbols(LineBuffer& line);
void thinTriples(LineBuffer& line);
void trimLeading(LineBuffer& line);
void prefixYou(LineBuffer& line);
void removeMarks(LineBuffer& line);
void applySubstitutions(LineBuffer& line);

// Turns one line of leetspeak into plain lower-case English.
void normalizeLine(LineBuffer& line);

}  // namespace tessevar
