#pragma once

#include "normalize/stages.h"

namespace tessevar {

// What filterCharacters makes of a byte: space, the double quote, the apostrophe, the
// parentheses, the comma, the hyphen, the mark and the lower-case letters stay; everything
// else is a full stop.
constexpr unsigned char keptOrFullStop(unsigned char c) {
  const bool kept = c == ' ' || c == '"' || (c >= '\'' && c <= ')') || c == ',' || c == '-' ||
                    (c >= kMark && c <= 'z');
  return kept ? c : '.';
}

}  // namespace tessevar
