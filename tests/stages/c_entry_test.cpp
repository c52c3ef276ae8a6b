/*
 * Calls the C function on a separate output buffer and then on its own input, checking the bytes
 * that the returned length covers.
 */
#include "normalize/tessevar.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string throughC(std::string text) {
  char out[TESSEVAR_MAX_LINE];
  const size_t length = tessevar_normalize_line(text.data(), text.size(), out);
  return std::string(out, length);
}

TEST(CEntry, NormalizesOneLine) {
  EXPECT_EQ(throughC("H3Y D00D, |-|0W R U?"), "hey dood, how r you.");
  EXPECT_EQ(throughC(""), "");
  // Only the first 255 bytes are a line; the result never needs more room.
  EXPECT_EQ(throughC(std::string(254, 'a') + "bcd"), std::string(2, 'a') + "b");
  std::string abab;
  for (int i = 0; i < 150; ++i) {
    abab += "ab";
  }
  // The input is cut to "thru " and 250 letters; "through " then makes 258, so three more fall
  // off, leaving 247.
  EXPECT_EQ(throughC("thru " + abab), "through " + abab.substr(0, 247));
}

TEST(CEntry, WorksInPlace) {
  char text[TESSEVAR_MAX_LINE] = "u r s0 k3wl!!!";
  const size_t length = tessevar_normalize_line(text, 14, text);
  EXPECT_EQ(std::string(text, length), "you r so cool.");
}

}  // namespace
