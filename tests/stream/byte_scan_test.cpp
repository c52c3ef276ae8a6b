#include "frame/byte_scan.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>

namespace tessevar {
namespace {

// Every count that a line or a block can ask for, copied between two places with guard bytes
// around the target: each byte of the range arrives, and no byte beside it is touched.
TEST(ByteScan, CopyMovesExactlyTheBytesAsked) {
  constexpr std::size_t kGuard = 32;
  constexpr std::size_t kMost = 300;
  std::array<unsigned char, kMost> from{};
  for (std::size_t i = 0; i < from.size(); ++i) {
    from[i] = static_cast<unsigned char>(i * 7 + 1);
  }
  for (std::size_t count = 0; count <= kMost; ++count) {
    std::array<unsigned char, kGuard + kMost + kGuard> to{};
    to.fill(0xEE);
    bytes::copy(to.data() + kGuard, from.data(), count);
    for (std::size_t i = 0; i < to.size(); ++i) {
      const bool inside = i >= kGuard && i < kGuard + count;
      const unsigned expected = inside ? from[i - kGuard] : 0xEE;
      ASSERT_EQ(to[i], expected) << "count " << count << ", byte " << i;
    }
  }
}

// The word tests of the line reader, at every place in the word and for every byte value.
TEST(ByteScan, AnyEqualFindsTheByteAtEveryPlace) {
  for (int b = 0; b < 256; ++b) {
    const auto wanted = static_cast<unsigned char>(b);
    const auto other = static_cast<unsigned char>(b ^ 0x80);
    EXPECT_FALSE(bytes::anyEqual(bytes::kOnes * other, wanted)) << b;
    for (int place = 0; place < 8; ++place) {
      std::array<unsigned char, 8> word{};
      word.fill(other);
      word[static_cast<std::size_t>(place)] = wanted;
      EXPECT_TRUE(bytes::anyEqual(bytes::load8(word.data()), wanted)) << b << " at " << place;
    }
  }
}

}  // namespace
}  // namespace tessevar
