#pragma once

namespace tessevar {

// The digits and the at sign that decodeGlyphs reads as the letters they look like. "8" is not
// among them.
struct LookAlike {
  unsigned char glyph;
  unsigned char letter;
};

inline constexpr LookAlike kLookAlikes[] = {{'4', 'a'}, {'@', 'a'}, {'0', 'o'}, {'7', 't'},
                                            {'1', 'l'}, {'3', 'e'}, {'2', 'z'}, {'5', 's'},
                                            {'6', 'b'}, {'9', 'g'}};

}  // namespace tessevar
