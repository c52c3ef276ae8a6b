// The WebAssembly forms of Highway's operations (normalize/fast/wasm_operations.h) against what
// Highway's own forms give, written out a lane at a time, on random registers: the vector passes
// are only exact if each of them is.

#include "normalize/fast/wasm_operations.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>

namespace {

namespace hn = hwy::HWY_NAMESPACE;

using Bytes = std::array<std::uint8_t, 16>;

constexpr int kRounds = 2000;

Bytes randomBytes(std::mt19937& random) {
  Bytes bytes;
  for (auto& b : bytes) {
    b = static_cast<std::uint8_t>(random());
  }
  return bytes;
}

// Lanes set at random, about one in `oneIn`, so that empty and full masks come up too.
Bytes randomLanes(std::mt19937& random, unsigned oneIn) {
  Bytes lanes;
  for (auto& b : lanes) {
    b = random() % oneIn == 0 ? 0xFF : 0;
  }
  return lanes;
}

template <class D>
Bytes stored(D d, hn::Vec<D> v) {
  alignas(16) Bytes out{};
  hn::Store(v, d, reinterpret_cast<hn::TFromD<D>*>(out.data()));
  return out;
}

// Every index: those from 16 up, and for the partial register those of the undefined lanes,
// give zero.
TEST(WasmOperations, TableLookupBytesIsHighwaysLookup) {
  std::mt19937 random(1);
  const hn::Full128<std::uint8_t> d;
  const hn::Full128<std::int8_t> di;
  const hn::Full64<std::uint8_t> d8;
  for (int round = 0; round < kRounds; ++round) {
    alignas(16) const Bytes table = randomBytes(random);
    alignas(16) Bytes index = randomBytes(random);
    if (round % 2 == 0) {
      for (auto& i : index) {
        i &= 15;
      }
    }
    const Bytes got =
        stored(d, hn::TableLookupBytes(hn::Load(d, table.data()), hn::Load(d, index.data())));
    const auto* tableI = reinterpret_cast<const std::int8_t*>(table.data());
    const auto* indexI = reinterpret_cast<const std::int8_t*>(index.data());
    const Bytes gotSigned =
        stored(di, hn::TableLookupBytes(hn::Load(di, tableI), hn::Load(di, indexI)));
    const Bytes gotHalf =
        stored(d8, hn::TableLookupBytes(hn::Load(d8, table.data()), hn::Load(d8, index.data())));
    for (std::size_t i = 0; i < 16; ++i) {
      const std::uint8_t expected = index[i] < 16 ? table[index[i]] : 0;
      ASSERT_EQ(got[i], expected) << "lane " << i;
      ASSERT_EQ(gotSigned[i], expected) << "lane " << i;
      if (i < 8) {
        ASSERT_EQ(gotHalf[i], expected) << "lane " << i;
      }
    }
  }
}

// Indices below 16 or with their top bit set, as the operation takes them.
TEST(WasmOperations, TableLookupBytesOr0GivesZeroForTheTopBit) {
  std::mt19937 random(2);
  const hn::Full128<std::uint8_t> d;
  for (int round = 0; round < kRounds; ++round) {
    alignas(16) const Bytes table = randomBytes(random);
    alignas(16) Bytes index = randomBytes(random);
    for (auto& i : index) {
      i = (i & 0x80) != 0 ? i : static_cast<std::uint8_t>(i & 15);
    }
    const Bytes got =
        stored(d, hn::TableLookupBytesOr0(hn::Load(d, table.data()), hn::Load(d, index.data())));
    for (std::size_t i = 0; i < 16; ++i) {
      ASSERT_EQ(got[i], (index[i] & 0x80) != 0 ? 0 : table[index[i]]) << "lane " << i;
    }
  }
}

// Highway has it for lanes of four and eight bytes there, through a lookup of their bytes.
TEST(WasmOperations, TableLookupLanesMovesEachLane) {
  std::mt19937 random(3);
  const hn::Full128<std::uint32_t> d;
  for (int round = 0; round < kRounds; ++round) {
    alignas(16) std::array<std::uint32_t, 4> lanes;
    alignas(16) std::array<std::uint32_t, 4> index;
    for (std::size_t i = 0; i < 4; ++i) {
      lanes[i] = static_cast<std::uint32_t>(random());
      index[i] = static_cast<std::uint32_t>(random() % 4);
    }
    const auto indices = hn::IndicesFromVec(d, hn::Load(d, index.data()));
    alignas(16) std::array<std::uint32_t, 4> got;
    hn::Store(hn::TableLookupLanes(hn::Load(d, lanes.data()), indices), d, got.data());
    for (std::size_t i = 0; i < 4; ++i) {
      ASSERT_EQ(got[i], lanes[index[i]]) << "lane " << i;
    }
  }
}

// The bits of a mask, and all that is told from them, for the whole register and its half.
TEST(WasmOperations, MaskBitsCountsAndFirstLanes) {
  std::mt19937 random(4);
  const hn::Full128<std::uint8_t> d;
  const hn::Full128<std::int8_t> di;
  const hn::Full64<std::uint8_t> d8;
  for (int round = 0; round < kRounds; ++round) {
    alignas(16) const Bytes lanes = randomLanes(random, 1 + static_cast<unsigned>(round % 40));
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 16; ++i) {
      bits |= std::uint64_t{lanes[i] != 0} << i;
    }
    const auto mask = hn::MaskFromVec(hn::Load(d, lanes.data()));
    const auto maskI =
        hn::MaskFromVec(hn::Load(di, reinterpret_cast<const std::int8_t*>(lanes.data())));
    const auto maskHalf = hn::MaskFromVec(hn::Load(d8, lanes.data()));
    const std::uint64_t half = bits & 0xFF;
    const auto count = static_cast<std::size_t>(__builtin_popcountll(bits));
    const auto first = bits != 0 ? static_cast<std::intptr_t>(__builtin_ctzll(bits)) : -1;
    const auto firstHalf = half != 0 ? static_cast<std::intptr_t>(__builtin_ctzll(half)) : -1;

    std::uint8_t packed[8] = {};
    ASSERT_EQ(hn::StoreMaskBits(d, mask, packed), 2u);
    ASSERT_EQ(packed[0] | packed[1] << 8, static_cast<int>(bits));
    ASSERT_EQ(stored(d, hn::VecFromMask(d, hn::LoadMaskBits(d, packed))), lanes);

    ASSERT_EQ(hn::CountTrue(d, mask), count);
    ASSERT_EQ(hn::CountTrue(di, maskI), count);
    ASSERT_EQ(hn::CountTrue(d8, maskHalf), static_cast<std::size_t>(__builtin_popcountll(half)));
    ASSERT_EQ(hn::FindFirstTrue(d, mask), first);
    ASSERT_EQ(hn::FindFirstTrue(di, maskI), first);
    ASSERT_EQ(hn::FindFirstTrue(d8, maskHalf), firstHalf);
    if (bits != 0) {
      ASSERT_EQ(hn::FindKnownFirstTrue(d, mask), static_cast<std::size_t>(first));
    }
    ASSERT_EQ(hn::AllFalse(d, mask), bits == 0);
    ASSERT_EQ(hn::AllFalse(d8, maskHalf), half == 0);
  }
}

}  // namespace
