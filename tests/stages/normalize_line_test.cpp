// The eight stages together, on inputs chosen so that each row catches a fault of its own.

#include <gtest/gtest.h>

#include <string>

#include "normalize/stages.h"
#include "tests/support/escaped.h"

namespace tessevar {
namespace {

using testing::escaped;

std::string normalized(const std::string& input) {
  LineBuffer line;
  line.assign(input);
  normalizeLine(line);
  return std::string(line.text());
}

TEST(NormalizeLine, WholePipeline) {
  std::string ab124;
  for (int i = 0; i < 124; ++i) {
    ab124 += "ab";
  }
  struct Row {
    std::string input, expected;
  };
  const Row rows[] = {
      // Sentences.
      {"H3Y D00D, |-|0W R U?", "hey dood, how r you."},
      {"I |_0V3 |\\/|Y 5K00L... 7HRU 7H3 D4Y", "i love my school. through the day"},
      {"u r s0 k3wl!!!", "you r so cool."},
      {"HELLO", "hello"},
      // Bar glyphs, and what their marks overwrite.
      {"|\\|0", "no"},
      {"|\\/|3", "me"},
      {"|\\xyz", "mz"},
      {"|-|3y", "hey"},
      {"|-ello", "hllo"},
      {"|_", "l"},
      {"|/\\|", "w"},
      {"|", "i"},
      {"|x", "ix"},
      {"a|", "ai"},
      {"ab|-", "abh"},
      {"\\/", "u"},
      {"\\_/", "u."},
      {"@", "a"},
      // The kept set.
      {"gr8", "gr."},
      {"a\tb", "a.b"},
      {"caf\xE9", "caf."},
      {"it`s", "its"},
      // Runs of punctuation, spaces and marks.
      {"wow!!!", "wow."},
      {"what?!", "what."},
      {"ok...", "ok."},
      {"hi ... there", "hi . there"},
      {"a  b", "a b"},
      {"   x", "x"},
      {"abc   ", "abc "},
      {"--", "-"},
      {"''", "'"},
      {"((x))", "(x)"},
      {" ` `` ", ""},
      {"|_|_", "ll"},
      // Stretched letters.
      {"aaa", "a"},
      {"soooo", "soo"},
      {"sooooo", "so"},
      {"zzzzzz", "zz"},
      {"cooool", "cool"},
      {"hello", "hello"},
      {"aaabbb", "ab"},
      // A leading "u".
      {"u r", "you r"},
      {"U R", "you r"},
      {"u  r", "u r"},
      {"  u r", "you r"},
      {"u", "u"},
      {"", ""},
      // The fence of the phrase table, and the order of its rows.
      {"kewlkewl", "coolkewl"},
      {"iziz", "isis"},
      {"ezez", "esez"},
      {"a u u b u c", "a you u b u c"},
      {"kozme", "cosme"},
      {"koz", "because"},
      {"ko", "co"},
      {"phun", "fun"},
      {"fon", "phon"},
      {"k00l 5K00L", "cool school"},
      // A line that reaches the table with 253 characters.
      {"thru " + ab124, "through " + ab124.substr(0, 247)},
  };
  for (const Row& row : rows) {
    const std::string got = normalized(row.input);
    EXPECT_EQ(got, row.expected) << escaped(row.input) << "\n gave " << escaped(got) << "\n want "
                                 << escaped(row.expected);
    EXPECT_LE(got.size(), static_cast<std::size_t>(kMaxLineLength));
  }
}

}  // namespace
}  // namespace tessevar
