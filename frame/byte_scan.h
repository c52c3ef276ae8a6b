#pragma once

#include <cstdint>
#include <cstring>

// Eight bytes at a time: the line reader asks whether any of the next eight bytes could end the
// line, and passes over them together when none can.
namespace tessevar::bytes {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

inline std::uint64_t load8(const unsigned char* from) {
  std::uint64_t word;
  std::memcpy(&word, from, sizeof word);
  return word;
}

// True when one of the eight bytes of `word` is 0. (A byte borrows in the subtraction and
// keeps its high bit clear only when it is 0, or when a lower byte of the word is 0.)
constexpr bool anyZero(std::uint64_t word) {
  return ((word - kOnes) & ~word & kHighs) != 0;
}

// True when one of the eight bytes of `word` is `b`.
constexpr bool anyEqual(std::uint64_t word, unsigned char b) {
  return anyZero(word ^ (kOnes * b));
}

}  // namespace tessevar::bytes
