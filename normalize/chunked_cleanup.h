#pragma once

// The first seven stages of normalizeLine over 16-byte chunks of the line. Every function here
// has internal linkage, and the header is compiled into two files: line_cleanup.cpp for every
// x86 processor (SSE2), and line_cleanup_ssse3.cpp with the byte shuffles of SSSE3, which the
// program uses where the processor has them. No copy of a function built for one can be
// called from the other.

#include <cstdint>
#include <cstring>

#include "normalize/byte_vectors.h"
#include "normalize/glyph_starts.h"
#include "normalize/letter_runs.h"
#include "normalize/look_alikes.h"
#include "normalize/stages.h"

#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif

namespace tessevar {

namespace {

// The line is worked on in chunks of 16 bytes, in local copies with room after the last chunk
// for the loads that look one and two bytes ahead.
constexpr int kChunk = 16;
constexpr int kRoom = kMaxLineLength + 1 + 2 * kChunk;

void setBits(PositionBits& bits, int at, unsigned chunkBits) {
  bits[at / 64] |= std::uint64_t{chunkBits} << (at % 64);
}

#if defined(__SSSE3__)
// For each low four bits of a digit "0" to "9", what turns the full stop it has become into
// the letter it looks like (0 for "8", which stays a full stop). A plain array, and no library
// template: a member function of one, built here with SSSE3, could stand in for the copy that
// the rest of the program calls.
struct DigitLetters {
  unsigned char bytes[16];
};

constexpr DigitLetters makeDigitLetters() {
  DigitLetters table{};
  for (const LookAlike& look : kLookAlikes) {
    if (look.glyph >= '0' && look.glyph <= '9') {
      table.bytes[look.glyph - '0'] = static_cast<unsigned char>(look.letter ^ '.');
    }
  }
  return table;
}

constexpr DigitLetters kDigitLetters = makeDigitLetters();
#endif

// decodeGlyphs and filterCharacters for every byte that begins no glyph: upper case lowered,
// the digits and the at sign that look like letters read as those letters, and every byte
// outside the kept set a full stop. The bar and the backslash come out as full stops here and
// are written over with their glyphs afterwards.
__m128i decodeAndFilterChunk(__m128i v) {
  const __m128i lowered = _mm_or_si128(v, _mm_and_si128(inRange(v, 'A', 26), bytes(0x20)));
  const __m128i kept =
      _mm_or_si128(_mm_or_si128(_mm_or_si128(equal(lowered, ' '), equal(lowered, '"')),
                                _mm_or_si128(inRange(lowered, '\'', 3), inRange(lowered, ',', 2))),
                   inRange(lowered, kMark, 'z' - kMark + 1));
  __m128i out = select(kept, lowered, bytes('.'));
  // The look-alikes are full stops by now; each gets its letter.
#if defined(__SSSE3__)
  // The digits from a table of 16 by their low four bits; an index with its top bit set picks
  // 0, which leaves the byte as it is.
  const __m128i digitLetters =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(kDigitLetters.bytes));
  const __m128i index =
      _mm_or_si128(_mm_sub_epi8(v, bytes('0')), _mm_andnot_si128(inRange(v, '0', 10), bytes(0x80)));
  out = _mm_xor_si128(out, _mm_shuffle_epi8(digitLetters, index));
  for (const LookAlike& look : kLookAlikes) {
    if (look.glyph < '0' || look.glyph > '9') {
      out = _mm_xor_si128(out, _mm_and_si128(equal(v, look.glyph), bytes(look.letter ^ '.')));
    }
  }
#else
  if (positionsOf(_mm_or_si128(inRange(v, '0', 10), equal(v, '@'))) != 0) {
    for (const LookAlike& look : kLookAlikes) {
      out = _mm_xor_si128(out, _mm_and_si128(equal(v, look.glyph), bytes(look.letter ^ '.')));
    }
  }
#endif
  return out;
}

// The bytes of a chunk whose bits are set, as a mask of 0xFF bytes.
__m128i bytesAt(unsigned bits) {
  __m128i spread = _mm_cvtsi32_si128(static_cast<int>(bits));
  spread = _mm_unpacklo_epi8(spread, spread);
  spread = _mm_unpacklo_epi16(spread, spread);
  spread = _mm_unpacklo_epi32(spread, spread);  // the low byte 8 times, then the high byte
  const __m128i bit = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  return _mm_cmpeq_epi8(_mm_and_si128(spread, bit), bit);
}

// The glyphs that begin with a bar or a backslash in the chunk `v` of the line as it came,
// written over `out`, its decoded chunk. `next` and `after` are the line one and two bytes on,
// as they came: a glyph is read from cells that are not decoded yet and that no earlier glyph
// reached. A bar or backslash under the marks of an earlier glyph is a mark itself; marks that
// reach past the chunk come in and go out through `spill` (bit 0 for the chunk's first byte).
__m128i writeGlyphs(__m128i v, __m128i next, __m128i after, __m128i out, unsigned& spill) {
  const __m128i bar = equal(v, '|');
  const __m128i backslash = equal(v, '\\');
  const unsigned glyphs = positionsOf(_mm_or_si128(bar, backslash));
  if ((glyphs | spill) == 0) {
    return out;
  }
  const __m128i barBackslash = _mm_and_si128(bar, equal(next, '\\'));
  const __m128i barBackslashBar = _mm_and_si128(barBackslash, equal(after, '|'));  // |\|
  const __m128i barHyphen = _mm_and_si128(bar, equal(next, '-'));                  // |-|
  const __m128i barUnderscore = _mm_and_si128(bar, equal(next, '_'));              // |_
  const __m128i barSlash = _mm_and_si128(bar, equal(next, '/'));                   // |/\|
  // A bar and a backslash are "m" unless a bar follows them; a bar alone is "i".
  __m128i letter = select(bar, bytes('i'), bytes('u'));
  letter = select(barBackslash, select(barBackslashBar, bytes('n'), bytes('m')), letter);
  letter = select(barHyphen, bytes('h'), letter);
  letter = select(barUnderscore, bytes('l'), letter);
  letter = select(barSlash, bytes('w'), letter);
  // Each glyph's marks: at least one, two, three.
  const unsigned one = positionsOf(backslash) | positionsOf(barBackslash) | positionsOf(barHyphen) |
                       positionsOf(barUnderscore) | positionsOf(barSlash);
  const unsigned two = positionsOf(_mm_or_si128(_mm_or_si128(barBackslash, barHyphen), barSlash));
  const unsigned three =
      positionsOf(_mm_or_si128(_mm_andnot_si128(barBackslashBar, barBackslash), barSlash));
  unsigned marked = 0;
  const unsigned starts = settleGlyphs(glyphs, one, two, three, spill, marked);
  spill = marked >> kChunk;
  out = select(bytesAt(starts & 0xFFFFU), letter, out);
  return select(bytesAt(marked & 0xFFFFU), bytes(kMark), out);
}

bool bitAt(const PositionBits& bits, int at) {
  return (bits[at / 64] >> (at % 64) & 1) != 0;
}

// The 16 bits from position `at` on.
unsigned bitsFrom(const PositionBits& bits, int at) {
  const int word = at / 64;
  const int shift = at % 64;
  std::uint64_t value = bits[word] >> shift;
  if (shift > 64 - kChunk && word + 1 < kPositionWords) {
    value |= bits[word + 1] << (64 - shift);
  }
  return static_cast<unsigned>(value & 0xFFFFU);
}

#if defined(__SSSE3__)
// For each set of kept bytes among eight, the positions of those bytes in order, and how many.
struct ClosedUp {
  unsigned char order[256][8];
  unsigned char count[256];
};

constexpr ClosedUp makeClosedUp() {
  ClosedUp table{};
  for (int keep = 0; keep < 256; ++keep) {
    int count = 0;
    for (int k = 0; k < 8; ++k) {
      if ((keep >> k & 1) != 0) {
        table.order[keep][count++] = static_cast<unsigned char>(k);
      }
    }
    table.count[keep] = static_cast<unsigned char>(count);
  }
  return table;
}

constexpr ClosedUp kClosedUp = makeClosedUp();
#endif

// Stages 1 to 7 over whole chunks of the line, from the kMaxLineLength cells `line` whose first
// n are the line into `out`, which has room for kRoom. Returns the length of the result, or -1
// for a line that begins "u " once its leading blanks are gone: `out` then holds the n cells
// as stage 4 leaves them, for the last three stages to finish. Stages 1 to 4 only write bytes
// in place. Decoding and filtering are the same for every byte but the bar and the backslash,
// whose glyphs are then worked out a chunk at a time; markRepeatedSymbols compares each byte
// with the next as it came; thinTriples is a mask over the whole line, kept as bits. Stages 5
// to 7 then close up the marks.
int cleanCells(const unsigned char* line, int n, unsigned char* out) {
  const int chunks = (n + kChunk - 1) / kChunk;
  alignas(kChunk) unsigned char in[kRoom];
  alignas(kChunk) unsigned char cells[kRoom];
  // Whole buffers are copied: a copy of a fixed size costs a few moves, and the cells past the
  // end are cleared or never read.
  std::memcpy(in, line, kMaxLineLength);
  std::memset(in + n, 0, 2 * kChunk);

  unsigned spill = 0;
  for (int at = 0; at < chunks * kChunk; at += kChunk) {
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(in + at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at + 1));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at + 2));
    _mm_store_si128(reinterpret_cast<__m128i*>(cells + at),
                    writeGlyphs(v, next, after, decodeAndFilterChunk(v), spill));
  }
  // No byte of the line is 0 any more, so the zeros after it equal none of them.
  std::memset(cells + n, 0, 2 * kChunk);

  PositionBits triples{};
  for (int at = 0; at < chunks * kChunk; at += kChunk) {
    const __m128i here = _mm_load_si128(reinterpret_cast<const __m128i*>(cells + at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + at + 1));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + at + 2));
    const __m128i repeated = _mm_cmpeq_epi8(here, next);
    const __m128i letter = inRange(here, 'a', 26);
    _mm_store_si128(reinterpret_cast<__m128i*>(cells + at),
                    select(_mm_andnot_si128(letter, repeated), bytes(kMark), here));
    setBits(
        triples, at,
        positionsOf(_mm_and_si128(_mm_and_si128(repeated, letter), _mm_cmpeq_epi8(next, after))));
  }
  // The marks of stretched letters stay bits until the marks are closed up.
  PositionBits letterMarks;
  markLetterRuns(triples, letterMarks);

  int start = 0;
  while (start < n && (cells[start] == ' ' || cells[start] == kMark || bitAt(letterMarks, start))) {
    ++start;
  }
  if (start + 1 < n && cells[start] == 'u' && cells[start + 1] == ' ') {
    // The line gains "yo" at its start while the marks are still in it, and may be cut at 255
    // with them: rare enough to leave to the stages themselves.
    for (int i = 0; i < n; ++i) {
      out[i] = bitAt(letterMarks, i) ? kMark : cells[i];
    }
    return -1;
  }
  int length = 0;
  for (int at = start; at < n; at += kChunk) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + at));
    const int valid = n - at < kChunk ? n - at : kChunk;
    const unsigned marked = positionsOf(equal(v, kMark)) | bitsFrom(letterMarks, at);
    if ((marked & ((1U << valid) - 1)) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + length), v);
      length += valid;
    } else {
#if defined(__SSSE3__)
      // Each half of the chunk closes up by a shuffle from a table of the 256 ways its marks
      // can lie.
      const unsigned keep = ~marked & ((1U << valid) - 1);
      const unsigned low = keep & 0xFF;
      const unsigned high = keep >> 8;
      const __m128i order = _mm_unpacklo_epi64(
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kClosedUp.order[low])),
          _mm_add_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kClosedUp.order[high])),
                       bytes(8)));
      const __m128i closed = _mm_shuffle_epi8(v, order);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + length), closed);
      length += kClosedUp.count[low];
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + length), _mm_srli_si128(closed, 8));
      length += kClosedUp.count[high];
#else
      for (int k = 0; k < valid; ++k) {
        out[length] = cells[at + k];
        length += (marked >> k & 1) ^ 1;
      }
#endif
    }
  }
  return length;
}

}  // namespace

}  // namespace tessevar
