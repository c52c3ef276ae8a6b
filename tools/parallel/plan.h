#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The parts that the input is cut into, and the order in which they run.
namespace tessevar::parallel {

struct Part {
  std::uint64_t from;  // the offset of its first byte in the input
  std::uint64_t to;    // the offset just after its last byte
};

// Reads `size` bytes of the input at `offset` into `into`, fewer only at the input's end.
// Returns the count, or the system's error number as a negative number.
using ReadAt = long (*)(void* input, std::uint64_t offset, unsigned char* into, std::size_t size);

// How the parts are sized.
enum class Sizes {
  // The first parts are the largest and they shrink towards the end, so that the last ones
  // to finish are small: the cores stay busy until close to the end, and little output is
  // left to be written after the last filter is done. For filters started here, which cost
  // little to start.
  kShrinking,
  // Two even parts for each filter, for filters on other hosts, each of which costs GNU
  // parallel and ssh a start of their own.
  kEven,
};

// The parts of the input from `begin` to `end`, in order, for `slots` filters running at
// once. An input in which no line ends is one part. Returns false with `error` set when a
// read of the input failed.
bool planParts(std::uint64_t begin, std::uint64_t end, unsigned slots, Sizes sizes, ReadAt read,
               void* input, std::vector<Part>& parts, int& error);

}  // namespace tessevar::parallel
