#include <array>

#include "normalize/decoded_bytes.h"
#include "normalize/fused_stages.h"
#include "normalize/glyph_rules.h"
#include "normalize/kept_set.h"
#include "normalize/stages.h"

namespace tessevar {

namespace {

// What every byte that begins no glyph becomes.
constexpr std::array<unsigned char, 256> makeDecoded() {
  std::array<unsigned char, 256> decoded{};
  for (int c = 0; c < 256; ++c) {
    decoded[static_cast<std::size_t>(c)] = decodedByte(static_cast<unsigned char>(c));
  }
  return decoded;
}

constexpr std::array<unsigned char, 256> kDecoded = makeDecoded();

// The same, followed by what filterCharacters makes of the result. A glyph's letter and its
// marks are kept by that stage, so one pass with this table is decodeGlyphs followed by
// filterCharacters.
constexpr std::array<unsigned char, 256> makeDecodedAndFiltered() {
  std::array<unsigned char, 256> table = makeDecoded();
  for (unsigned char& c : table) {
    c = keptOrFullStop(c);
  }
  return table;
}

constexpr std::array<unsigned char, 256> kDecodedAndFiltered = makeDecodedAndFiltered();

constexpr bool glyphLettersAreKept() {
  for (const GlyphRule& rule : kGlyphRules) {
    if (keptOrFullStop(rule.letter) != rule.letter) {
      return false;
    }
  }
  return keptOrFullStop(kMark) == kMark;
}

static_assert(glyphLettersAreKept(), "decodeAndFilter writes glyphs that filterCharacters keeps");

constexpr std::array<bool, 256> makeBeginsGlyph() {
  std::array<bool, 256> begins{};
  for (int c = 0; c < 256; ++c) {
    begins[static_cast<std::size_t>(c)] = beginsGlyph(static_cast<unsigned char>(c));
  }
  return begins;
}

constexpr std::array<bool, 256> kBeginsGlyph = makeBeginsGlyph();

// The glyph that begins at i, read by what stands after it at this moment: its letter at i and
// marks over the cells after it, as far as the line goes. The cells under the marks are not
// looked at: whatever stood there is taken as the rest of the glyph. Returns how many marks
// were written.
int decodeGlyphAt(unsigned char* cells, int i, int n) {
  const int second = i + 1 < n ? cells[i + 1] : kNoCharacter;
  const int third = i + 2 < n ? cells[i + 2] : kNoCharacter;
  for (const GlyphRule& rule : kGlyphRules) {
    if (rule.first == cells[i] && glyphFits(rule, second, third)) {
      cells[i] = rule.letter;
      const int marks = rule.marks < n - 1 - i ? rule.marks : n - 1 - i;
      for (int k = 1; k <= marks; ++k) {
        cells[i + k] = kMark;
      }
      return marks;
    }
  }
  return 0;
}

// Decodes the line, with `table` saying what becomes of the bytes that begin no glyph.
void decodeWith(LineBuffer& line, const std::array<unsigned char, 256>& table) {
  unsigned char* cells = line.data();
  const int n = line.length();
  int i = 0;
  while (i < n) {
    const unsigned char c = cells[i];
    // The scan passes over the marks a glyph has just written: visiting a mark changes nothing.
    if (kBeginsGlyph[c]) {
      i += decodeGlyphAt(cells, i, n);
    } else {
      cells[i] = table[c];
    }
    ++i;
  }
}

}  // namespace

// Leaves no upper-case letter, no vertical bar and no backslash; the length is unchanged and
// the characters that made up the rest of a glyph are marks.
void decodeGlyphs(LineBuffer& line) {
  decodeWith(line, kDecoded);
}

void decodeAndFilter(LineBuffer& line) {
  decodeWith(line, kDecodedAndFiltered);
}

}  // namespace tessevar
