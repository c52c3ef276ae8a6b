#include <array>

#include "normalize/stages.h"

namespace tessevar {

namespace {

constexpr unsigned char kBar = '|';
constexpr unsigned char kBackslash = '\\';

// The letter that a single digit or symbol stands for, or 0 for a byte that stands for itself.
// "8" is not read as a letter: it leaves this stage as it came.
constexpr std::array<unsigned char, 256> makeSingleGlyphLetters() {
  std::array<unsigned char, 256> letters{};
  letters['4'] = 'a';
  letters['@'] = 'a';
  letters['0'] = 'o';
  letters['7'] = 't';
  letters['1'] = 'l';
  letters['3'] = 'e';
  letters['2'] = 'z';
  letters['5'] = 's';
  letters['6'] = 'b';
  letters['9'] = 'g';
  return letters;
}

constexpr std::array<unsigned char, 256> kSingleGlyphLetters = makeSingleGlyphLetters();

// Writes `letter` at pos and marks over the `extra` characters after it. The characters under
// the marks are not looked at: whatever stood there is taken as the rest of the glyph. Marks
// past the end of the line are not written.
void writeGlyph(LineBuffer& line, int pos, unsigned char letter, int extra) {
  line.set(pos, letter);
  for (int k = 1; k <= extra; ++k) {
    line.set(pos + k, kMark);
  }
}

// A vertical bar at pos, read by what stands after it at this moment.
void decodeBar(LineBuffer& line, int pos) {
  const int next = line.at(pos + 1);
  if (next == kBackslash) {
    if (line.at(pos + 2) == kBar) {
      writeGlyph(line, pos, 'n', 2);  // |\|
    } else {
      writeGlyph(line, pos, 'm', 3);  // |\/|
    }
  } else if (next == '-') {
    writeGlyph(line, pos, 'h', 2);  // |-|
  } else if (next == '_') {
    writeGlyph(line, pos, 'l', 1);  // |_
  } else if (next == '/') {
    writeGlyph(line, pos, 'w', 3);  // |/\|
  } else {
    writeGlyph(line, pos, 'i', 0);  // a bar alone
  }
}

}  // namespace

// Leaves no upper-case letter, no vertical bar and no backslash; the length is unchanged and
// the characters that made up the rest of a glyph are marks.
void decodeGlyphs(LineBuffer& line) {
  const int n = line.length();
  for (int i = 1; i <= n; ++i) {
    int c = line.at(i);
    if (c >= 'A' && c <= 'Z') {
      c += 'a' - 'A';
      line.set(i, static_cast<unsigned char>(c));
    }
    if (c == kBar) {
      decodeBar(line, i);
    } else if (c == kBackslash) {
      writeGlyph(line, i, 'u', 1);  // \/
    } else if (kSingleGlyphLetters[static_cast<unsigned char>(c)] != 0) {
      line.set(i, kSingleGlyphLetters[static_cast<unsigned char>(c)]);
    }
  }
}

}  // namespace tessevar
