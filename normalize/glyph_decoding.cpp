#include <array>

#include "normalize/fused_stages.h"
#include "normalize/kept_set.h"
#include "normalize/look_alikes.h"
#include "normalize/stages.h"

namespace tessevar {

namespace {

constexpr unsigned char kBar = '|';
constexpr unsigned char kBackslash = '\\';

// What every byte but the bar and the backslash becomes: upper-case letters are lowered, the
// digits and the at sign that look like letters are read as those letters, and everything
// else, marks included, stays as it is. "8" is not read as a letter.
constexpr std::array<unsigned char, 256> makeDecoded() {
  std::array<unsigned char, 256> decoded{};
  for (int c = 0; c < 256; ++c) {
    decoded[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c);
  }
  for (int c = 'A'; c <= 'Z'; ++c) {
    decoded[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c + ('a' - 'A'));
  }
  for (const LookAlike& look : kLookAlikes) {
    decoded[look.glyph] = look.letter;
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

// Writes `letter` at i and marks over the `extra` cells after it, as far as the line goes.
// The cells under the marks are not looked at: whatever stood there is taken as the rest of
// the glyph. Returns how many marks were written.
int writeGlyph(unsigned char* cells, int i, int n, unsigned char letter, int extra) {
  cells[i] = letter;
  const int marks = extra < n - 1 - i ? extra : n - 1 - i;
  for (int k = 1; k <= marks; ++k) {
    cells[i + k] = kMark;
  }
  return marks;
}

// A bar at i, read by what stands after it at this moment. Returns the marks written.
int decodeBar(unsigned char* cells, int i, int n) {
  const int next = i + 1 < n ? cells[i + 1] : kNoCharacter;
  if (next == kBackslash) {
    const int after = i + 2 < n ? cells[i + 2] : kNoCharacter;
    return after == kBar ? writeGlyph(cells, i, n, 'n', 2)   // |\|
                         : writeGlyph(cells, i, n, 'm', 3);  // |\/|
  }
  switch (next) {
    case '-':
      return writeGlyph(cells, i, n, 'h', 2);  // |-|
    case '_':
      return writeGlyph(cells, i, n, 'l', 1);  // |_
    case '/':
      return writeGlyph(cells, i, n, 'w', 3);  // |/\|
    default:
      return writeGlyph(cells, i, n, 'i', 0);  // a bar alone
  }
}

// Decodes the line, with `table` saying what becomes of the bytes that begin no glyph.
void decodeWith(LineBuffer& line, const std::array<unsigned char, 256>& table) {
  unsigned char* cells = line.data();
  const int n = line.length();
  int i = 0;
  while (i < n) {
    const unsigned char c = cells[i];
    // The scan passes over the marks a glyph has just written: visiting a mark changes nothing.
    if (c == kBar) {
      i += decodeBar(cells, i, n);
    } else if (c == kBackslash) {
      i += writeGlyph(cells, i, n, 'u', 1);  // \/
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
