#pragma once

#include <cstddef>

// Where tessevar-parallel may cut the input into parts, and where the input ends. This is the
// one place that knows the two rules of the input that the tool has to respect; everything
// else about lines belongs to the filter itself.
//
// A part may end only just after a line end: after CR LF, or after a CR that no LF follows.
// Every CR ends a line wherever it stands, so a search may start anywhere; a lone LF is an
// ordinary character and never ends a part. The first 0x1A ends the input, and nothing after
// it is read.
namespace tessevar::parallel {

inline constexpr unsigned char kEndMark = 0x1A;

// The outcome of a search for a cut place in a window of the input.
struct CutSearch {
  enum Outcome {
    kFound,      // `place` is the first cut place at or after the start of the search
    kNone,       // no line ends in the window
    kUndecided,  // the window's last byte is a CR: the byte after it decides
  } outcome;
  std::size_t place;  // an offset into the window, for kFound
};

// Looks for the first cut place in `bytes[from..count)` that lies after `from`, that is, just
// after the first line end that begins at `from` or later. `inputEnds` says that the input
// ends with the window, so that a CR as its last byte ends a line that nothing follows.
CutSearch findCut(const unsigned char* bytes, std::size_t count, std::size_t from, bool inputEnds);

// The offset of the first end mark in `bytes[0..count)`, or `count` when there is none.
std::size_t findEndMark(const unsigned char* bytes, std::size_t count);

}  // namespace tessevar::parallel
