#pragma once

// Tests and choices on the 16 bytes of an SSE2 register, for the passes that work on a line
// a chunk at a time. Internal to each file that includes it, so that a file built with more
// of the processor's instructions keeps its own copies.

#include <emmintrin.h>

namespace tessevar {

namespace {

inline __m128i bytes(unsigned char c) {
  return _mm_set1_epi8(static_cast<char>(c));
}

inline __m128i equal(__m128i v, unsigned char c) {
  return _mm_cmpeq_epi8(v, bytes(c));
}

// The bytes of v from `low` to low + count - 1.
inline __m128i inRange(__m128i v, unsigned char low, unsigned char count) {
  const __m128i offset = _mm_sub_epi8(v, bytes(low));
  return _mm_cmpeq_epi8(_mm_min_epu8(offset, bytes(static_cast<unsigned char>(count - 1))), offset);
}

// Where `mask` is set, `yes`; elsewhere `no`.
inline __m128i select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// One bit for each byte of `mask`, from its top bit.
inline unsigned positionsOf(__m128i mask) {
  return static_cast<unsigned>(_mm_movemask_epi8(mask));
}

}  // namespace

}  // namespace tessevar
