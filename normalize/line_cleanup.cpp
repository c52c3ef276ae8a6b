#include <cstdint>
#include <cstring>

#include "normalize/fused_stages.h"
#include "normalize/stages.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessevar {

#if defined(__SSE2__)

namespace {

// The line is worked on in chunks of 16 bytes, in local copies with room after the last chunk
// for the loads that look one and two bytes ahead.
constexpr int kChunk = 16;
constexpr int kRoom = kMaxLineLength + 1 + 2 * kChunk;

// One bit for each position of a line.
using PositionBits = std::uint64_t[(kMaxLineLength + 64) / 64];

__m128i bytes(unsigned char c) {
  return _mm_set1_epi8(static_cast<char>(c));
}

__m128i equal(__m128i v, unsigned char c) {
  return _mm_cmpeq_epi8(v, bytes(c));
}

// The bytes of v from `low` to low + count - 1.
__m128i inRange(__m128i v, unsigned char low, unsigned char count) {
  const __m128i offset = _mm_sub_epi8(v, bytes(low));
  return _mm_cmpeq_epi8(_mm_min_epu8(offset, bytes(static_cast<unsigned char>(count - 1))), offset);
}

// Where `mask` is set, `yes`; elsewhere `no`.
__m128i select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

unsigned positionsOf(__m128i mask) {
  return static_cast<unsigned>(_mm_movemask_epi8(mask));
}

void setBits(PositionBits& bits, int at, unsigned chunkBits) {
  bits[at / 64] |= std::uint64_t{chunkBits} << (at % 64);
}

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
  if (positionsOf(_mm_or_si128(inRange(v, '0', 10), equal(v, '@'))) != 0) {
    // Those bytes are full stops by now; each gets the letter it looks like.
    struct LookAlike {
      unsigned char glyph;
      unsigned char letter;
    };
    constexpr LookAlike kLookAlikes[] = {{'0', 'o'}, {'1', 'l'}, {'2', 'z'}, {'3', 'e'},
                                         {'4', 'a'}, {'5', 's'}, {'6', 'b'}, {'7', 't'},
                                         {'9', 'g'}, {'@', 'a'}};
    for (const LookAlike& look : kLookAlikes) {
      out = _mm_xor_si128(out, _mm_and_si128(equal(v, look.glyph),
                                             bytes(static_cast<unsigned char>(look.letter ^ '.'))));
    }
  }
  return out;
}

// A glyph that begins with a bar or a backslash: its letter and how many marks follow it.
struct Glyph {
  unsigned char letter;
  unsigned char marks;
};

// The glyph by its first two bytes: [0] a backslash, [1] a bar; a bar and a backslash are taken
// as "m" here, and as "n" when a bar follows them.
struct GlyphTable {
  Glyph byNext[2][256];
};

constexpr GlyphTable makeGlyphTable() {
  GlyphTable table{};
  for (int next = 0; next < 256; ++next) {
    table.byNext[0][next] = {'u', 1};  // \/
    table.byNext[1][next] = {'i', 0};  // a bar alone
  }
  table.byNext[1]['\\'] = {'m', 3};  // |\/|
  table.byNext[1]['-'] = {'h', 2};   // |-|
  table.byNext[1]['_'] = {'l', 1};   // |_
  table.byNext[1]['/'] = {'w', 3};   // |/\|
  return table;
}

constexpr GlyphTable kGlyphTable = makeGlyphTable();

// A glyph's letter and marks as a 32-bit word in memory order, and the masks that keep its
// first 1 to 4 bytes.
std::uint32_t load32(const unsigned char* at) {
  std::uint32_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

void store32(unsigned char* at, std::uint32_t word) {
  std::memcpy(at, &word, sizeof word);
}

constexpr std::uint32_t kMarks = 0x01010101U * kMark;
constexpr std::uint32_t kFirstBytes[5] = {0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF};

// The glyphs that begin with a bar or a backslash, in the order decodeGlyphs meets them: each
// writes its letter and marks over the cells that follow it, read from `in` as they came (a
// cell after the one being decoded is not decoded yet, and no earlier glyph reached it). A bar
// or backslash under the marks of the glyph before it writes nothing. The marks may run past
// the end of the line into the room after it, which the caller clears.
void writeGlyphs(const unsigned char* in, unsigned char* out, int n, const PositionBits& glyphs) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first byte is the low byte");
  int nextFree = 0;  // the first cell that no glyph has written
  for (int word = 0; word * 64 < n; ++word) {
    for (std::uint64_t bits = glyphs[word]; bits != 0; bits &= bits - 1) {
      const int i = word * 64 + __builtin_ctzll(bits);
      const int bar = in[i] == '|';
      Glyph glyph = kGlyphTable.byNext[bar][in[i + 1]];
      const int barBackslashBar = bar & (in[i + 1] == '\\') & (in[i + 2] == '|');  // |\|
      glyph.letter = barBackslashBar != 0 ? 'n' : glyph.letter;
      glyph.marks = static_cast<unsigned char>(glyph.marks - barBackslashBar);
      // Written without a branch: nothing where the glyph lies under marks.
      const bool free = i >= nextFree;
      const std::uint32_t keep = free ? kFirstBytes[glyph.marks + 1] : 0;
      const std::uint32_t written = (kMarks & ~0xFFU) | glyph.letter;
      store32(out + i, (load32(out + i) & ~keep) | (written & keep));
      nextFree = free ? i + glyph.marks + 1 : nextFree;
    }
  }
}

// thinTriples on the runs of three or more equal letters that begin at the set bits: an odd
// run keeps its last letter, an even one its last two. The first bit of a run is its start.
void thinLetterRuns(unsigned char* cells, int n, const PositionBits& triples) {
  int nextRun = 0;
  for (int word = 0; word * 64 < n; ++word) {
    for (std::uint64_t bits = triples[word]; bits != 0; bits &= bits - 1) {
      const int start = word * 64 + __builtin_ctzll(bits);
      if (start < nextRun) {
        continue;
      }
      int end = start + 3;
      while (end < n && cells[end] == cells[start]) {
        ++end;
      }
      const int run = end - start;
      std::memset(cells + start, kMark, static_cast<std::size_t>(run - 2 + (run & 1)));
      nextRun = end;
    }
  }
}

}  // namespace

// Stages 1 to 7 over whole chunks of the line. Stages 1 to 4 only write bytes in place:
// decoding and filtering are the same for every byte but the bar and the backslash, whose
// glyphs are rare and written one by one afterwards; markRepeatedSymbols compares each byte
// with the next as it came; thinTriples only changes runs of three or more equal letters,
// which are found all at once and rare. Stages 5 to 7 then close up the marks.
void cleanLine(LineBuffer& line) {
  const int n = line.length();
  const int chunks = (n + kChunk - 1) / kChunk;
  alignas(kChunk) unsigned char in[kRoom];
  alignas(kChunk) unsigned char cells[kRoom];
  std::memcpy(in, line.data(), static_cast<std::size_t>(n));
  std::memset(in + n, 0, 2 * kChunk);

  PositionBits glyphs{};
  for (int at = 0; at < chunks * kChunk; at += kChunk) {
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(in + at));
    _mm_store_si128(reinterpret_cast<__m128i*>(cells + at), decodeAndFilterChunk(v));
    setBits(glyphs, at, positionsOf(_mm_or_si128(equal(v, '|'), equal(v, '\\'))));
  }
  writeGlyphs(in, cells, n, glyphs);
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
  thinLetterRuns(cells, n, triples);

  int start = 0;
  while (start < n && (cells[start] == ' ' || cells[start] == kMark)) {
    ++start;
  }
  if (start + 1 < n && cells[start] == 'u' && cells[start + 1] == ' ') {
    // The line gains "yo" at its start while the marks are still in it, and may be cut at 255
    // with them: rare enough to leave to the stages themselves.
    std::memcpy(line.data(), cells, static_cast<std::size_t>(n));
    trimLeading(line);
    prefixYou(line);
    removeMarks(line);
    return;
  }
  alignas(kChunk) unsigned char kept[kRoom];
  int length = 0;
  for (int at = start; at < n; at += kChunk) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + at));
    const int valid = n - at < kChunk ? n - at : kChunk;
    if ((positionsOf(equal(v, kMark)) & ((1U << valid) - 1)) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(kept + length), v);
      length += valid;
    } else {
      for (int k = 0; k < valid; ++k) {
        const unsigned char c = cells[at + k];
        kept[length] = c;
        length += c != kMark;
      }
    }
  }
  std::memcpy(line.data(), kept, static_cast<std::size_t>(length));
  line.setLength(length);
}

#else

void cleanLine(LineBuffer& line) {
  decodeAndFilter(line);
  thinRuns(line);
  trimAndRemoveMarks(line);
}

#endif

}  // namespace tessevar
