// The first seven stages over 64-byte chunks with the byte instructions of AVX-512 (BW, VBMI
// and VBMI2): a line of 255 bytes is four registers, and every test over a chunk is a 64-bit
// mask. This file is built with those instructions on, and line_cleanup.cpp calls it only where
// the processor has them. It uses no template from the standard library, so that no function
// built here can stand in for a copy built for other processors.

#include <immintrin.h>

#include <cstdint>

#include "frame/line_buffer.h"
#include "normalize/glyph_starts.h"
#include "normalize/kept_set.h"
#include "normalize/letter_runs.h"
#include "normalize/look_alikes.h"
#include "normalize/stages.h"

namespace tessevar {

namespace {

constexpr int kChunk = 64;
constexpr int kMostChunks = (kMaxLineLength + kChunk - 1) / kChunk;
static_assert(kMostChunks == kPositionWords, "one word of position bits for each chunk");

using Mask = std::uint64_t;

// What decodeGlyphs and filterCharacters make of each byte below 0x80 that begins no glyph:
// upper case lowered, the look-alikes read as their letters, and the rest of what is not kept
// a full stop. The bar and the backslash come out as full stops and are written over with
// their glyphs afterwards; every byte from 0x80 on is a full stop.
struct DecodedBytes {
  alignas(64) unsigned char low[64];
  alignas(64) unsigned char high[64];
};

constexpr DecodedBytes makeDecodedBytes() {
  DecodedBytes table{};
  for (int c = 0; c < 128; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    unsigned char decoded =
        keptOrFullStop(byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte | 0x20) : byte);
    for (const LookAlike& look : kLookAlikes) {
      if (look.glyph == byte) {
        decoded = look.letter;
      }
    }
    (c < 64 ? table.low[c] : table.high[c - 64]) = decoded;
  }
  return table;
}

constexpr DecodedBytes kDecodedBytes = makeDecodedBytes();

__m512i bytes(unsigned char c) {
  return _mm512_set1_epi8(static_cast<char>(c));
}

Mask equal(__m512i v, unsigned char c) {
  return _mm512_cmpeq_epi8_mask(v, bytes(c));
}

// The bytes of v from `low` to low + count - 1.
Mask inRange(__m512i v, unsigned char low, unsigned char count) {
  return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, bytes(low)), bytes(count));
}

// The first `count` positions of a chunk, for a count from 0 to 64 and beyond.
Mask firstPositions(int count) {
  return _bzhi_u64(~Mask{0}, static_cast<unsigned>(count < 0 ? 0 : count));
}

// The 64 bytes that begin `by` bytes into `here`, the first bytes of `next` coming in after it.
__m512i ahead(__m512i here, __m512i next, int by) {
  alignas(64) static constexpr unsigned char kFrom[3][64] = {
      {},
      {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
       23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44,
       45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64},
      {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
       24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45,
       46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65}};
  return _mm512_permutex2var_epi8(here, _mm512_load_si512(kFrom[by]), next);
}

// decodeGlyphs and filterCharacters for every byte that begins no glyph, by a lookup in a
// table of 128 bytes.
__m512i decodeAndFilterChunk(__m512i v) {
  const __m512i low = _mm512_load_si512(kDecodedBytes.low);
  const __m512i high = _mm512_load_si512(kDecodedBytes.high);
  const __m512i decoded = _mm512_permutex2var_epi8(low, v, high);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), decoded, bytes('.'));
}

// The glyphs that begin with a bar or a backslash in the chunk `v` of the line as it came,
// written over `out`, its decoded chunk; `next` and `after` are the line one and two bytes on.
// A glyph is read from cells that no earlier glyph reached: a bar or backslash under the marks
// of an earlier glyph is a mark itself. Marks that reach past the chunk come in and go out
// through `spill` (bit 0 for the chunk's first byte).
__m512i writeGlyphs(__m512i v, __m512i next, __m512i after, __m512i out, Mask& spill) {
  const Mask bar = equal(v, '|');
  const Mask backslash = equal(v, '\\');
  const Mask glyphs = bar | backslash;
  if ((glyphs | spill) == 0) {
    return out;
  }
  const Mask barBackslash = bar & equal(next, '\\');
  const Mask barBackslashBar = barBackslash & equal(after, '|');  // |\|
  const Mask barHyphen = bar & equal(next, '-');                  // |-|
  const Mask barUnderscore = bar & equal(next, '_');              // |_
  const Mask barSlash = bar & equal(next, '/');                   // |/\|
  // A bar and a backslash are "m" unless a bar follows them; a bar alone is "i".
  __m512i letter = _mm512_mask_blend_epi8(bar, bytes('u'), bytes('i'));
  letter = _mm512_mask_mov_epi8(letter, barBackslash & ~barBackslashBar, bytes('m'));
  letter = _mm512_mask_mov_epi8(letter, barBackslashBar, bytes('n'));
  letter = _mm512_mask_mov_epi8(letter, barHyphen, bytes('h'));
  letter = _mm512_mask_mov_epi8(letter, barUnderscore, bytes('l'));
  letter = _mm512_mask_mov_epi8(letter, barSlash, bytes('w'));
  // Each glyph's marks: at least one, two, three.
  const Mask one = backslash | barBackslash | barHyphen | barUnderscore | barSlash;
  const Mask two = barBackslash | barHyphen | barSlash;
  const Mask three = (barBackslash & ~barBackslashBar) | barSlash;
  Mask marked = 0;
  const Mask starts = settleGlyphs(glyphs, one, two, three, spill, marked);
  spill = (starts & one) >> 63 | (starts & two) >> 62 | (starts & three) >> 61;
  out = _mm512_mask_mov_epi8(out, starts, letter);
  return _mm512_mask_mov_epi8(out, marked, bytes(kMark));
}

bool bitAt(const PositionBits& bits, int at) {
  return (bits[at / 64] >> (at % 64) & 1) != 0;
}

}  // namespace

// Stages 1 to 7 over whole chunks of the line, from the kMaxLineLength cells `line` whose first
// n are the line into `out`, which has room for kMaxLineLength. Returns the length of the
// result, or -1 for a line that begins "u " once its leading blanks are gone: `out` then holds
// the n cells as stage 4 leaves them, for the last three stages to finish. The line is loaded
// once, with zeros after its end, and stays in registers until it is closed up: `out` may be
// `line` itself. No byte is read or written past the first n.
int cleanCellsWithAvx512(const unsigned char* line, int n, unsigned char* out) {
  const int chunks = (n + kChunk - 1) / kChunk;
  __m512i cells[kMostChunks + 1];
  Mask valid[kMostChunks];
  for (int i = 0; i < kMostChunks; ++i) {
    valid[i] = firstPositions(n - i * kChunk);
    cells[i] = _mm512_maskz_loadu_epi8(valid[i], line + i * kChunk);
  }
  cells[kMostChunks] = _mm512_setzero_si512();

  // Decoding, the filter and the glyphs, from the line as it came; the bytes after the line stay
  // 0, which equals none of the bytes that come out.
  __m512i decoded[kMostChunks + 1];
  Mask spill = 0;
  for (int i = 0; i < chunks; ++i) {
    const __m512i v = cells[i];
    const __m512i next = ahead(v, cells[i + 1], 1);
    const __m512i after = ahead(v, cells[i + 1], 2);
    decoded[i] = _mm512_maskz_mov_epi8(valid[i],
                                       writeGlyphs(v, next, after, decodeAndFilterChunk(v), spill));
  }
  decoded[chunks] = _mm512_setzero_si512();

  // markRepeatedSymbols compares each byte with the next as they came out of decoding; the
  // positions where three equal letters begin are kept as bits for thinTriples.
  PositionBits triples{};
  for (int i = 0; i < chunks; ++i) {
    const __m512i here = decoded[i];
    const __m512i next = ahead(here, decoded[i + 1], 1);
    const __m512i after = ahead(here, decoded[i + 1], 2);
    const Mask repeated = _mm512_cmpeq_epi8_mask(here, next);
    const Mask letter = inRange(here, 'a', 26);
    cells[i] = _mm512_mask_mov_epi8(here, repeated & ~letter, bytes(kMark));
    triples[i] = repeated & letter & _mm512_cmpeq_epi8_mask(next, after);
  }
  PositionBits letterMarks;
  markLetterRuns(triples, letterMarks);

  // The leading blanks: spaces, and marks of either kind.
  int start = n;
  PositionBits spaces{};
  PositionBits letterU{};
  for (int i = 0; i < chunks; ++i) {
    spaces[i] = equal(cells[i], ' ');
    letterU[i] = equal(cells[i], 'u');
    const Mask kept = ~(spaces[i] | equal(cells[i], kMark) | letterMarks[i]) & valid[i];
    if (start == n && kept != 0) {
      start = i * kChunk + static_cast<int>(_tzcnt_u64(kept));
    }
  }
  if (start + 1 < n && bitAt(letterU, start) && bitAt(spaces, start + 1)) {
    // The line gains "yo" at its start while the marks are still in it, and may be cut at 255
    // with them: rare enough to leave to the stages themselves.
    for (int i = 0; i < chunks; ++i) {
      _mm512_mask_storeu_epi8(out + i * kChunk, valid[i],
                              _mm512_mask_mov_epi8(cells[i], letterMarks[i], bytes(kMark)));
    }
    return -1;
  }

  // The marks closed up: each chunk's kept bytes, packed by one instruction.
  int length = 0;
  for (int i = 0; i < chunks; ++i) {
    const Mask kept =
        ~(equal(cells[i], kMark) | letterMarks[i]) & valid[i] & ~firstPositions(start - i * kChunk);
    const int count = static_cast<int>(_mm_popcnt_u64(kept));
    _mm512_mask_storeu_epi8(out + length, firstPositions(count),
                            _mm512_maskz_compress_epi8(kept, cells[i]));
    length += count;
  }
  return length;
}

}  // namespace tessevar
