#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "normalize/fast/dispatch.h"
#include "normalize/fast/kernels.h"
#include "normalize/fast/vector_tables.h"
#include "normalize/stages.h"
#include "normalize/substitution_table.h"

namespace tessevar::fast {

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
// `cells`: a few table lookups and no data-dependent branch, where comparing each row's bytes in
// turn would pay a branch misprediction at most of the places it looks at. No pattern holds a 0,
// which stands for the bytes past the end.
std::uint64_t rowsAt(const unsigned char* cells, int length, int k) {
  std::uint64_t rows = kRowsByPair.first[cells[k]] & kRowsByPair.second[cells[k + 1]];
  for (int i = 0; i < static_cast<int>(kLaterBytes); ++i) {
    const unsigned char b = k + 2 + i < length ? cells[k + 2 + i] : 0;
    rows &= kRowsByLaterByte.at[i][b];
  }
  return rows;
}

// The quick test a position at a time: the rows that the first three bytes from k allow, in
// cells with zeros after the line.
bool mayBeginRow(const unsigned char* cells, int k) {
  return (kRowsByPair.first[cells[k]] & kRowsByPair.second[cells[k + 1]] &
          kRowsByLaterByte.at[0][cells[k + 2]]) != 0;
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
// the loads of a register that look a byte ahead stay inside.
struct Text {
  alignas(kWidestVector) unsigned char cells[kRoom];
  int length;
};

// The quick test reads whole registers from the line's last bytes, one and two bytes on: zeros past
// the end. A clear of a fixed length is a few stores, where one to the end of the buffer would be a
// string instruction with a slow start.
void clearAfter(Text& text) {
  std::memset(text.cells + text.length, 0, kWidestVector + 8);
}

// Copies `count` bytes, 0 or more, in whole moves of kMove bytes: up to kMove - 1 bytes after
// them are written too, for the caller to write over or to leave past the end of the line. Where
// the compiler sees the two buffers apart it may make the loop one call of memcpy of the rounded
// length, which costs the same.
constexpr int kMove = 16;

void copyInMoves(unsigned char* to, const unsigned char* from, int count) {
  for (int at = 0; at < count; at += kMove) {
    std::memcpy(to + at, from + at, kMove);
  }
}

// Whole buffers are copied, a fixed number of moves, where a copy of as many as the line needs
// would pay for the mispredicted last turn of its loop; the cells past the end are cleared or
// never read.
void copyIn(Text& text, const LineBuffer& line) {
  text.length = line.length();
  std::memcpy(text.cells, line.data(), kMaxLineLength);
  clearAfter(text);
}

void copyOut(const Text& text, LineBuffer& line) {
  std::memcpy(line.data(), text.cells, kMaxLineLength);
  line.setLength(text.length);
}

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

// The places of `text` where a pattern may begin, by the quick test of `mark`.
struct Leads {
  std::uint64_t words[kPositionWords];
};

Leads leadsOf(MarkLeads mark, const Text& text) {
  Leads leads{};
  mark(text.cells, text.length, leads.words);
  return leads;
}

// Notes the first occurrence of the pattern of each row in `rows` that begins from `from` up
// to before `end`, in `text`, for rows that have none before `from`. One pass serves all rows;
// returns those of `rows` that were not found.
std::uint64_t indexBetween(RowIndex& index, const Text& text, const Leads& leads, int from, int end,
                           std::uint64_t rows) {
  end = std::min(end, text.length - 1);
  for (int at = from / 64 * 64; at < end && rows != 0; at += 64) {
    for (std::uint64_t bits = leads.words[at / 64] & before(at, end) & ~before(at, from); bits != 0;
         bits &= bits - 1) {
      const int k = at + __builtin_ctzll(bits);
      const std::uint64_t here = rowsAt(text.cells, text.length, k) & rows;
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

// The first occurrence of the pattern of `row` that begins at `from` or later, or -1.
int findFrom(const Text& text, const Leads& leads, std::size_t row, int from) {
  const int end = text.length - kPatternLengths[row] + 1;
  if (from >= end) {
    return -1;
  }
  for (int at = from / 64 * 64; at < end; at += 64) {
    for (std::uint64_t bits = leads.words[at / 64] & before(at, end) & ~before(at, from); bits != 0;
         bits &= bits - 1) {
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
void replaceAt(Text& text, int k, const SubstitutionRule& rule) {
  const int patternLength = static_cast<int>(rule.pattern.size());
  const int replacementLength = static_cast<int>(rule.replacement.size());
  if (patternLength != replacementLength) {
    std::memmove(text.cells + k + replacementLength, text.cells + k + patternLength,
                 static_cast<std::size_t>(text.length - k - patternLength));
  }
  std::memcpy(text.cells + k, rule.replacement.data(), rule.replacement.size());
  if (patternLength != replacementLength) {
    text.length = std::min(text.length - patternLength + replacementLength, kMaxLineLength);
    clearAfter(text);
  }
}

// The quick test's bits after the occurrence at k became the replacement of `rule` (replaceAt):
// the bits before it stay, those after it move with the bytes after it, and those of the
// positions whose three bytes the replacement or the cut at kMaxLineLength changed are worked
// out again a position at a time. Each bit still passes every place where a row stands, which is
// all that the bits promise, so the whole line need not be tested again.
void moveLeads(Leads& leads, const Text& text, int k, const SubstitutionRule& rule) {
  const int shift =
      static_cast<int>(rule.replacement.size()) - static_cast<int>(rule.pattern.size());
  const int kept = std::max(k - 2, 0);
  const int moved = k + static_cast<int>(rule.replacement.size());
  std::uint64_t* words = leads.words;
  const int low = kept / 64;
  const std::uint64_t stay = words[low] & before(low * 64, kept);
  // Every replacement differs from its pattern in length by less than a word.
  if (shift > 0) {
    for (int w = kPositionWords - 1; w > low; --w) {
      words[w] = words[w] << shift | words[w - 1] >> (64 - shift);
    }
    words[low] <<= shift;
  } else if (shift < 0) {
    for (int w = low; w + 1 < kPositionWords; ++w) {
      words[w] = words[w] >> -shift | words[w + 1] << (64 + shift);
    }
    words[kPositionWords - 1] >>= -shift;
  }
  words[low] = (words[low] & ~before(low * 64, kept)) | stay;
  const auto work = [words, &text](int p) {
    const std::uint64_t bit = std::uint64_t{1} << (p % 64);
    words[p / 64] = (words[p / 64] & ~bit) | (mayBeginRow(text.cells, p) ? bit : 0);
  };
  for (int p = kept; p < std::min(moved, text.length); ++p) {
    work(p);
  }
  for (int p = std::max(text.length - 2, moved); p < text.length; ++p) {
    work(p);
  }
  for (int w = text.length / 64; w < kPositionWords; ++w) {
    words[w] &= before(w * 64, text.length);
  }
}

// After the occurrence at k of `rule` became its replacement: the rows after `row` in the
// index. An occurrence that ends before k still stands and is still its row's first. One that
// begins after the old pattern moved with the text after it, unless the line was cut under
// it. New occurrences can only overlap the replacement; those that lay over the old pattern are
// gone, and their rows are looked for again from the replacement on.
void reindexAfter(RowIndex& index, const Text& text, const Leads& leads, std::size_t row, int k,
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
  if ((unfound & lost) != 0) {
    indexBetween(index, text, leads, windowEnd, text.length, unfound & lost);
  }
}

// The places where some row's pattern stands in a line as it came, in order, with the rows that
// stand at each; `count` is -1 when there are more than kMostPlaces.
constexpr int kMostPlaces = 16;

struct Places {
  int count = 0;
  std::uint8_t at[kMostPlaces + 64];
  std::uint64_t rows[kMostPlaces + 64];
};

void listPlaces(const Text& text, const Leads& leads, Places& list) {
  const int end = text.length - 1;
  for (int at = 0; at < end; at += 64) {
    // A place is written whether or not a row stands there, and kept only if one does: room
    // for a whole word of them past kMostPlaces spares a test for each.
    for (std::uint64_t bits = leads.words[at / 64] & before(at, end); bits != 0; bits &= bits - 1) {
      const int k = at + __builtin_ctzll(bits);
      const std::uint64_t here = rowsAt(text.cells, text.length, k);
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

// Where a new occurrence can stand once a row's replacement is in a line: for each row, the
// offsets from the replacement's first byte, from -(kLongestPattern - 1) on, at which some
// pattern would overlap the replacement and agree with it on every byte they share, with the rows
// of those patterns. An occurrence anywhere else near the replacement would contradict the
// replacement's own bytes.
constexpr int kReachBefore = static_cast<int>(kLongestPattern) - 1;
constexpr int kLongestReplacement = 7;
constexpr int kMostOpenings = kReachBefore + kLongestReplacement;

struct Openings {
  int count;
  std::int8_t offset[kMostOpenings];
  std::uint64_t rows[kMostOpenings];
};

// True when `pattern` at `offset` from the start of `replacement` shares at least one byte with it
// and agrees with it on all they share.
constexpr bool fitsOver(std::string_view pattern, std::string_view replacement, int offset) {
  bool shares = false;
  for (int i = 0; i < static_cast<int>(pattern.size()); ++i) {
    const int at = offset + i;
    if (at >= 0 && at < static_cast<int>(replacement.size())) {
      shares = true;
      if (pattern[static_cast<std::size_t>(i)] != replacement[static_cast<std::size_t>(at)]) {
        return false;
      }
    }
  }
  return shares;
}

constexpr std::array<Openings, kSubstitutionRows> makeOpenings() {
  std::array<Openings, kSubstitutionRows> openings{};
  for (std::size_t row = 0; row < kSubstitutionRows; ++row) {
    const std::string_view replacement = kSubstitutionTable[row].replacement;
    Openings& open = openings[row];
    for (int offset = -kReachBefore; offset < static_cast<int>(replacement.size()); ++offset) {
      std::uint64_t rows = 0;
      for (std::size_t other = 0; other < kSubstitutionRows; ++other) {
        if (fitsOver(kSubstitutionTable[other].pattern, replacement, offset)) {
          rows |= std::uint64_t{1} << other;
        }
      }
      if (rows != 0) {
        open.offset[open.count] = static_cast<std::int8_t>(offset);
        open.rows[open.count] = rows;
        ++open.count;
      }
    }
  }
  return openings;
}

constexpr std::array<Openings, kSubstitutionRows> kOpenings = makeOpenings();

// The openings against the rows by another road: a pattern that begins within the replacement
// agrees with the replacement's tail from there, as far as both go; one that begins before it
// reaches into it, and its own tail from the replacement's first byte on agrees with the
// replacement's head.
constexpr bool openingsAreTheRows() {
  for (std::size_t row = 0; row < kSubstitutionRows; ++row) {
    const std::string_view replacement = kSubstitutionTable[row].replacement;
    const Openings& open = kOpenings[row];
    for (int offset = -kReachBefore; offset < static_cast<int>(replacement.size()); ++offset) {
      std::uint64_t listed = 0;
      for (int i = 0; i < open.count; ++i) {
        listed |= open.offset[i] == offset ? open.rows[i] : 0;
      }
      for (std::size_t other = 0; other < kSubstitutionRows; ++other) {
        const std::string_view pattern = kSubstitutionTable[other].pattern;
        std::string_view over = pattern;
        std::string_view under = replacement;
        if (offset >= 0) {
          under = replacement.substr(static_cast<std::size_t>(offset));
        } else if (static_cast<std::size_t>(-offset) < pattern.size()) {
          over = pattern.substr(static_cast<std::size_t>(-offset));
        } else {
          over = {};
        }
        const std::size_t shared = std::min(over.size(), under.size());
        const bool agrees = shared > 0 && over.substr(0, shared) == under.substr(0, shared);
        if (agrees != ((listed >> other & 1) != 0)) {
          return false;
        }
      }
    }
  }
  return true;
}

static_assert(openingsAreTheRows(),
              "the openings are where a pattern can stand over a replacement");

// Each replacement in a whole word of eight bytes, zeros after it, for a store of a fixed size.
constexpr std::array<std::array<unsigned char, 8>, kSubstitutionRows> makeReplacementWords() {
  std::array<std::array<unsigned char, 8>, kSubstitutionRows> words{};
  for (std::size_t row = 0; row < kSubstitutionRows; ++row) {
    const std::string_view replacement = kSubstitutionTable[row].replacement;
    for (std::size_t i = 0; i < replacement.size(); ++i) {
      words[row][i] = static_cast<unsigned char>(replacement[i]);
    }
  }
  return words;
}

constexpr std::array<std::array<unsigned char, 8>, kSubstitutionRows> kReplacementWords =
    makeReplacementWords();

constexpr bool replacementWordsAreTheRows() {
  for (std::size_t row = 0; row < kSubstitutionRows; ++row) {
    const std::string_view replacement = kSubstitutionTable[row].replacement;
    if (replacement.size() > kReplacementWords[row].size()) {
      return false;
    }
    for (std::size_t i = 0; i < kReplacementWords[row].size(); ++i) {
      const unsigned char expected =
          i < replacement.size() ? static_cast<unsigned char>(replacement[i]) : 0;
      if (kReplacementWords[row][i] != expected) {
        return false;
      }
    }
  }
  return true;
}

static_assert(replacementWordsAreTheRows(), "each word holds its row's replacement");

// copyInMoves into the cells of a line from `at` on, which end at kMaxLineLength: where the
// moves would pass that end, the bytes are copied as they are.
void copyIntoLine(unsigned char* cells, int at, const unsigned char* from, int count) {
  if (at + (count + kMove - 1) / kMove * kMove <= kMaxLineLength) {
    copyInMoves(cells + at, from, count);
  } else {
    std::memcpy(cells + at, from, static_cast<std::size_t>(count));
  }
}

// How far a pattern standing over a row's replacement can reach outside it: past its end, and
// before its start, from the openings of the row.
struct Reach {
  int after = 0;
  int before = 0;
};

constexpr std::array<Reach, kSubstitutionRows> makeReaches() {
  std::array<Reach, kSubstitutionRows> reaches{};
  for (std::size_t row = 0; row < kSubstitutionRows; ++row) {
    const int size = static_cast<int>(kSubstitutionTable[row].replacement.size());
    const Openings& open = kOpenings[row];
    for (int i = 0; i < open.count; ++i) {
      reaches[row].before = std::max(reaches[row].before, -static_cast<int>(open.offset[i]));
      for (std::size_t other = 0; other < kSubstitutionRows; ++other) {
        if ((open.rows[i] >> other & 1) != 0) {
          const int end =
              open.offset[i] + static_cast<int>(kSubstitutionTable[other].pattern.size());
          reaches[row].after = std::max(reaches[row].after, end - size);
        }
      }
    }
  }
  return reaches;
}

constexpr std::array<Reach, kSubstitutionRows> kReaches = makeReaches();

// The whole table in one pass, for a line whose patterns stand apart: one pattern at each place
// (a row and its repeats), and between two places at least as many bytes as a pattern over the
// first one's replacement can reach past its end, and one over the second's before its start;
// at least one between two places of one pattern, as the table takes a pattern's next place
// only where it begins past the first byte after the replacement. No pattern can then reach over
// two places, or over a replacement and another place, in the line as it is at any point of the
// table's work, so each replacement leaves the others as they were, and the first row of each
// pattern replaces every one of its places in turn, unless a replacement and the bytes around it
// make a new occurrence of some row; that is looked for afterwards around every replacement.
// The result goes straight into `line`; where this cannot tell the result, it returns false with
// the cells of `line` of no use and its length as it was: places too close, several patterns at
// one place, a new occurrence, or a line that could outgrow kMaxLineLength on the way.
bool replaceApart(const Places& list, const Text& in, LineBuffer& line) {
  const unsigned char* cells = in.cells;
  const int length = in.length;
  int growth = 0;
  int read = 0;
  std::size_t before = 0;
  for (int j = 0; j < list.count; ++j) {
    const auto row = static_cast<std::size_t>(__builtin_ctzll(list.rows[j]));
    if ((list.rows[j] & ~kSamePattern[row]) != 0) {
      return false;
    }
    if (j > 0) {
      const int apart = std::max({kReaches[before].after, kReaches[row].before,
                                  (kSamePattern[before] >> row & 1) != 0 ? 1 : 0});
      if (list.at[j] < read + apart) {
        return false;
      }
    }
    before = row;
    const int patternLength = static_cast<int>(kSubstitutionTable[row].pattern.size());
    growth +=
        std::max(static_cast<int>(kSubstitutionTable[row].replacement.size()) - patternLength, 0);
    read = list.at[j] + patternLength;
  }
  if (length + growth > kMaxLineLength) {
    return false;
  }
  // The copies write whole moves and words past what they copy, inside the line's cells; the next
  // copy writes over that, and what lies past the end of the result is no part of the line.
  static_assert(kMaxLineLength + kMove <= kRoom, "room to read a whole move past the line");
  unsigned char* out = line.data();
  int replaced[kMostPlaces];
  int write = 0;
  read = 0;
  for (int j = 0; j < list.count; ++j) {
    const auto row = static_cast<std::size_t>(__builtin_ctzll(list.rows[j]));
    const int k = list.at[j];
    copyIntoLine(out, write, cells + read, k - read);
    write += k - read;
    replaced[j] = write;
    const int size = static_cast<int>(kSubstitutionTable[row].replacement.size());
    if (write + static_cast<int>(kReplacementWords[row].size()) <= kMaxLineLength) {
      std::memcpy(out + write, kReplacementWords[row].data(), kReplacementWords[row].size());
    } else {
      std::memcpy(out + write, kReplacementWords[row].data(), static_cast<std::size_t>(size));
    }
    write += size;
    read = k + static_cast<int>(kSubstitutionTable[row].pattern.size());
  }
  copyIntoLine(out, write, cells + read, length - read);
  const int outLength = write + length - read;
  // A new occurrence would overlap a replacement: one in the bytes between two, which the line
  // held as they are, would have been a place of its own. Only the openings of each replacement
  // can hold one. The pair of bytes at an opening rules out its rows nearly always (at all but
  // one opening in 75 on the bench's corpus), so the rest of each pattern is read only where it
  // does not.
  std::uint64_t made = 0;
  for (int j = 0; j < list.count; ++j) {
    const Openings& open = kOpenings[static_cast<std::size_t>(__builtin_ctzll(list.rows[j]))];
    for (int i = 0; i < open.count; ++i) {
      const int k = replaced[j] + open.offset[i];
      if (k >= 0 && k + 1 < outLength) {
        const std::uint64_t rows =
            kRowsByPair.first[out[k]] & kRowsByPair.second[out[k + 1]] & open.rows[i];
        if (rows != 0) {
          made |= rowsAt(out, outLength, k) & rows;
        }
      }
    }
  }
  if (made != 0) {
    return false;
  }
  line.setLength(outLength);
  return true;
}

// applySubstitutions without searching the whole line for every row. Most rows find nothing in
// a line, so one pass over the line first lists where the patterns stand, and a line where
// none does is left as it is. Where they stand apart, one more pass makes the whole line.
// Otherwise the rows are applied in order, passing over those that stand nowhere, and each
// replacement brings the notes of the rows after it up to date by looking only around itself.
void substituteWith(MarkLeads mark, LineBuffer& line) {
  Text text;
  copyIn(text, line);
  Places list;
  Leads leads = leadsOf(mark, text);
  listPlaces(text, leads, list);
  if (list.count == 0) {
    return;
  }
  RowIndex index;
  if (list.count > 0) {
    if (replaceApart(list, text, line)) {
      return;
    }
    for (int j = 0; j < list.count; ++j) {
      noteFirst(index, list.rows[j] & ~index.present, list.at[j]);
    }
  } else {
    indexBetween(index, text, leads, 0, text.length, kAllRows);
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
      replaceAt(text, found, rule);
      moveLeads(leads, text, found, rule);
      reindexAfter(index, text, leads, row, found, rule);
      fence = found + replacementLength;
      // The line before the replacement held no occurrence, so the next first one can begin
      // no earlier than where an occurrence reaching into the replacement would.
      found = findFrom(text, leads, row, std::max(found - patternLength + 1, 0));
    }
  }
  copyOut(text, line);
}

}  // namespace

// The quick test a byte at a time, for the plain width: the rows that the first three bytes
// allow, three lookups where the registers' test by halves of bytes would take twelve.
void markPatternLeadsPlain(const unsigned char* cells, int length, std::uint64_t* words) {
  for (int k = 0; k < length; ++k) {
    words[k / 64] |= std::uint64_t{mayBeginRow(cells, k)} << (k % 64);
  }
}

void substitutePhrasesWith(MarkLeads mark, LineBuffer& line) {
  substituteWith(mark, line);
}

}  // namespace tessevar::fast
