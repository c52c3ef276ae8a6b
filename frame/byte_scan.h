#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The 16-byte paths need SSE2, which every x86-64 processor has, or WebAssembly's SIMD128,
// which the files of the WebAssembly module with vector code are built with. A build configured
// without vector code takes the word-at-a-time paths instead, as a processor without either
// does, so that those paths are tested on x86 too.
#if defined(__SSE2__) && !defined(TESSEVAR_NO_VECTOR)
#define TESSEVAR_FRAME_SSE2 1
#define TESSEVAR_FRAME_16 1
#include <emmintrin.h>
#elif defined(__wasm_simd128__) && !defined(TESSEVAR_NO_VECTOR)
#define TESSEVAR_FRAME_SIMD128 1
#define TESSEVAR_FRAME_16 1
#include <wasm_simd128.h>
#endif

// Many bytes at a time: the line reader asks whether any of the next bytes could end the line,
// and passes over them together when none can.
namespace tessevar::bytes {

#if defined(TESSEVAR_FRAME_SSE2)
// One bit for each of the 16 bytes from `from` that is CR or 0x1A, or LF when `typed`.
inline unsigned stopsIn16(const unsigned char* from, bool typed) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  __m128i stops =
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x0D)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x1A)));
  if (typed) {
    stops = _mm_or_si128(stops, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x0A)));
  }
  return static_cast<unsigned>(_mm_movemask_epi8(stops));
}

inline void copy16(unsigned char* to, const unsigned char* from) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
}
#elif defined(TESSEVAR_FRAME_SIMD128)
inline unsigned stopsIn16(const unsigned char* from, bool typed) {
  const v128_t v = wasm_v128_load(from);
  v128_t stops = wasm_v128_or(wasm_i8x16_eq(v, wasm_i8x16_splat(0x0D)),
                              wasm_i8x16_eq(v, wasm_i8x16_splat(0x1A)));
  if (typed) {
    stops = wasm_v128_or(stops, wasm_i8x16_eq(v, wasm_i8x16_splat(0x0A)));
  }
  return static_cast<unsigned>(wasm_i8x16_bitmask(stops));
}

inline void copy16(unsigned char* to, const unsigned char* from) {
  wasm_v128_store(to, wasm_v128_load(from));
}
#endif

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

inline std::uint64_t load8(const unsigned char* from) {
  std::uint64_t word;
  std::memcpy(&word, from, sizeof word);
  return word;
}

// The first and the last sizeof(Word) of `count` bytes, for sizeof(Word) <= count <=
// 2 * sizeof(Word): between them they are all the bytes.
template <class Word>
void copyEnds(unsigned char* to, const unsigned char* from, std::size_t count) {
  Word head;
  Word tail;
  std::memcpy(&head, from, sizeof head);
  std::memcpy(&tail, from + count - sizeof tail, sizeof tail);
  std::memcpy(to, &head, sizeof head);
  std::memcpy(to + count - sizeof tail, &tail, sizeof tail);
}

// Any count >= sizeof(Word): whole words from the start, and the last word taken from the end
// of the range, over bytes already copied.
template <class Word>
void copyWords(unsigned char* to, const unsigned char* from, std::size_t count) {
  for (std::size_t at = 0; at + sizeof(Word) < count; at += sizeof(Word)) {
    Word word;
    std::memcpy(&word, from + at, sizeof word);
    std::memcpy(to + at, &word, sizeof word);
  }
  Word tail;
  std::memcpy(&tail, from + count - sizeof tail, sizeof tail);
  std::memcpy(to + count - sizeof tail, &tail, sizeof tail);
}

// Copies `count` bytes between places that do not overlap, touching no byte outside either:
// the last piece is taken from the end of the range and may go over bytes already copied.
// For the few dozen bytes of a line or a block this costs less than a call to the C library.
inline void copy(unsigned char* to, const unsigned char* from, std::size_t count) {
#if defined(TESSEVAR_FRAME_16)
  if (count >= 16) {
    for (std::size_t at = 0; at + 16 < count; at += 16) {
      copy16(to + at, from + at);
    }
    copy16(to + count - 16, from + count - 16);
    return;
  }
#endif
  if (count >= 8) {
    copyWords<std::uint64_t>(to, from, count);
  } else if (count >= 4) {
    copyEnds<std::uint32_t>(to, from, count);
  } else if (count >= 2) {
    copyEnds<std::uint16_t>(to, from, count);
  } else if (count == 1) {
    *to = *from;
  }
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

// The position of the first byte in bytes[from, limit) that ends a line: CR, 0x1A, or LF when
// `typed` (a terminal's Enter); `limit` when there is none. The line stream and the library's
// text entry both split lines with it.
inline std::size_t findLineStop(const unsigned char* bytes, std::size_t from, std::size_t limit,
                                bool typed) {
  constexpr unsigned char kCr = 0x0D;
  constexpr unsigned char kLf = 0x0A;
  constexpr unsigned char kEnd = 0x1A;
  std::size_t i = from;
#if defined(TESSEVAR_FRAME_16)
  // Sixteen bytes at a time; the last sixteen of the range are looked at from its end, and those
  // before `i` left out, so that no load reaches past the range.
  while (i + 16 <= limit) {
    const unsigned stops = stopsIn16(bytes + i, typed);
    if (stops != 0) {
      return i + static_cast<std::size_t>(__builtin_ctz(stops));
    }
    i += 16;
  }
  if (i < limit && limit >= 16) {
    const std::size_t at = limit - 16;
    const unsigned stops = stopsIn16(bytes + at, typed) >> (i - at);
    return stops != 0 ? i + static_cast<std::size_t>(__builtin_ctz(stops)) : limit;
  }
#else
  // Most bytes end nothing: pass over eight at a time while none of them is CR, 0x1A or a
  // typed LF.
  while (i + 8 <= limit) {
    const std::uint64_t word = load8(bytes + i);
    if (anyEqual(word, kCr) || anyEqual(word, kEnd) || (typed && anyEqual(word, kLf))) {
      break;
    }
    i += 8;
  }
#endif
  while (i < limit && bytes[i] != kCr && bytes[i] != kEnd && !(typed && bytes[i] == kLf)) {
    ++i;
  }
  return i;
}

}  // namespace tessevar::bytes
