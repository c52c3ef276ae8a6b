/*
 * Pins down the line type's edge rules: positions count from 1, text is held to 255 characters,
 * and calls with odd positions or counts have a defined result. Each row starts from a fresh line
 * built by lineOf, makes one call and compares the text or position it gives.
 */
#include "frame/line_buffer.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/escaped.h"

namespace tessevar {
namespace {

using testing::escaped;

LineBuffer lineOf(const std::string& text) {
  LineBuffer line;
  line.assign(text);
  return line;
}

// `count` characters, each different from its neighbours, so that a wrong shift shows.
std::string numbered(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += static_cast<char>('A' + i % 26);
  }
  return text;
}

TEST(LineBuffer, LooksOutsideTheLineFindNoCharacter) {
  // The long text comes first so that assigning "ab" to the same object afterwards leaves old
  // bytes behind its end.
  LineBuffer line = lineOf(std::string(300, 'x'));
  EXPECT_EQ(line.length(), 255);
  line.assign("ab");
  EXPECT_EQ(line.at(0), kNoCharacter);
  EXPECT_EQ(line.at(1), 'a');
  EXPECT_EQ(line.at(2), 'b');
  // The cells beyond the length still hold the longer line's bytes, but nothing sees them.
  EXPECT_EQ(line.at(3), kNoCharacter);
  line.set(3, 'z');
  line.set(0, 'z');
  EXPECT_EQ(line.text(), "ab");
  // A byte above 0x7F must come back as 0xE9, not as a negative number.
  line.set(2, 0xE9);
  EXPECT_EQ(line.at(2), 0xE9);
}

TEST(LineBuffer, FindFirst) {
  struct Row {
    std::string line, pattern;
    int expected;
  };
  // An empty pattern is never found. In numbered(255) "U" stands at 21, 47 and so on, and the
  // first one counts.
  const Row rows[] = {
      {"xabab", "ab", 2}, {"ab", "abc", 0},     {"ab", "", 0},
      {"a", "A", 0},      {"", "a", 0},         {"abc", "abc", 1},
      {"xxab", "ab", 3},  {"a\xE9", "\xE9", 2}, {numbered(255), "U", 21},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(lineOf(row.line).findFirst(row.pattern), row.expected)
        << escaped(row.pattern) << " in " << escaped(row.line);
  }
}

TEST(LineBuffer, DeleteAt) {
  struct Row {
    std::string line;
    int pos, count;
    std::string expected;
  };
  // A count that runs past the end removes just what is there, while a position outside the line
  // or a count below 1 changes nothing.
  const Row rows[] = {
      {"x", 1, 1, ""},         {"abc", 4, 1, "abc"},   {"abcd", 2, 10, "a"},
      {"abcd", 2, 2, "ad"},    {"abcd", 0, 1, "abcd"}, {"abcd", 1, 0, "abcd"},
      {"abcd", 1, -1, "abcd"}, {"abcd", 4, 1, "abc"},  {"", 1, 1, ""},
  };
  for (const Row& row : rows) {
    LineBuffer line = lineOf(row.line);
    line.deleteAt(row.pos, row.count);
    EXPECT_EQ(line.text(), row.expected)
        << "deleteAt(" << row.pos << ", " << row.count << ") on " << escaped(row.line);
  }
}

TEST(LineBuffer, InsertAt) {
  const std::string long253 = numbered(253);
  struct Row {
    std::string line, text;
    int pos;
    std::string expected;
  };
  // Positions outside the line are pulled to its nearest end, unlike in deleteAt. Inserting 7
  // characters into 253 makes 260, so 5 are lost: at 250 the 4 old ones behind the insertion and
  // its own "7", at 2 the last 5 old ones.
  const Row rows[] = {
      {"u r", "yo", 1, "you r"},
      {"abc", "x", 9, "abcx"},
      {"abc", "x", 4, "abcx"},
      {"abc", "x", 0, "xabc"},
      {"abc", "x", -5, "xabc"},
      {"abc", "", 2, "abc"},
      {"", "xyz", 1, "xyz"},
      // The old tail goes first, then the end of the inserted text.
      {long253, "1234567", 250, long253.substr(0, 249) + "123456"},
      {long253, "1234567", 2, long253.substr(0, 1) + "1234567" + long253.substr(1, 247)},
      {numbered(255), "x", 256, numbered(255)},
      {numbered(254), "xy", 255, numbered(254) + "x"},
  };
  for (const Row& row : rows) {
    LineBuffer line = lineOf(row.line);
    line.insertAt(row.text, row.pos);
    EXPECT_EQ(line.text(), row.expected)
        << "insertAt(" << escaped(row.text) << ", " << row.pos << ") on " << escaped(row.line);
    EXPECT_LE(line.length(), kMaxLineLength);
  }
}

}  // namespace
}  // namespace tessevar
