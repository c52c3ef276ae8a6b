#include <cstring>

#include "normalize/fused_stages.h"
#include "normalize/kept_set.h"
#include "normalize/stages.h"

namespace tessevar {

namespace {

bool isLowerLetter(unsigned char c) {
  return static_cast<unsigned char>(c - 'a') <= 'z' - 'a';
}

}  // namespace

// Leaves only kept bytes: everything else is a full stop.
void filterCharacters(LineBuffer& line) {
  unsigned char* cells = line.data();
  const int n = line.length();
  for (int i = 0; i < n; ++i) {
    cells[i] = keptOrFullStop(cells[i]);
  }
}

// Leaves every run of equal non-letters with one character that is not a mark, its last.
// Each position is compared with its successor as it came, before that one is visited.
void markRepeatedSymbols(LineBuffer& line) {
  unsigned char* cells = line.data();
  const int n = line.length();
  for (int i = 0; i + 1 < n; ++i) {
    const unsigned char c = cells[i];
    if (c == cells[i + 1] && !isLowerLetter(c)) {
      cells[i] = kMark;
    }
  }
}

// Leaves a run of L equal letters (L >= 3) with one letter when L is odd and two when it is
// even: each triple found loses its first two, and the scan goes on at its third.
void thinTriples(LineBuffer& line) {
  unsigned char* cells = line.data();
  const int n = line.length();
  int i = 0;
  while (i + 2 < n) {
    const unsigned char c = cells[i];
    if (c == cells[i + 1] && c == cells[i + 2]) {
      cells[i] = kMark;
      cells[i + 1] = kMark;
      i += 2;
    } else {
      ++i;
    }
  }
}

// Leaves the line starting with neither a space nor a mark.
void trimLeading(LineBuffer& line) {
  const unsigned char* cells = line.data();
  const int n = line.length();
  int blanks = 0;
  while (blanks < n && (cells[blanks] == ' ' || cells[blanks] == kMark)) {
    ++blanks;
  }
  line.deleteAt(1, blanks);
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
      int marks = 1;
      while (line.at(pos + marks) == kMark) {
        ++marks;
      }
      line.deleteAt(pos, marks);
    }
    ++pos;
  }
}

// A run of equal characters is all that either stage looks at. markRepeatedSymbols leaves the
// last of a run of non-letters and marks the rest; it never touches letters. thinTriples then
// finds three equal characters only in runs of letters (marks over marks change nothing), and
// as its scan enters every run at the run's first character, it marks all but one of an odd
// run of three or more letters and all but two of an even one.
void thinRuns(LineBuffer& line) {
  unsigned char* cells = line.data();
  const int n = line.length();
  int i = 0;
  while (i < n) {
    const unsigned char c = cells[i];
    int end = i + 1;
    while (end < n && cells[end] == c) {
      ++end;
    }
    const int run = end - i;
    if (run >= 2 && c != kMark) {
      const int marked = !isLowerLetter(c) ? run - 1 : run < 3 ? 0 : run - 2 + (run & 1);
      std::memset(cells + i, kMark, static_cast<std::size_t>(marked));
    }
    i = end;
  }
}

void trimAndRemoveMarks(LineBuffer& line) {
  unsigned char* cells = line.data();
  const int n = line.length();
  int start = 0;
  while (start < n && (cells[start] == ' ' || cells[start] == kMark)) {
    ++start;
  }
  if (start + 1 < n && cells[start] == 'u' && cells[start + 1] == ' ') {
    // The line gains "yo" at its start, before the marks go, and may be cut at 255 with them
    // still in it: rare enough to leave to the stages themselves.
    trimLeading(line);
    prefixYou(line);
    removeMarks(line);
    return;
  }
  int kept = 0;
  for (int i = start; i < n; ++i) {
    const unsigned char c = cells[i];
    cells[kept] = c;
    kept += c != kMark;
  }
  line.truncate(kept);
}

}  // namespace tessevar
