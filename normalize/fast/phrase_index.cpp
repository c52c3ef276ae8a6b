#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "normalize/fast/dispatch.h"
#include "normalize/fast/kernels.h"
#include "normalize/stages.h"
#include "normalize/substitution_table.h"

namespace tessevar::fast {

namespace {

static_assert(kSubstitutionRows <= 64, "one bit a row");

constexpr std::uint64_t rowBit(std::size_t row) {
  return std::uint64_t{1} << row;
}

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
    rows.first[static_cast<unsigned char>(pattern[0])] |= rowBit(row);
    rows.second[static_cast<unsigned char>(pattern[1])] |= rowBit(row);
  }
  return rows;
}

constexpr RowsByPair kRowsByPair = makeRowsByPair();

static_assert(kRowsByPair.first[0] == 0 && kRowsByPair.second[0] == 0, "no pattern holds a 0");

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
          rows.at[i][b] |= rowBit(row);
        }
      }
    }
  }
  return rows;
}

constexpr RowsByLaterByte kRowsByLaterByte = makeRowsByLaterByte();

// The rows whose pattern stands whole at k in `cells`, which hold zeros after the line for at
// least kZerosAfterLine bytes: no pattern holds a 0, so none reads on past the end. A few table
// lookups and no data-dependent branch, where comparing each row's bytes in turn would pay a
// branch misprediction at most of the places it looks at.
static_assert(kLongestPattern <= kZerosAfterLine, "every pattern is read within the zeros");

std::uint64_t rowsAt(const unsigned char* cells, int k) {
  std::uint64_t rows = kRowsByPair.first[cells[k]] & kRowsByPair.second[cells[k + 1]];
  for (std::size_t i = 0; i < kLaterBytes; ++i) {
    rows &= kRowsByLaterByte.at[i][cells[static_cast<std::size_t>(k) + 2 + i]];
  }
  return rows;
}

// The quick test a position at a time: the rows that the first three bytes from k allow, in
// cells with zeros after the line.
bool mayBeginRow(const unsigned char* cells, int k) {
  return (kRowsByPair.first[cells[k]] & kRowsByPair.second[cells[k + 1]] &
          kRowsByLaterByte.at[0][cells[k + 2]]) != 0;
}

// The line while the table works on it, followed by at least kZerosAfterLine zeros.
struct Text {
  alignas(kWidestVector) unsigned char cells[kRoom];
  int length;
};

// The places of a line where the quick test passes, one bit a position.
struct Leads {
  std::uint64_t words[kPositionWords];
};

// The places where some row's pattern stands in a line, in order, with the rows that stand at
// each. A line has fewer places than positions, so the list never runs out of room.
struct Places {
  int count = 0;
  std::uint8_t at[kMaxLineLength];
  std::uint64_t rows[kMaxLineLength];
};

// The quick test passes no place at the line's last byte or after it (zerosPassNoPlace), where
// the bytes are zeros, so every bit set is a position a pattern of two bytes or more can begin.
void listPlaces(const Text& text, const Leads& leads, Places& list) {
  list.count = 0;
  for (int w = 0; w < kPositionWords; ++w) {
    // A place is written whether or not a row stands there, and kept only if one does, which
    // spares a branch for each.
    for (std::uint64_t bits = leads.words[w]; bits != 0; bits &= bits - 1) {
      const int k = w * 64 + __builtin_ctzll(bits);
      const std::uint64_t here = rowsAt(text.cells, k);
      list.at[list.count] = static_cast<std::uint8_t>(k);
      list.rows[list.count] = here;
      list.count += here != 0 ? 1 : 0;
    }
  }
}

// For each row, the rows with the same pattern: itself and its repeats.
constexpr std::array<std::uint64_t, kSubstitutionRows> makeSamePattern() {
  std::array<std::uint64_t, kSubstitutionRows> same{};
  for (std::size_t row = 0; row < kSubstitutionRows; ++row) {
    for (std::size_t other = 0; other < kSubstitutionRows; ++other) {
      if (kSubstitutionTable[row].pattern == kSubstitutionTable[other].pattern) {
        same[row] |= rowBit(other);
      }
    }
  }
  return same;
}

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
          rows |= rowBit(other);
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

// What the one pass needs to know of each row, in one place.
struct RowFacts {
  std::uint64_t same;            // the rows with the same pattern
  unsigned char replacement[8];  // the replacement, zeros after it, for a store of one size
  std::int8_t patternLength;
  std::int8_t replacementLength;
};

constexpr std::array<RowFacts, kSubstitutionRows> makeRowFacts() {
  const std::array<std::uint64_t, kSubstitutionRows> same = makeSamePattern();
  std::array<RowFacts, kSubstitutionRows> facts{};
  for (std::size_t row = 0; row < kSubstitutionRows; ++row) {
    const SubstitutionRule& rule = kSubstitutionTable[row];
    RowFacts& fact = facts[row];
    fact.same = same[row];
    for (std::size_t i = 0; i < rule.replacement.size(); ++i) {
      fact.replacement[i] = static_cast<unsigned char>(rule.replacement[i]);
    }
    fact.patternLength = static_cast<std::int8_t>(rule.pattern.size());
    fact.replacementLength = static_cast<std::int8_t>(rule.replacement.size());
  }
  return facts;
}

constexpr std::array<RowFacts, kSubstitutionRows> kRowFacts = makeRowFacts();

// Where a new occurrence over a row's replacement may stand, from the openings: for each byte,
// the rows for which a pattern over the replacement can have that byte right before it, and
// those for which one can have it right after it, with the rows that have a pattern within
// their replacement. Only the rows from the row itself on count: a row before it has finished
// when it runs, and no longer looks at the line. One lookup by the byte then answers for every
// row at once.
struct Doubts {
  std::uint64_t before[256];
  std::uint64_t after[256];
  std::uint64_t inside;
};

constexpr Doubts makeDoubts() {
  Doubts doubts{};
  for (std::size_t row = 0; row < kSubstitutionRows; ++row) {
    const int size = static_cast<int>(kSubstitutionTable[row].replacement.size());
    const Openings& open = kOpenings[row];
    for (int i = 0; i < open.count; ++i) {
      const int offset = open.offset[i];
      for (std::size_t other = row; other < kSubstitutionRows; ++other) {
        if ((open.rows[i] >> other & 1) == 0) {
          continue;
        }
        const std::string_view pattern = kSubstitutionTable[other].pattern;
        const int end = offset + static_cast<int>(pattern.size());
        if (offset < 0) {
          doubts
              .before[static_cast<unsigned char>(pattern[static_cast<std::size_t>(-offset - 1)])] |=
              rowBit(row);
        }
        if (end > size) {
          doubts.after[static_cast<unsigned char>(
              pattern[static_cast<std::size_t>(size - offset)])] |= rowBit(row);
        }
        if (offset >= 0 && end <= size) {
          doubts.inside |= rowBit(row);
        }
      }
    }
  }
  return doubts;
}

constexpr Doubts kDoubts = makeDoubts();

static_assert(kDoubts.before[0] == 0 && kDoubts.after[0] == 0,
              "the zeros after a line raise no doubt");

constexpr bool rowFactsAreTheRows() {
  for (std::size_t row = 0; row < kSubstitutionRows; ++row) {
    const SubstitutionRule& rule = kSubstitutionTable[row];
    const RowFacts& fact = kRowFacts[row];
    if (rule.replacement.size() > sizeof fact.replacement ||
        fact.patternLength != static_cast<int>(rule.pattern.size()) ||
        fact.replacementLength != static_cast<int>(rule.replacement.size())) {
      return false;
    }
    for (std::size_t i = 0; i < sizeof fact.replacement; ++i) {
      const unsigned char expected =
          i < rule.replacement.size() ? static_cast<unsigned char>(rule.replacement[i]) : 0;
      if (fact.replacement[i] != expected) {
        return false;
      }
    }
  }
  return true;
}

static_assert(rowFactsAreTheRows(), "each row's facts hold its pattern and replacement");

// A run of `count` bytes, 0 or more, copied in whole moves: up to kRunMove - 1 bytes after it are
// copied too, from work buffers that have room for them, and written over by what comes next or
// left past the end of the result. Most runs between places fit one move of fixed size, which
// the compiler makes a few vector moves where a copy of the exact length would be a call.
constexpr int kRunMove = 64;

void copyRun(unsigned char* to, const unsigned char* from, int count) {
  std::memcpy(to, from, kRunMove);
  for (int at = kRunMove; at < count; at += kRunMove) {
    std::memcpy(to + at, from + at, kRunMove);
  }
}

static_assert(kMaxLineLength + kRunMove <= kRoom, "room for a whole move past the line");

// copyRun into the cells of a line from `at` on, which end at kMaxLineLength: where the moves
// would pass that end, the bytes are copied as they are.
void copyIntoLine(unsigned char* cells, int at, const unsigned char* from, int count) {
  const int moved = std::max((count + kRunMove - 1) / kRunMove, 1) * kRunMove;
  if (at + moved <= kMaxLineLength) {
    copyRun(cells + at, from, count);
  } else {
    std::memcpy(cells + at, from, static_cast<std::size_t>(count));
  }
}

// The rows of the place `j` of `list`: a row and its repeats.
std::size_t rowOf(const Places& list, int j) {
  return static_cast<std::size_t>(__builtin_ctzll(list.rows[j]));
}

// True when the replacement of the place `j` of `list`, in the line `in`, makes a new occurrence
// of a row that still runs, in the line as it is when the replacement goes in: each place before
// it whose row comes earlier or is its own is replaced by then, and each place after it whose
// row comes earlier.
bool makesOccurrence(const Places& list, const Text& in, int j) {
  const std::size_t row = rowOf(list, j);
  const RowFacts& fact = kRowFacts[row];
  const int k = list.at[j];
  const int end = k + fact.patternLength;
  const auto replaced = [&list, row, j](int i) {
    const std::size_t other = rowOf(list, i);
    return other < row || (other == row && i < j);
  };
  // The line around the replacement, as far as a pattern over it can reach, with zeros past
  // either end of the line and after it for rowsAt.
  constexpr int kAround = kReachBefore;
  unsigned char window[2 * kAround + kLongestReplacement + kZerosAfterLine] = {};
  const auto placeBytes = [&list, &in, &replaced](int i, int& count) {
    const RowFacts& place = kRowFacts[rowOf(list, i)];
    count = replaced(i) ? place.replacementLength : place.patternLength;
    return replaced(i) ? place.replacement : in.cells + list.at[i];
  };
  int fill = kAround;
  int read = k;
  for (int i = j - 1; fill > 0 && read > 0;) {
    if (i >= 0 && list.at[i] + kRowFacts[rowOf(list, i)].patternLength == read) {
      int count = 0;
      const unsigned char* bytes = placeBytes(i, count);
      while (count > 0 && fill > 0) {
        window[--fill] = bytes[--count];
      }
      read = list.at[i];
      --i;
    } else {
      window[--fill] = in.cells[--read];
    }
  }
  std::memcpy(window + kAround, fact.replacement, static_cast<std::size_t>(fact.replacementLength));
  int put = kAround + fact.replacementLength;
  const int stop = put + kAround;
  read = end;
  for (int i = j + 1; put < stop && read < in.length;) {
    if (i < list.count && list.at[i] == read) {
      int count = 0;
      const unsigned char* bytes = placeBytes(i, count);
      for (int t = 0; t < count && put < stop; ++t) {
        window[put++] = bytes[t];
      }
      read += kRowFacts[rowOf(list, i)].patternLength;
      ++i;
    } else {
      window[put++] = in.cells[read++];
    }
  }
  const Openings& open = kOpenings[row];
  const std::uint64_t running = ~(rowBit(row) - 1);
  for (int i = 0; i < open.count; ++i) {
    if ((rowsAt(window, kAround + open.offset[i]) & open.rows[i] & running) != 0) {
      return true;
    }
  }
  return false;
}

// The whole table in one pass, for a line whose places do not overlap once those that cannot
// last are passed over: one pattern at each place (a row and its repeats), and at least one byte
// between two places of one pattern, as the table takes a pattern's next place only where it
// begins past the first byte after the replacement. Each replacement then leaves the other places
// as they were, and the first row of each pattern replaces every one of its places in turn,
// unless a replacement and the bytes around it, as they are at that point of the table's work,
// make a new occurrence of a row that still runs (makesOccurrence).
//
// A place cannot last where a row that comes before all of its own replaces a pattern that shares
// bytes with it: at the same place (a longer form before the forms it begins with), or at a place
// that overlaps it from the left. By the time its rows run, those bytes are the replacement's,
// and a pattern of theirs that a replacement makes anew is again makesOccurrence's to find.
//
// The result goes into `line`, which it makes as it looks at the places, and `list` keeps the
// places that last. Where this cannot tell the result, it returns false with the cells of `line`
// and `list` of no use and the line's length as it was: places that overlap where the later one's
// row comes first, places that touch their own pattern, a new occurrence, or a line that could
// outgrow kMaxLineLength on the way.
bool replaceAtOnce(Places& list, const Text& in, LineBuffer& line) {
  const unsigned char* cells = in.cells;
  const int length = in.length;
  // The moves write past what they copy, inside the line's cells; what comes next writes over
  // that, and what lies past the end of the result is no part of the line.
  unsigned char* out = line.data();
  int write = 0;
  int growth = 0;
  int read = 0;
  // A new occurrence over a replacement stands within it or takes in the byte right before or
  // right after it, as the line holds that byte when the replacement goes in: only where one of
  // those could belong to a pattern over the replacement is the line around it looked at. That
  // byte is the line's own unless a place that touches this one is replaced first, which is
  // rare: the line's bytes are looked at for every place, and the replacement's besides where
  // places touch.
  bool doubt[kMaxLineLength];
  std::uint64_t doubted = 0;
  int kept = 0;
  std::size_t previousRow = 0;
  for (int j = 0; j < list.count; ++j) {
    const std::size_t row = rowOf(list, j);
    const RowFacts& fact = kRowFacts[row];
    const int k = list.at[j];
    if (k < read) {
      // It overlaps the last place kept, and passes if that place's row comes first.
      if (row > previousRow) {
        continue;
      }
      return false;
    }
    // The rows of other patterns at this place come after this one and find their pattern gone.
    const std::uint64_t rows = list.rows[j] & fact.same;
    growth += std::max(fact.replacementLength - fact.patternLength, 0);
    if (length + growth > kMaxLineLength) {
      return false;
    }
    const int end = k + fact.patternLength;
    std::uint64_t doubts =
        (kDoubts.inside | kDoubts.before[k > 0 ? cells[k - 1] : 0] | kDoubts.after[cells[end]]) &
        rowBit(row);
    if (kept > 0 && k == read) {
      const RowFacts& previous = kRowFacts[previousRow];
      if ((previous.same & rows) != 0) {
        return false;
      }
      if (previousRow < row) {
        doubts |=
            kDoubts.before[previous.replacement[previous.replacementLength - 1]] & rowBit(row);
      } else {
        const bool after = (kDoubts.after[fact.replacement[0]] >> previousRow & 1) != 0;
        doubt[kept - 1] = doubt[kept - 1] || after;
        doubted |= after ? 1 : 0;
      }
    }
    doubt[kept] = doubts != 0;
    doubted |= doubts;
    list.at[kept] = static_cast<std::uint8_t>(k);
    list.rows[kept] = rows;
    ++kept;
    previousRow = row;
    copyIntoLine(out, write, cells + read, k - read);
    write += k - read;
    if (write + static_cast<int>(sizeof fact.replacement) <= kMaxLineLength) {
      std::memcpy(out + write, fact.replacement, sizeof fact.replacement);
    } else {
      std::memcpy(out + write, fact.replacement, static_cast<std::size_t>(fact.replacementLength));
    }
    write += fact.replacementLength;
    read = end;
  }
  list.count = kept;
  if (doubted != 0) {
    for (int j = 0; j < kept; ++j) {
      if (doubt[j] && makesOccurrence(list, in, j)) {
        return false;
      }
    }
  }
  copyIntoLine(out, write, cells + read, length - read);
  line.setLength(write + length - read);
  return true;
}

// deleteAt and insertAt of the occurrence of `row` at k: the line keeps its first
// kMaxLineLength bytes, the replacement before the old tail, and zeros after it.
void replaceAt(Text& text, int k, std::size_t row) {
  const RowFacts& fact = kRowFacts[row];
  const int shift = fact.replacementLength - fact.patternLength;
  if (shift != 0) {
    std::memmove(text.cells + k + fact.replacementLength, text.cells + k + fact.patternLength,
                 static_cast<std::size_t>(text.length - k - fact.patternLength));
  }
  std::memcpy(text.cells + k, fact.replacement, static_cast<std::size_t>(fact.replacementLength));
  text.length = std::min(text.length + shift, kMaxLineLength);
  std::memset(text.cells + text.length, 0, kZerosAfterLine);
}

// The places of `text` once the occurrence of `row` at k in the line of `from` became the
// replacement (replaceAt): those that end before k stay; those after the old pattern move with
// the text after it, and are looked at again where the cut at kMaxLineLength may have reached
// them; those that can overlap the replacement are looked for anew. Returns every row that
// stands somewhere.
std::uint64_t placesAfter(const Places& from, Places& to, const Text& text, int k,
                          std::size_t row) {
  const RowFacts& fact = kRowFacts[row];
  const int shift = fact.replacementLength - fact.patternLength;
  const int windowStart = std::max(k - (static_cast<int>(kLongestPattern) - 1), 0);
  const int windowEnd = std::min(k + static_cast<int>(fact.replacementLength), text.length - 1);
  std::uint64_t present = 0;
  to.count = 0;
  const auto add = [&to, &present](int at, std::uint64_t rows) {
    to.at[to.count] = static_cast<std::uint8_t>(at);
    to.rows[to.count] = rows;
    to.count += rows != 0 ? 1 : 0;
    present |= rows;
  };
  int j = 0;
  for (; j < from.count && from.at[j] < windowStart; ++j) {
    add(from.at[j], from.rows[j]);
  }
  while (j < from.count && from.at[j] < k + fact.patternLength) {
    ++j;
  }
  for (int at = windowStart; at < windowEnd; ++at) {
    add(at, rowsAt(text.cells, at));
  }
  for (; j < from.count; ++j) {
    const int at = from.at[j] + shift;
    if (at + static_cast<int>(kLongestPattern) <= text.length) {
      add(at, from.rows[j]);
    } else if (at < text.length - 1) {
      add(at, rowsAt(text.cells, at));
    }
  }
  return present;
}

// The rows in order on a line whose places are listed, each row working on the result of the
// rows before it: its first occurrence is replaced for as long as it lies beyond the fence, and
// each replacement brings the list up to date by looking only around itself.
void replaceInTurn(Text& text, Places& places) {
  Places spare;
  Places* list = &places;
  Places* next = &spare;
  std::uint64_t present = 0;
  for (int j = 0; j < list->count; ++j) {
    present |= list->rows[j];
  }
  for (std::uint64_t done = 0; (present & ~done) != 0;) {
    const auto row = static_cast<std::size_t>(__builtin_ctzll(present & ~done));
    done = (std::uint64_t{2} << row) - 1;
    // Positions from 0: the fence is the first position after the last replacement, and an
    // occurrence must begin beyond it.
    int fence = -1;
    for (;;) {
      int j = 0;
      while (j < list->count && (list->rows[j] & rowBit(row)) == 0) {
        ++j;
      }
      if (j == list->count || list->at[j] <= fence) {
        break;
      }
      const int k = list->at[j];
      replaceAt(text, k, row);
      present = placesAfter(*list, *next, text, k, row);
      std::swap(list, next);
      fence = k + kRowFacts[row].replacementLength;
    }
  }
}

// applySubstitutions without searching the whole line for every row. One pass over the line
// first lists where the patterns stand, and a line where none does is left as it is, not even
// copied. Where no two places that last overlap, one more pass makes the whole line nearly
// always. Otherwise the rows are applied in order, passing over those that stand nowhere.
void substituteWith(MarkLeads mark, LineBuffer& line) {
  Text text;
  text.length = line.length();
  Leads leads{};
  if (!mark(line.data(), text.length, text.cells, leads.words)) {
    return;
  }
  Places list;
  listPlaces(text, leads, list);
  if (list.count == 0 || replaceAtOnce(list, text, line)) {
    return;
  }
  // The one pass has kept only the places that last, and perhaps not all of those.
  listPlaces(text, leads, list);
  replaceInTurn(text, list);
  std::memcpy(line.data(), text.cells, kMaxLineLength);
  line.setLength(text.length);
}

}  // namespace

// The quick test a byte at a time, for the plain width: the rows that the first three bytes
// allow, three lookups where the registers' test by halves of bytes would take twelve.
bool markPatternLeadsPlain(const unsigned char* line, int length, unsigned char* cells,
                           std::uint64_t* words) {
  std::memcpy(cells, line, kMaxLineLength);
  std::memset(cells + length, 0, kZerosAfterLine);
  for (int k = 0; k < length; ++k) {
    words[k / 64] |= std::uint64_t{mayBeginRow(cells, k)} << (k % 64);
  }
  std::uint64_t any = 0;
  for (int w = 0; w < kPositionWords; ++w) {
    any |= words[w];
  }
  return any != 0;
}

void substitutePhrasesWith(MarkLeads mark, LineBuffer& line) {
  substituteWith(mark, line);
}

}  // namespace tessevar::fast
