/*
 * Scans a window of bytes for the place just after a line end and for the first end mark, keeping
 * no state between calls.
 */
#include "tools/parallel/cut_rule.h"

#include <cstring>

namespace tessevar::parallel {

CutSearch findCut(const unsigned char* bytes, std::size_t count, std::size_t from, bool inputEnds) {
  for (std::size_t at = from; at < count; ++at) {
    if (bytes[at] != '\r') {
      continue;
    }
    if (at + 1 == count) {
      return inputEnds ? CutSearch{CutSearch::kFound, count} : CutSearch{CutSearch::kUndecided, 0};
    }
    // From 0, "ab\r\nc" gives 4 and "ab\rc" gives 3, so a CR LF pair is not split.
    return {CutSearch::kFound, bytes[at + 1] == '\n' ? at + 2 : at + 1};
  }
  return {CutSearch::kNone, 0};
}

std::size_t findEndMark(const unsigned char* bytes, std::size_t count) {
  const void* mark = std::memchr(bytes, kEndMark, count);
  return mark == nullptr
             ? count
             : static_cast<std::size_t>(static_cast<const unsigned char*>(mark) - bytes);
}

}  // namespace tessevar::parallel
