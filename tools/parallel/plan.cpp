#include "tools/parallel/plan.h"

#include <algorithm>

#include "tools/parallel/cut_rule.h"

namespace tessevar::parallel {

namespace {

// How much of the input is looked at in one read while a cut place is looked for.
constexpr std::size_t kWindow = 65536;

// No part is smaller than this, except the last, so that a filter's start costs little
// against its work.
constexpr std::uint64_t kSmallestPart = 65536;

// No part is larger than this, as each waits in memory while its filter reads it.
constexpr std::uint64_t kLargestPart = std::uint64_t{64} << 20;

// The first cut place after `target`, or `end` when no line ends between it and the end.
bool cutAfter(std::uint64_t target, std::uint64_t end, ReadAt read, void* input,
              std::uint64_t& place, int& error) {
  unsigned char window[kWindow];
  std::uint64_t at = target;
  while (at < end) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, end - at));
    const long got = read(input, at, window, want);
    if (got < 0) {
      error = static_cast<int>(-got);
      return false;
    }
    if (got == 0) {
      break;  // the input is shorter than it was when its size was taken
    }
    const std::size_t count = static_cast<std::size_t>(got);
    const CutSearch search = findCut(window, count, 0, at + count >= end);
    if (search.outcome == CutSearch::kFound) {
      place = at + search.place;
      return true;
    }
    // An undecided CR is read again as the first byte of the next window.
    at += search.outcome == CutSearch::kNone || count == 1 ? count : count - 1;
  }
  place = end;
  return true;
}

}  // namespace

bool planParts(std::uint64_t begin, std::uint64_t end, unsigned slots, Sizes sizes, ReadAt read,
               void* input, std::vector<Part>& parts, int& error) {
  parts.clear();
  const std::uint64_t whole = end - begin;
  const std::uint64_t smallest =
      std::max(kSmallestPart, whole / ((sizes == Sizes::kEven ? 2 : 16) * std::uint64_t{slots}));
  std::uint64_t from = begin;
  do {
    const std::uint64_t left = end - from;
    const std::uint64_t size =
        std::clamp(left / (2 * std::uint64_t{slots}), smallest, std::max(smallest, kLargestPart));
    std::uint64_t to = end;
    // A part ends just after a line end, so the search starts at the byte before the share's
    // end: a CR there ends the part at the share's end or just after it.
    if (size + smallest / 2 < left && !cutAfter(from + size - 1, end, read, input, to, error)) {
      return false;
    }
    parts.push_back({from, to});
    from = to;
  } while (from < end);
  return true;
}

}  // namespace tessevar::parallel
