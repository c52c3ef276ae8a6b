#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "normalize/fused_stages.h"
#include "normalize/stages.h"
#include "normalize/substitution_table.h"

#if defined(__SSE2__) && !defined(TESSEVAR_NO_VECTOR)
#include "normalize/byte_vectors.h"
#endif
#if defined(TESSEVAR_AVX512)
#include <immintrin.h>
#endif

namespace tessevar {

namespace {

static_assert(kSubstitutionRows <= 64, "one bit a row");

constexpr std::uint64_t kAllRows = (std::uint64_t{1} << kSubstitutionRows) - 1;

// For every byte, the rows whose pattern begins with it, and those whose pattern has it second:
// the rows that can begin at a pair of adjacent bytes (a, b) are first[a] & second[b].
struct RowsByPair {
  std::array<std::uint64_t, 256> first{};
  std::array<std::uint64_t, 256> second{};
};

constexpr RowsByPair makeRowsByPair() {
  RowsByPair rows;
  for (std::size_t row = 0; row < kSubstitutionTable.size(); ++row) {
    const std::string_view pattern = kSubstitutionTable[row].pattern;
    rows.first[static_cast<unsigned char>(pattern[0])] |= std::uint64_t{1} << row;
    rows.second[static_cast<unsigned char>(pattern[1])] |= std::uint64_t{1} << row;
  }
  return rows;
}

constexpr RowsByPair kRowsByPair = makeRowsByPair();

// For each position of a pattern from its third byte on, and each byte, the rows whose pattern
// has that byte there or ends before it.
constexpr std::size_t kLaterBytes = kLongestPattern - 2;

struct RowsByLaterByte {
  std::uint64_t at[kLaterBytes][256];
};

constexpr RowsByLaterByte makeRowsByLaterByte() {
  RowsByLaterByte rows{};
  for (std::size_t i = 0; i < kLaterBytes; ++i) {
    for (int b = 0; b < 256; ++b) {
      for (std::size_t row = 0; row < kSubstitutionRows; ++row) {
        const std::string_view pattern = kSubstitutionTable[row].pattern;
        if (pattern.size() <= i + 2 || static_cast<unsigned char>(pattern[i + 2]) == b) {
          rows.at[i][b] |= std::uint64_t{1} << row;
        }
      }
    }
  }
  return rows;
}

constexpr RowsByLaterByte kRowsByLaterByte = makeRowsByLaterByte();

// The rows whose pattern stands whole at k, k + 1 < length, in the line of `length` bytes at
// `cells`: a few lookups and no branch to guess, where comparing each row's bytes in turn would
// guess wrong at most of the places it looks at. No pattern holds a 0, which stands for the
// bytes past the end.
std::uint64_t rowsAt(const unsigned char* cells, int length, int k) {
  std::uint64_t rows = kRowsByPair.first[cells[k]] & kRowsByPair.second[cells[k + 1]];
  for (int i = 0; i < static_cast<int>(kLaterBytes); ++i) {
    const unsigned char b = k + 2 + i < length ? cells[k + 2 + i] : 0;
    rows &= kRowsByLaterByte.at[i][b];
  }
  return rows;
}

constexpr std::array<std::uint8_t, kSubstitutionRows> makePatternLengths() {
  std::array<std::uint8_t, kSubstitutionRows> lengths{};
  for (std::size_t row = 0; row < kSubstitutionRows; ++row) {
    lengths[row] = static_cast<std::uint8_t>(kSubstitutionTable[row].pattern.size());
  }
  return lengths;
}

constexpr std::array<std::uint8_t, kSubstitutionRows> kPatternLengths = makePatternLengths();

// The line while the table works on it, with zeros after its end: no pattern holds a 0, and
// the 16-byte loads that look a byte ahead stay inside.
constexpr int kChunk = 16;
constexpr int kRoom = kMaxLineLength + 1 + 2 * kChunk;

// One bit for each position of a line, in words of 64.
constexpr int kLineWords = (kMaxLineLength + 63) / 64;

struct Text {
  alignas(64) unsigned char cells[kRoom];
  int length;
};

// The test that passes over most of a line at once looks at three bytes: a position may begin
// a pattern when the byte after it is "z", or when its bytes begin one of these (a third byte
// of 0 stands for any).
struct LeadingBytes {
  char first;
  char second;
  char third;
};

constexpr LeadingBytes kLeadingBytes[] = {
    {'k', 'e', 'w'}, {'k', 'o', 0},   {'k', 'r', 0},   {'k', 'a', 0},
    {'i', 't', 'z'}, {'e', 'l', 'e'}, {'m', 'a', 's'}, {'s', 'k', 'o'},
    {'f', 'u', 'k'}, {'t', 'h', 'r'}, {'c', 'u', 'z'}, {'p', 'h', 'u'},
    {'f', 'o', 'n'}, {'z', 't', 0},   {' ', 'd', 'a'}, {' ', 'u', 0}};

constexpr bool leadingBytesCovered() {
  for (const SubstitutionRule& rule : kSubstitutionTable) {
    bool covered = rule.pattern[1] == 'z';
    for (const LeadingBytes& lead : kLeadingBytes) {
      covered = covered || (rule.pattern[0] == lead.first && rule.pattern[1] == lead.second &&
                            (lead.third == 0 || rule.pattern[2] == lead.third));
    }
    if (!covered) {
      return false;
    }
  }
  return true;
}

static_assert(leadingBytesCovered(), "every pattern passes the quick test where it stands");

#if defined(__SSE2__) && !defined(TESSEVAR_NO_VECTOR)

// One bit for each of the 16 positions from `at` where a pattern may begin: the pair there
// passes the quick test. Some that pass begin no pattern.
unsigned mayBeginPatternAt(const unsigned char* at) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2));
  __m128i any = equal(b, 'z');
  for (const LeadingBytes& lead : kLeadingBytes) {
    __m128i here = _mm_and_si128(equal(a, lead.first), equal(b, lead.second));
    if (lead.third != 0) {
      here = _mm_and_si128(here, equal(c, lead.third));
    }
    any = _mm_or_si128(any, here);
  }
  return positionsOf(any);
}

// One bit for each of the 16 positions from `at` where the pair (first, second) stands.
unsigned pairAt(const unsigned char* at, char first, char second) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
  return positionsOf(_mm_and_si128(equal(a, first), equal(b, second)));
}

#else

unsigned mayBeginPatternAt(const unsigned char* at) {
  unsigned bits = 0;
  for (int k = 0; k < kChunk; ++k) {
    bits |= static_cast<unsigned>((kRowsByPair.first[at[k]] & kRowsByPair.second[at[k + 1]]) != 0)
            << k;
  }
  return bits;
}

unsigned pairAt(const unsigned char* at, char first, char second) {
  unsigned bits = 0;
  for (int k = 0; k < kChunk; ++k) {
    bits |= static_cast<unsigned>(at[k] == static_cast<unsigned char>(first) &&
                                  at[k + 1] == static_cast<unsigned char>(second))
            << k;
  }
  return bits;
}

#endif

// The places where a pattern may begin, 16 positions at a time, in a line with zeros after its
// end.
struct NarrowScan {
  static constexpr int kWidth = kChunk;
  static constexpr bool kReadsPastTheLine = true;
  static std::uint64_t mayBeginPattern(const unsigned char* cells, int, int at) {
    return mayBeginPatternAt(cells + at);
  }
  // The same for the whole line, 64 positions a word.
  static void mayBeginPatternInLine(const unsigned char* cells, int length,
                                    std::uint64_t (&words)[kLineWords]) {
    for (int at = 0; at < length; at += kWidth) {
      words[at / 64] |= std::uint64_t{mayBeginPatternAt(cells + at)} << (at % 64);
    }
  }
  static std::uint64_t pairsAt(const Text& text, int at, char first, char second) {
    return pairAt(text.cells + at, first, second);
  }
  static void copyBytes(unsigned char* to, const unsigned char* from, int count) {
    std::memcpy(to, from, static_cast<std::size_t>(count));
  }
  static void moveBytes(unsigned char* to, const unsigned char* from, int count) {
    std::memmove(to, from, static_cast<std::size_t>(count));
  }
  // Whole buffers are copied, which costs a few moves; the cells past the end are cleared or
  // never read.
  static void copyIn(Text& text, const LineBuffer& line) {
    text.length = line.length();
    std::memcpy(text.cells, line.data(), kMaxLineLength);
    std::memset(text.cells + text.length, 0, 2 * kChunk);
  }
  static void copyOut(const Text& text, LineBuffer& line) {
    std::memcpy(line.data(), text.cells, kMaxLineLength);
    line.setLength(text.length);
  }
};

#if defined(TESSEVAR_AVX512)

// The first `count` positions of 64.
std::uint64_t firstOf64(int count) {
  return count >= 64 ? ~std::uint64_t{0} : count <= 0 ? 0 : (std::uint64_t{1} << count) - 1;
}

// For the test 64 positions at a time: each leading triple of bytes belongs to one of eight
// buckets, and a byte's entry in each table holds the buckets in which it stands first, second
// or third (every bucket, for the third byte of a pair). A position passes when its three
// entries share a bucket. Pairs with the same first byte share a bucket, and each other triple
// gets one of the buckets left; a bucket of several triples passes their mixtures too, which the
// rows' own test then turns down. The tables are indexed by the low seven bits of a byte: a
// byte from 0x80 on stands in no pattern, and may only pass where it should not.
struct LeadingBuckets {
  alignas(64) unsigned char first[128];
  alignas(64) unsigned char second[128];
  alignas(64) unsigned char third[128];
};

constexpr LeadingBuckets makeLeadingBuckets() {
  LeadingBuckets buckets{};
  char pairFirsts[8] = {};
  int pairBuckets = 0;
  for (const LeadingBytes& lead : kLeadingBytes) {
    if (lead.third == 0) {
      bool known = false;
      for (int k = 0; k < pairBuckets; ++k) {
        known = known || pairFirsts[k] == lead.first;
      }
      if (!known) {
        pairFirsts[pairBuckets++] = lead.first;
      }
    }
  }
  int nextTriple = 0;
  for (const LeadingBytes& lead : kLeadingBytes) {
    int bucket = 0;
    if (lead.third == 0) {
      while (pairFirsts[bucket] != lead.first) {
        ++bucket;
      }
    } else {
      bucket = pairBuckets + nextTriple++ % (8 - pairBuckets);
    }
    const auto bit = static_cast<unsigned char>(1U << bucket);
    buckets.first[static_cast<unsigned char>(lead.first) & 0x7F] |= bit;
    buckets.second[static_cast<unsigned char>(lead.second) & 0x7F] |= bit;
    for (int c = 0; c < 128; ++c) {
      if (lead.third == 0 || c == (static_cast<unsigned char>(lead.third) & 0x7F)) {
        buckets.third[c] |= bit;
      }
    }
  }
  return buckets;
}

constexpr LeadingBuckets kLeadingBuckets = makeLeadingBuckets();

constexpr bool bucketsHoldEveryLead() {
  for (const LeadingBytes& lead : kLeadingBytes) {
    const int shared = kLeadingBuckets.first[static_cast<unsigned char>(lead.first) & 0x7F] &
                       kLeadingBuckets.second[static_cast<unsigned char>(lead.second) & 0x7F];
    for (int c = 0; c < 128; ++c) {
      if ((lead.third == 0 || c == lead.third) && (shared & kLeadingBuckets.third[c]) == 0) {
        return false;
      }
    }
  }
  return true;
}

static_assert(bucketsHoldEveryLead(), "every leading triple passes the bucket test");

// The same test 64 positions at a time with AVX-512, reading no byte past the line's length:
// the masked loads give zeros there instead.
struct WideScan {
  static constexpr int kWidth = 64;
  static constexpr bool kReadsPastTheLine = false;
  __attribute__((target("avx512f,avx512bw,avx512vbmi"))) static std::uint64_t mayBeginPattern(
      const unsigned char* cells, int length, int at) {
    const __m512i a = _mm512_maskz_loadu_epi8(firstOf64(length - at), cells + at);
    const __m512i b = _mm512_maskz_loadu_epi8(firstOf64(length - at - 1), cells + at + 1);
    const __m512i c = _mm512_maskz_loadu_epi8(firstOf64(length - at - 2), cells + at + 2);
    const __m512i first = _mm512_permutex2var_epi8(_mm512_load_si512(kLeadingBuckets.first), a,
                                                   _mm512_load_si512(kLeadingBuckets.first + 64));
    const __m512i second = _mm512_permutex2var_epi8(_mm512_load_si512(kLeadingBuckets.second), b,
                                                    _mm512_load_si512(kLeadingBuckets.second + 64));
    const __m512i third = _mm512_permutex2var_epi8(_mm512_load_si512(kLeadingBuckets.third), c,
                                                   _mm512_load_si512(kLeadingBuckets.third + 64));
    return _mm512_cmpeq_epi8_mask(b, _mm512_set1_epi8('z')) |
           _mm512_test_epi8_mask(_mm512_and_si512(first, second), third);
  }
  // The same for the whole line at once, so that the tests of its chunks overlap.
  __attribute__((target("avx512f,avx512bw,avx512vbmi"))) static void mayBeginPatternInLine(
      const unsigned char* cells, int length, std::uint64_t (&words)[kLineWords]) {
    for (int at = 0; at < length; at += kWidth) {
      words[at / kWidth] = mayBeginPattern(cells, length, at);
    }
  }
  // One bit for each of the 64 positions from `at` where the pair (first, second) stands.
  __attribute__((target("avx512f,avx512bw"))) static std::uint64_t pairsAt(const Text& text, int at,
                                                                           char first,
                                                                           char second) {
    const __m512i a = _mm512_maskz_loadu_epi8(firstOf64(text.length - at), text.cells + at);
    const __m512i b = _mm512_maskz_loadu_epi8(firstOf64(text.length - at - 1), text.cells + at + 1);
    return _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(a, _mm512_set1_epi8(first)), b,
                                       _mm512_set1_epi8(second));
  }
  // Masked moves of 64 bytes, which read and write no byte past the `count`.
  __attribute__((target("avx512f,avx512bw"))) static void copyBytes(unsigned char* to,
                                                                    const unsigned char* from,
                                                                    int count) {
    for (int at = 0; at < count; at += kWidth) {
      const std::uint64_t mask = firstOf64(count - at);
      _mm512_mask_storeu_epi8(to + at, mask, _mm512_maskz_loadu_epi8(mask, from + at));
    }
  }
  // The same where `to` and `from` may overlap: every chunk is read before any is written.
  __attribute__((target("avx512f,avx512bw"))) static void moveBytes(unsigned char* to,
                                                                    const unsigned char* from,
                                                                    int count) {
    __m512i chunks[4];
    for (int i = 0; i < 4; ++i) {
      chunks[i] = _mm512_maskz_loadu_epi8(firstOf64(count - i * kWidth), from + i * kWidth);
    }
    for (int i = 0; i < 4; ++i) {
      _mm512_mask_storeu_epi8(to + i * kWidth, firstOf64(count - i * kWidth), chunks[i]);
    }
  }
  // Four masked moves of 64 bytes each way, which read and write no byte past the line.
  __attribute__((target("avx512f,avx512bw"))) static void copyIn(Text& text,
                                                                 const LineBuffer& line) {
    text.length = line.length();
    for (int at = 0; at < kWidth * 4; at += kWidth) {
      _mm512_store_si512(text.cells + at,
                         _mm512_maskz_loadu_epi8(firstOf64(text.length - at), line.data() + at));
    }
    std::memset(text.cells + kWidth * 4, 0, kRoom - kWidth * 4);
  }
  __attribute__((target("avx512f,avx512bw"))) static void copyOut(const Text& text,
                                                                  LineBuffer& line) {
    // Whole chunks, the last one ending where the cells end: the cells past the line's end get
    // what the copy held there, and plain stores, unlike masked ones, let the loads of the line
    // that follow at once take their bytes straight from them.
    unsigned char* to = line.data();
    for (int at = 0; at < kWidth * 3; at += kWidth) {
      _mm512_storeu_si512(to + at, _mm512_load_si512(text.cells + at));
    }
    _mm512_storeu_si512(to + kMaxLineLength - kWidth,
                        _mm512_loadu_si512(text.cells + kMaxLineLength - kWidth));
    line.setLength(text.length);
  }
};

static_assert(kRoom >= WideScan::kWidth * 4, "the wide moves stay in the buffer");
static_assert(kMaxLineLength < WideScan::kWidth * 4, "four moves hold a line");

#endif

// The bits of positions from `at` on that lie before `end`.
std::uint64_t before(int at, int end) {
  return end - at >= 64 ? ~std::uint64_t{0} : end <= at ? 0 : (std::uint64_t{1} << (end - at)) - 1;
}

// Where each row's pattern first stands in the line: its position from 0, for the rows whose
// bit is set in `present`.
struct RowIndex {
  std::uint64_t present = 0;
  std::array<std::uint8_t, kSubstitutionRows> first{};
};

// Notes k as the first place of each row in `rows`.
void noteFirst(RowIndex& index, std::uint64_t rows, int k) {
  for (std::uint64_t each = rows; each != 0; each &= each - 1) {
    index.first[static_cast<std::size_t>(__builtin_ctzll(each))] = static_cast<std::uint8_t>(k);
  }
  index.present |= rows;
}

// Notes the first occurrence of the pattern of each row in `rows` that begins from `from` up
// to before `end`, in the line of `length` bytes at `cells`, for rows that have none before
// `from`. One pass serves all rows; returns those of `rows` that were not found.
template <class Scan>
std::uint64_t indexBetween(RowIndex& index, const unsigned char* cells, int length, int from,
                           int end, std::uint64_t rows) {
  end = std::min(end, length - 1);
  for (int at = from; at < end && rows != 0; at += Scan::kWidth) {
    for (std::uint64_t bits = Scan::mayBeginPattern(cells, length, at) & before(at, end); bits != 0;
         bits &= bits - 1) {
      const int k = at + __builtin_ctzll(bits);
      const std::uint64_t here = rowsAt(cells, length, k) & rows;
      noteFirst(index, here, k);
      rows &= ~here;
    }
  }
  return rows;
}

// indexBetween for the few positions around a replacement, a byte pair at a time: no test of
// a whole chunk is worth its wait there.
std::uint64_t indexWindow(RowIndex& index, const Text& text, int from, int end,
                          std::uint64_t rows) {
  end = std::min(end, text.length - 1);
  for (int k = from; k < end; ++k) {
    std::uint64_t here =
        kRowsByPair.first[text.cells[k]] & kRowsByPair.second[text.cells[k + 1]] & rows;
    if (here == 0) {
      continue;
    }
    here &= rowsAt(text.cells, text.length, k);
    noteFirst(index, here, k);
    rows &= ~here;
  }
  return rows;
}

// The first occurrence of `pattern` that begins at `from` or later, or -1.
template <class Scan>
int findFrom(const Text& text, std::size_t row, int from) {
  const std::string_view pattern = kSubstitutionTable[row].pattern;
  const int end = text.length - static_cast<int>(pattern.size()) + 1;
  for (int at = from; at < end; at += Scan::kWidth) {
    for (std::uint64_t bits = Scan::pairsAt(text, at, pattern[0], pattern[1]) & before(at, end);
         bits != 0; bits &= bits - 1) {
      const int k = at + __builtin_ctzll(bits);
      if ((rowsAt(text.cells, text.length, k) >> row & 1) != 0) {
        return k;
      }
    }
  }
  return -1;
}

// deleteAt and insertAt of the occurrence at k: the line keeps its first kMaxLineLength bytes,
// the replacement before the old tail. A replacement as long as its pattern moves nothing.
template <class Scan>
void replaceAt(Text& text, int k, const SubstitutionRule& rule) {
  const int patternLength = static_cast<int>(rule.pattern.size());
  const int replacementLength = static_cast<int>(rule.replacement.size());
  if (patternLength != replacementLength) {
    Scan::moveBytes(text.cells + k + replacementLength, text.cells + k + patternLength,
                    text.length - k - patternLength);
  }
  Scan::copyBytes(text.cells + k, reinterpret_cast<const unsigned char*>(rule.replacement.data()),
                  replacementLength);
  if (patternLength != replacementLength) {
    text.length = std::min(text.length - patternLength + replacementLength, kMaxLineLength);
    std::memset(text.cells + text.length, 0, 2 * kChunk);
  }
}

// After the occurrence at k of `rule` became its replacement: the rows after `row` in the
// index. An occurrence that ends before k still stands and is still its row's first. One that
// begins after the old pattern moved with the text after it, unless the line was cut under
// it. New occurrences can only overlap the replacement; those that lay over the old pattern are
// gone, and their rows are looked for again from the replacement on.
template <class Scan>
void reindexAfter(RowIndex& index, const Text& text, std::size_t row, int k,
                  const SubstitutionRule& rule) {
  const int patternLength = static_cast<int>(rule.pattern.size());
  const int replacementLength = static_cast<int>(rule.replacement.size());
  const std::uint64_t later = kAllRows & ~((std::uint64_t{2} << row) - 1);
  // The rows whose first occurrence may now overlap the replacement: all but those kept before
  // it. An occurrence found there comes before any that moved.
  std::uint64_t open = later;
  std::uint64_t lost = 0;
  for (std::uint64_t rows = index.present & later; rows != 0; rows &= rows - 1) {
    const auto other = static_cast<std::size_t>(__builtin_ctzll(rows));
    const int first = index.first[other];
    const int length = kPatternLengths[other];
    if (first + length <= k) {
      open &= ~(std::uint64_t{1} << other);
      continue;
    }
    const int moved = first + replacementLength - patternLength;
    if (first >= k + patternLength && moved + length <= text.length) {
      index.first[other] = static_cast<std::uint8_t>(moved);
    } else {
      lost |= std::uint64_t{1} << other;
    }
  }
  index.present &= ~lost;
  const int windowStart = std::max(k - (static_cast<int>(kLongestPattern) - 1), 0);
  const int windowEnd = k + replacementLength;
  const std::uint64_t unfound = indexWindow(index, text, windowStart, windowEnd, open);
  indexBetween<Scan>(index, text.cells, text.length, windowEnd, text.length, unfound & lost);
}

// The places where some row's pattern stands in a line as it came, in order, with the rows that
// stand at each; `count` is -1 when there are more than kMostPlaces.
constexpr int kMostPlaces = 16;

struct Places {
  int count = 0;
  std::uint8_t at[kMostPlaces + 64];
  std::uint64_t rows[kMostPlaces + 64];
};

template <class Scan>
void listPlaces(const unsigned char* cells, int length, Places& list) {
  const int end = length - 1;
  std::uint64_t words[kLineWords] = {};
  Scan::mayBeginPatternInLine(cells, length, words);
  for (int at = 0; at < end; at += 64) {
    // A place is written whether or not a row stands there, and kept only if one does: room
    // for a whole word of them past kMostPlaces spares a test for each.
    for (std::uint64_t bits = words[at / 64] & before(at, end); bits != 0; bits &= bits - 1) {
      const int k = at + __builtin_ctzll(bits);
      const std::uint64_t here = rowsAt(cells, length, k);
      list.at[list.count] = static_cast<std::uint8_t>(k);
      list.rows[list.count] = here;
      list.count += here != 0 ? 1 : 0;
    }
    if (list.count > kMostPlaces) {
      list.count = -1;
      return;
    }
  }
}

// For each row, the rows with the same pattern: itself and its repeats.
constexpr std::array<std::uint64_t, kSubstitutionRows> makeSamePattern() {
  std::array<std::uint64_t, kSubstitutionRows> same{};
  for (std::size_t row = 0; row < kSubstitutionRows; ++row) {
    for (std::size_t other = 0; other < kSubstitutionRows; ++other) {
      if (kSubstitutionTable[row].pattern == kSubstitutionTable[other].pattern) {
        same[row] |= std::uint64_t{1} << other;
      }
    }
  }
  return same;
}

constexpr std::array<std::uint64_t, kSubstitutionRows> kSamePattern = makeSamePattern();

// The whole table in one pass, for a line whose patterns stand apart: each place at least
// kLongestPattern - 1 bytes after the end of the one before it, and one pattern at each (a row
// and its repeats). No pattern can then reach over two places, or over a replacement and
// another place, so each replacement leaves the others as they were, and the first row of each
// pattern replaces every one of its places in turn, unless a replacement and the bytes around it
// make a new occurrence of some row; that is looked for afterwards around every replacement.
// Returns false, with `out` of no use, where this cannot tell the result: places too close,
// several patterns at one place, a new occurrence, or a line that could outgrow kMaxLineLength
// on the way.
template <class Scan>
bool replaceApart(const Places& list, const unsigned char* cells, int length, Text& out) {
  constexpr int kReach = static_cast<int>(kLongestPattern) - 1;
  int growth = 0;
  int read = 0;
  for (int j = 0; j < list.count; ++j) {
    const auto row = static_cast<std::size_t>(__builtin_ctzll(list.rows[j]));
    if ((list.rows[j] & ~kSamePattern[row]) != 0 || (j > 0 && list.at[j] < read + kReach)) {
      return false;
    }
    const int patternLength = static_cast<int>(kSubstitutionTable[row].pattern.size());
    growth +=
        std::max(static_cast<int>(kSubstitutionTable[row].replacement.size()) - patternLength, 0);
    read = list.at[j] + patternLength;
  }
  if (length + growth > kMaxLineLength) {
    return false;
  }
  int replaced[kMostPlaces];
  int write = 0;
  read = 0;
  for (int j = 0; j < list.count; ++j) {
    const SubstitutionRule& rule =
        kSubstitutionTable[static_cast<std::size_t>(__builtin_ctzll(list.rows[j]))];
    const int k = list.at[j];
    Scan::copyBytes(out.cells + write, cells + read, k - read);
    write += k - read;
    replaced[j] = write;
    Scan::copyBytes(out.cells + write,
                    reinterpret_cast<const unsigned char*>(rule.replacement.data()),
                    static_cast<int>(rule.replacement.size()));
    write += static_cast<int>(rule.replacement.size());
    read = k + static_cast<int>(rule.pattern.size());
  }
  Scan::copyBytes(out.cells + write, cells + read, length - read);
  out.length = write + length - read;
  std::memset(out.cells + out.length, 0, 2 * kChunk);
  std::uint64_t made = 0;
  for (int j = 0; j < list.count; ++j) {
    const int size =
        static_cast<int>(kSubstitutionTable[static_cast<std::size_t>(__builtin_ctzll(list.rows[j]))]
                             .replacement.size());
    const int end = std::min(replaced[j] + size, out.length - 1);
    for (int k = std::max(replaced[j] - kReach, 0); k < end; ++k) {
      if ((kRowsByPair.first[out.cells[k]] & kRowsByPair.second[out.cells[k + 1]]) != 0) {
        made |= rowsAt(out.cells, out.length, k);
      }
    }
  }
  return made == 0;
}

// applySubstitutions without searching the whole line for every row. Most rows find nothing in
// a line, so one pass over the line first lists where the patterns stand, and a line where
// none does is left as it is. Where they stand apart, one more pass makes the whole line.
// Otherwise the rows are applied in order, passing over those that stand nowhere, and each
// replacement brings the notes of the rows after it up to date by looking only around itself.
template <class Scan>
void substituteWith(LineBuffer& line) {
  Text text;
  const unsigned char* cells = line.data();
  if constexpr (Scan::kReadsPastTheLine) {
    Scan::copyIn(text, line);
    cells = text.cells;
  }
  const int length = line.length();
  Places list;
  listPlaces<Scan>(cells, length, list);
  if (list.count == 0) {
    return;
  }
  RowIndex index;
  if (list.count > 0) {
    Text apart;
    if (replaceApart<Scan>(list, cells, length, apart)) {
      Scan::copyOut(apart, line);
      return;
    }
    for (int j = 0; j < list.count; ++j) {
      noteFirst(index, list.rows[j] & ~index.present, list.at[j]);
    }
  } else {
    indexBetween<Scan>(index, cells, length, 0, length, kAllRows);
  }
  if constexpr (!Scan::kReadsPastTheLine) {
    Scan::copyIn(text, line);
  }
  // The rows in order; a replacement may note rows after its own, never one before.
  for (std::uint64_t done = 0; (index.present & ~done) != 0;) {
    const auto row = static_cast<std::size_t>(__builtin_ctzll(index.present & ~done));
    done = (std::uint64_t{2} << row) - 1;
    const SubstitutionRule& rule = kSubstitutionTable[row];
    const int patternLength = static_cast<int>(rule.pattern.size());
    const int replacementLength = static_cast<int>(rule.replacement.size());
    // Positions from 0: the fence is the first position after the last replacement, and an
    // occurrence must begin beyond it.
    int found = index.first[row];
    int fence = -1;
    while (found > fence) {
      replaceAt<Scan>(text, found, rule);
      reindexAfter<Scan>(index, text, row, found, rule);
      fence = found + replacementLength;
      // The line before the replacement held no occurrence, so the next first one can begin
      // no earlier than where an occurrence reaching into the replacement would.
      found = findFrom<Scan>(text, row, std::max(found - patternLength + 1, 0));
    }
  }
  Scan::copyOut(text, line);
}

}  // namespace

void substitutePhrasesBy(VectorBuild build, LineBuffer& line) {
#if defined(TESSEVAR_AVX512)
  if (build == VectorBuild::kAvx512) {
    substituteWith<WideScan>(line);
    return;
  }
#endif
  (void)build;
  substituteWith<NarrowScan>(line);
}

void substitutePhrases(LineBuffer& line) {
#if defined(TESSEVAR_AVX512)
  if (processorRuns(VectorBuild::kAvx512)) {
    substituteWith<WideScan>(line);
    return;
  }
#endif
  substituteWith<NarrowScan>(line);
}

}  // namespace tessevar
