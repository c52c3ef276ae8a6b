#pragma once

// The stretched letters of thinTriples found for a whole line at once, from a mask of bits.
// Internal to each file that includes it, like the passes that use it.

#include <cstdint>

#include "normalize/fast/kernels.h"

namespace tessevar::fast {

namespace {

// One bit for each position of a line.
using PositionBits = std::uint64_t[kPositionWords];

// thinTriples, from the positions where three equal letters begin: an odd run keeps its last
// letter and an even one its last two. The positions of a run of L letters where three equal
// ones begin are its first L - 2, and it loses those and, when L is odd, the one after them.
// That one is found for all runs at once: adding a run's lowest bit to the run carries to the
// position just past it, and L - 2 is odd when that position and the run's first differ in
// parity. Only the first `words` words are read and written.
void markLetterRuns(const PositionBits& triples, int words, PositionBits& marks) {
  constexpr std::uint64_t kEven = 0x5555555555555555U;  // the bits of even positions
  std::uint64_t topOfLast = 0;
  bool carryEven = false;
  bool carryOdd = false;
  for (int word = 0; word < words; ++word) {
    const std::uint64_t runs = triples[word];
    const std::uint64_t firsts = runs & ~(runs << 1 | topOfLast);
    topOfLast = runs >> 63;
    std::uint64_t pastEven = 0;
    std::uint64_t pastOdd = 0;
    const bool overEven = __builtin_add_overflow(runs, firsts & kEven, &pastEven);
    const bool overEvenCarry =
        __builtin_add_overflow(pastEven, std::uint64_t{carryEven}, &pastEven);
    const bool overOdd = __builtin_add_overflow(runs, firsts & ~kEven, &pastOdd);
    const bool overOddCarry = __builtin_add_overflow(pastOdd, std::uint64_t{carryOdd}, &pastOdd);
    carryEven = overEven || overEvenCarry;
    carryOdd = overOdd || overOddCarry;
    const std::uint64_t oddRuns = (pastEven & ~runs & ~kEven) | (pastOdd & ~runs & kEven);
    marks[word] = runs | oddRuns;
  }
}

}  // namespace

}  // namespace tessevar::fast
