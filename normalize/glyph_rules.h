#pragma once

#include "frame/line_buffer.h"

namespace tessevar {

// What the glyph rules take as the rest of a glyph in a place they do not look at.
inline constexpr int kAnyCharacter = -2;

// One way that decodeGlyphs reads a bar or a backslash: where the byte at i is `first`, the one
// after it `second` and the one after that `third` (each kAnyCharacter, or kNoCharacter past the
// end of the line), position i becomes `letter` and the `marks` cells after it become marks.
struct GlyphRule {
  unsigned char first;
  int second;
  int third;
  unsigned char letter;
  int marks;
};

// The first rule that fits applies. The cells under the marks are not compared with the glyph:
// a bar and a backslash followed by anything but a bar are taken as the "m" glyph.
inline constexpr GlyphRule kGlyphRules[] = {
    {'|', '\\', '|', 'n', 2},                      // |\|
    {'|', '\\', kAnyCharacter, 'm', 3},            // |\/|
    {'|', '-', kAnyCharacter, 'h', 2},             // |-|
    {'|', '_', kAnyCharacter, 'l', 1},             // |_
    {'|', '/', kAnyCharacter, 'w', 3},             // |/\|
    {'|', kAnyCharacter, kAnyCharacter, 'i', 0},   // a bar alone
    {'\\', kAnyCharacter, kAnyCharacter, 'u', 1},  // \/
};

// True when `rule` reads the cells `second` and `third` (kNoCharacter past the end) as its glyph.
constexpr bool glyphFits(const GlyphRule& rule, int second, int third) {
  return (rule.second == kAnyCharacter || rule.second == second) &&
         (rule.third == kAnyCharacter || rule.third == third);
}

// True when a glyph begins with `c` wherever it stands under no mark.
constexpr bool beginsGlyph(unsigned char c) {
  for (const GlyphRule& rule : kGlyphRules) {
    if (rule.first == c) {
      return true;
    }
  }
  return false;
}

// Every byte that begins a glyph is read as one whatever follows it.
constexpr bool everyGlyphByteEndsInACatchAll() {
  for (const GlyphRule& rule : kGlyphRules) {
    bool caught = false;
    for (const GlyphRule& other : kGlyphRules) {
      caught = caught || (other.first == rule.first && other.second == kAnyCharacter &&
                          other.third == kAnyCharacter);
    }
    if (!caught) {
      return false;
    }
  }
  return true;
}

static_assert(everyGlyphByteEndsInACatchAll(), "a bar or backslash always becomes a letter");

}  // namespace tessevar
