#pragma once

#include <cstdint>

#include "frame/line_buffer.h"

namespace tessevar {

// decodeGlyphs to removeMarks at once, by the widest vector width that the processor runs.
// The width is chosen on the first call, once for the whole process.
void cleanLine(LineBuffer& line);

// applySubstitutions, by the same width.
void substitutePhrases(LineBuffer& line);

namespace fast {

// Copies the line into a work buffer and sets in `words` the bit of each position where the
// phrase table's quick test passes (Kernels::markPatternLeads); returns whether any does.
using MarkLeads = bool (*)(const unsigned char* line, int length, unsigned char* cells,
                           std::uint64_t* words);

// The quick test a byte at a time, for the plain width.
bool markPatternLeadsPlain(const unsigned char* line, int length, unsigned char* cells,
                           std::uint64_t* words);

// applySubstitutions through the row index of phrase_index.cpp, with `mark` as its quick test.
void substitutePhrasesWith(MarkLeads mark, LineBuffer& line);

}  // namespace fast

}  // namespace tessevar
