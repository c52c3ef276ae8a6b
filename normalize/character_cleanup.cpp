#include <array>

#include "normalize/stages.h"

namespace tessevar {

namespace {

// The bytes that survive filterCharacters: space, the double quote, the apostrophe, the
// parentheses, the comma, the hyphen, the mark and the lower-case letters.
constexpr std::array<bool, 256> makeKeptSet() {
  std::array<bool, 256> kept{};
  for (const unsigned char c : {' ', '"', '\'', '(', ')', ',', '-'}) {
    kept[c] = true;
  }
  for (int c = kMark; c <= 'z'; ++c) {
    kept[static_cast<std::size_t>(c)] = true;
  }
  return kept;
}

constexpr std::array<bool, 256> kKeptSet = makeKeptSet();

bool isLowerLetter(int c) {
  return c >= 'a' && c <= 'z';
}

// The number of characters from pos on that satisfy `test`.
template <typename Test>
int runFrom(const LineBuffer& line, int pos, Test test) {
  int end = pos;
  while (end <= line.length() && test(line.at(end))) {
    ++end;
  }
  return end - pos;
}

}  // namespace

// Leaves only kept bytes: everything else is a full stop.
void filterCharacters(LineBuffer& line) {
  const int n = line.length();
  for (int i = 1; i <= n; ++i) {
    if (!kKeptSet[static_cast<unsigned char>(line.at(i))]) {
      line.set(i, '.');
    }
  }
}

// Leaves every run of equal non-letters with one character that is not a mark, its last.
// Each position is compared with its successor as it came, before that one is visited.
void markRepeatedSymbols(LineBuffer& line) {
  const int n = line.length();
  for (int i = 1; i < n; ++i) {
    const int c = line.at(i);
    if (c == line.at(i + 1) && !isLowerLetter(c)) {
      line.set(i, kMark);
    }
  }
}

// Leaves a run of L equal letters (L >= 3) with one letter when L is odd and two when it is
// even: each triple found loses its first two, and the scan goes on at its third.
void thinTriples(LineBuffer& line) {
  const int n = line.length();
  int i = 1;
  while (i <= n - 2) {
    const int c = line.at(i);
    if (c == line.at(i + 1) && c == line.at(i + 2)) {
      line.set(i, kMark);
      line.set(i + 1, kMark);
      i += 2;
    } else {
      ++i;
    }
  }
}

// Leaves the line starting with neither a space nor a mark.
void trimLeading(LineBuffer& line) {
  line.deleteAt(1, runFrom(line, 1, [](int c) { return c == ' ' || c == kMark; }));
}

// Leaves a line that began "u " beginning "you ". A mark between the "u" and the space (left
// by a run of spaces) keeps the line as it is.
void prefixYou(LineBuffer& line) {
  if (line.at(1) == 'u' && line.at(2) == ' ') {
    line.insertAt("yo", 1);
  }
}

// Leaves no mark; the other characters close up in their order.
void removeMarks(LineBuffer& line) {
  int pos = 1;
  while (pos <= line.length()) {
    if (line.at(pos) == kMark) {
      line.deleteAt(pos, runFrom(line, pos, [](int c) { return c == kMark; }));
    }
    ++pos;
  }
}

}  // namespace tessevar
