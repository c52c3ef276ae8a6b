/*
 * Lets C callers run normalizeLine on a byte range.
 */
#include <cstring>

#include "normalize/stages.h"
#include "normalize/tessevar.h"

extern "C" size_t tessevar_normalize_line(const char* text, size_t length, char* out) {
  tessevar::LineBuffer line;
  line.assign({text, length});
  tessevar::normalizeLine(line);
  const std::string_view result = line.text();
  // No terminating zero is written, and prefixYou can make the result longer than `length`.
  std::memcpy(out, result.data(), result.size());
  return result.size();
}
