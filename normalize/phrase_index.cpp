#include <algorithm>
#include <array>
#include <cstdint>

#include "normalize/fused_stages.h"
#include "normalize/stages.h"
#include "normalize/substitution_table.h"

namespace tessevar {

namespace {

static_assert(kSubstitutionRows <= 64, "one bit a row");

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

// Where each row's pattern first stands in the line as it is: its position from 0, for the
// rows whose bit is set in `present`.
struct RowIndex {
  std::uint64_t present = 0;
  std::array<std::uint8_t, kSubstitutionRows> first{};
};

bool patternAt(const unsigned char* cells, int n, int k, std::string_view pattern) {
  const int length = static_cast<int>(pattern.size());
  if (k + length > n) {
    return false;
  }
  for (int i = 2; i < length; ++i) {
    if (cells[k + i] != static_cast<unsigned char>(pattern[static_cast<std::size_t>(i)])) {
      return false;
    }
  }
  return true;
}

// Finds the first occurrence from position `from` on of the pattern of every row in `rows`,
// which must not be present in the index yet. One pass serves all rows: at each position only
// the rows whose first two characters stand there are compared further, and those are few.
void indexFrom(RowIndex& index, const LineBuffer& line, int from, std::uint64_t rows) {
  const unsigned char* cells = line.data();
  const int n = line.length();
  std::uint64_t missing = rows;
  for (int k = from; k + 1 < n && missing != 0; ++k) {
    std::uint64_t here = kRowsByPair.first[cells[k]] & kRowsByPair.second[cells[k + 1]] & missing;
    for (; here != 0; here &= here - 1) {
      const auto row = static_cast<std::size_t>(__builtin_ctzll(here));
      if (patternAt(cells, n, k, kSubstitutionTable[row].pattern)) {
        index.first[row] = static_cast<std::uint8_t>(k);
        missing &= ~(std::uint64_t{1} << row);
      }
    }
  }
  index.present |= rows & ~missing;
}

constexpr std::uint64_t kAllRows = (std::uint64_t{1} << kSubstitutionRows) - 1;

// The position (from 1) of the first occurrence of `pattern` that begins at `from` (from 0)
// or later, or 0 when there is none. Patterns are short and their first pair is rare in a
// line, so the pair is looked for first and the rest compared only where it stands.
int findFrom(const LineBuffer& line, std::string_view pattern, int from) {
  const unsigned char* cells = line.data();
  const auto* wanted = reinterpret_cast<const unsigned char*>(pattern.data());
  const int length = static_cast<int>(pattern.size());
  const int last = line.length() - length;
  for (int k = from; k <= last; ++k) {
    if (cells[k] == wanted[0] && cells[k + 1] == wanted[1]) {
      int same = 2;
      while (same < length && cells[k + same] == wanted[same]) {
        ++same;
      }
      if (same == length) {
        return k + 1;
      }
    }
  }
  return 0;
}

}  // namespace

// applySubstitutions without searching the whole line for every row. Most rows find nothing in
// a line, so one pass over the line first notes where each row's pattern first stands, and a
// row that stands nowhere is passed over. When a row changes the line, the notes of the rows
// after it that lie before the change still hold; the others are made again from the change on.
void substitutePhrases(LineBuffer& line) {
  RowIndex index;
  indexFrom(index, line, 0, kAllRows);
  for (std::size_t row = 0; row < kSubstitutionTable.size(); ++row) {
    if ((index.present >> row & 1) == 0) {
      continue;
    }
    const SubstitutionRule& rule = kSubstitutionTable[row];
    const int patternLength = static_cast<int>(rule.pattern.size());
    const int replacementLength = static_cast<int>(rule.replacement.size());
    // Every change the row makes lies at or after its first occurrence.
    const int unchangedBefore = index.first[row];
    int found = unchangedBefore + 1;
    int fence = 0;
    while (found > fence) {
      line.deleteAt(found, patternLength);
      line.insertAt(rule.replacement, found);
      fence = found + replacementLength;
      // The line before the replacement held no occurrence, so the next first one can begin
      // no earlier than where an occurrence reaching into the replacement would.
      found = findFrom(line, rule.pattern, std::max(found - patternLength, 0));
    }
    // The later rows' occurrences that end before the change still stand and are still their
    // first; the other rows are looked for again from where an occurrence could reach into it.
    std::uint64_t stale = kAllRows & ~((std::uint64_t{2} << row) - 1);
    for (std::uint64_t rows = stale & index.present; rows != 0; rows &= rows - 1) {
      const auto later = static_cast<std::size_t>(__builtin_ctzll(rows));
      if (index.first[later] + static_cast<int>(kSubstitutionTable[later].pattern.size()) <=
          unchangedBefore) {
        stale &= ~(std::uint64_t{1} << later);
      }
    }
    index.present &= ~stale;
    indexFrom(index, line, std::max(unchangedBefore - (static_cast<int>(kLongestPattern) - 1), 0),
              stale);
  }
}

}  // namespace tessevar
