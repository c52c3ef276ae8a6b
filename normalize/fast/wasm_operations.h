#pragma once

// Faster forms of some of Highway's operations for its WASM target, which width_wasm.cpp
// declares before it builds the passes. Highway 1.0.3 looks bytes up in a table through memory
// one byte at a time there (it leaves the engine's byte shuffle out for a fault that old engines
// had), and it packs and unpacks the bits of a mask through arithmetic on words. SIMD128 has an
// instruction for each: i8x16.swizzle and i8x16.bitmask. They are overloads in Highway's own
// namespace, so that its qualified names find them: an ordinary function is chosen over
// Highway's templates of the same name for the same arguments, a template over one lane type
// for both vectors over Highway's template over two, and the calls that Highway's own templates
// make on these types find them too.
//
// Looked at and left to Highway, as fast enough on SIMD128: CompressStore of bytes (eight at a
// time through a table of byte orders and the lookup here), AllTrue, Min and Max of bytes,
// CombineShiftRightBytes (i8x16.shuffle) and the byte shifts.

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#if HWY_TARGET != HWY_WASM
#error "wasm_operations.h is for Highway's WASM target alone"
#endif

HWY_BEFORE_NAMESPACE();
namespace hwy::HWY_NAMESPACE {

// Indices from 16 up give zero, as Highway's own lookup does: i8x16.swizzle is the lookup that
// Highway leaves out, byte for byte. For partial vectors the lanes past N are undefined in
// Highway and stay so. TableLookupLanes and TableLookupBytesOr0 come here too.
template <typename T, std::size_t N>
HWY_API Vec128<T, N> TableLookupBytes(Vec128<T, N> bytes, Vec128<T, N> from) {
  return Vec128<T, N>{wasm_i8x16_swizzle(bytes.raw, from.raw)};
}

// Indices with their top bit set give zero, and so does every index from 16 up: the swizzle
// alone, where Highway's form would also compare and blend.
template <typename T, std::size_t N, HWY_IF_LANE_SIZE(T, 1)>
HWY_API Vec128<T, N> TableLookupBytesOr0(Vec128<T, N> bytes, Vec128<T, N> from) {
  return Vec128<T, N>{wasm_i8x16_swizzle(bytes.raw, from.raw)};
}

// The bits of a mask of bytes, lane i as bit i, for CountTrue, FindFirstTrue,
// FindKnownFirstTrue and Highway's other users of its own packing of a mask's bits, which
// multiply words to gather them. Highway's templates call this unqualified, so that it is found
// here, beside the vector types, as well as in its own detail namespace.
HWY_API std::uint64_t BitsFromMask(hwy::SizeTag<1> /* tag */, Mask128<std::uint8_t> mask) {
  return static_cast<std::uint16_t>(wasm_i8x16_bitmask(mask.raw));
}

HWY_API std::uint64_t BitsFromMask(hwy::SizeTag<1> /* tag */, Mask128<std::int8_t> mask) {
  return static_cast<std::uint16_t>(wasm_i8x16_bitmask(mask.raw));
}

// Half a register: Highway keeps the bits of its lanes alone.
HWY_API std::uint64_t BitsFromMask(hwy::SizeTag<1> /* tag */, Mask128<std::uint8_t, 8> mask) {
  return static_cast<std::uint8_t>(wasm_i8x16_bitmask(mask.raw));
}

HWY_API std::uint64_t BitsFromMask(hwy::SizeTag<1> /* tag */, Mask128<std::int8_t, 8> mask) {
  return static_cast<std::uint8_t>(wasm_i8x16_bitmask(mask.raw));
}

// Any lane set, in one instruction, where Highway takes the register's two words apart.
HWY_API bool AllFalse(Full128<std::uint8_t> /* d */, Mask128<std::uint8_t> mask) {
  return !wasm_v128_any_true(mask.raw);
}

// Writes the (N + 7) / 8 = 2 bytes that Highway's StoreMaskBits writes for 16 lanes.
HWY_API std::size_t StoreMaskBits(Full128<std::uint8_t> /* d */, Mask128<std::uint8_t> mask,
                                  std::uint8_t* bits) {
  const auto packed = static_cast<std::uint16_t>(wasm_i8x16_bitmask(mask.raw));
  std::memcpy(bits, &packed, sizeof packed);
  return sizeof packed;
}

// Each lane's bit picked from its byte of the two: lanes 0 to 7 from the first, 8 to 15 from
// the second.
HWY_API Mask128<std::uint8_t> LoadMaskBits(Full128<std::uint8_t> /* d */,
                                           const std::uint8_t* HWY_RESTRICT bits) {
  std::uint16_t packed;
  std::memcpy(&packed, bits, sizeof packed);
  const v128_t spread =
      wasm_i8x16_swizzle(wasm_i16x8_splat(static_cast<std::int16_t>(packed)),
                         wasm_i8x16_make(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
  const v128_t lane = wasm_u8x16_make(1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128);
  return Mask128<std::uint8_t>{wasm_i8x16_eq(wasm_v128_and(spread, lane), lane)};
}

}  // namespace hwy::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
