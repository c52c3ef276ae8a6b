#pragma once

// Faster forms of three of Highway's operations for its WASM target, which width_wasm.cpp
// declares before it builds the passes. Highway 1.0.3 looks bytes up in a table through memory
// one byte at a time there (it leaves the engine's byte shuffle out for a fault that old engines
// had), and it packs and unpacks the bits of a mask through arithmetic on words. SIMD128 has an
// instruction for each: i8x16.swizzle and i8x16.bitmask. They are overloads for the exact types
// that the passes use, in Highway's own namespace so that its qualified names find them: an
// ordinary function is chosen over Highway's templates of the same name for the same arguments,
// and the calls that Highway's own templates make on these types find them too.

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#if HWY_TARGET != HWY_WASM
#error "wasm_operations.h is for Highway's WASM target alone"
#endif

HWY_BEFORE_NAMESPACE();
namespace hwy::HWY_NAMESPACE {

// Indices from 16 up give zero, as Highway's own lookup does for the indices it allows.
HWY_API Vec128<std::uint8_t> TableLookupBytes(Vec128<std::uint8_t> bytes,
                                              Vec128<std::uint8_t> from) {
  return Vec128<std::uint8_t>{wasm_i8x16_swizzle(bytes.raw, from.raw)};
}

// Half a register: the lanes past the eighth are undefined in Highway's partial vectors and
// stay so.
HWY_API Vec128<std::uint8_t, 8> TableLookupBytes(Vec128<std::uint8_t, 8> bytes,
                                                 Vec128<std::uint8_t, 8> from) {
  return Vec128<std::uint8_t, 8>{wasm_i8x16_swizzle(bytes.raw, from.raw)};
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
