#pragma once

#include "normalize/look_alikes.h"

namespace tessevar {

// What decodeGlyphs makes of a byte that begins no glyph: upper-case letters are lowered, the
// digits and the at sign that look like letters are read as those letters, and everything
// else, marks included, stays as it is.
constexpr unsigned char decodedByte(unsigned char c) {
  for (const LookAlike& look : kLookAlikes) {
    if (look.glyph == c) {
      return look.letter;
    }
  }
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

}  // namespace tessevar
