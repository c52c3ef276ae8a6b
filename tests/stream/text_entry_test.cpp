#include "normalize/tessevar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/escaped.h"
#include "tests/support/fake_host.h"
#include "tests/support/filter_run.h"
#include "tests/support/line_generator.h"

namespace tessevar {
namespace {

using testing::escaped;

// The program's output for `input`, through the line stream over the fake host, without the
// banner and the empty line after it.
std::string programLines(const std::string& input) {
  testing::resetFakeHost();
  testing::fakeHost.input = input;
  const testing::FilterRun run = testing::runFilterOnFake();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output.substr(0, testing::kOpening.size()), testing::kOpening);
  return run.output.substr(testing::kOpening.size());
}

// The text entry over `input` cut into chunks of `size` bytes, each call's output held to the
// room the header promises.
std::string textEntry(const std::string& input, std::size_t size) {
  tessevar_text state;
  tessevar_text_begin(&state);
  std::string output;
  for (std::size_t at = 0; at < input.size(); at += size) {
    const std::size_t length = std::min(size, input.size() - at);
    std::vector<char> out(TESSEVAR_TEXT_OUT_MAX(length));
    const size_t written = tessevar_normalize_text(&state, input.data() + at, length, out.data());
    EXPECT_LE(written, out.size());
    output.append(out.data(), written);
  }
  char last[TESSEVAR_MAX_LINE + 2];
  output.append(last, tessevar_text_finish(&state, last));
  return output;
}

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) {
    text += piece;
  }
  return text;
}

// The line rules at their edges: line ends of each kind and cut between chunks, lone LFs, the
// end mark at every place in a line, lines at and past the capacity, a last line without a
// line end, and short lines that the normaliser lengthens.
const std::vector<std::string>& edgeCases() {
  static const std::vector<std::string> cases = {
      "",
      "abc\r\n",
      "abc",
      "abc\r",
      "\r\n\r\n",
      "a\r\r\nb",
      "a\nb\n",
      "\n\r\n\n",
      repeated("x", 300) + "\r\ny",
      repeated("x", 255) + "\r\ny",
      repeated("x", 254) + "\r\n" + repeated("y", 256) + "\r",
      "ab\x1A"
      "cd\r\n",
      "\x1A"
      "abc\r\n",
      "abc\r\n\x1A",
      "abc\r\x1A\r\n",
      repeated("z", 260) + "\x1A",
      repeated("q", 127) + "\r\nr\r\n",
      std::string("\0\t\f\x80\xFF\r\n", 7),
      "u\ru \r u \ru\r\nthru\rcuz u kewl\r",
      "H3Y D00D, |-|0W R U?\r\n7HRU 7H3 5K00L!!!\r\n",
      repeated("u ", 140) + "\r\n" + repeated("u\r", 50),
  };
  return cases;
}

TEST(TextEntry, GivesTheProgramsLinesAtEveryChunkSize) {
  for (const std::string& input : edgeCases()) {
    const std::string expected = programLines(input);
    for (std::size_t size = 1; size <= 300; ++size) {
      const std::string got = textEntry(input, size);
      ASSERT_EQ(got, expected) << escaped(input) << " in chunks of " << size;
    }
  }
}

TEST(TextEntry, GivesTheProgramsLinesOnGeneratedText) {
  testing::LineGenerator generator(2026);
  for (int round = 0; round < 40; ++round) {
    const std::string input = generator.input();
    const std::string expected = programLines(input);
    for (std::size_t size = 1; size <= 300; ++size) {
      ASSERT_EQ(textEntry(input, size), expected) << escaped(input) << " in chunks of " << size;
    }
  }
}

// Two texts in turn, a byte at a time each: neither sees the other's unfinished line.
TEST(TextEntry, StatesAreIndependent) {
  const std::string one = "k3wl d00d\r\n|-|0W R U\r";
  const std::string two = "7HRU\r\nu r " + repeated("w", 300) + "\r\n";
  tessevar_text a;
  tessevar_text b;
  tessevar_text_begin(&a);
  tessevar_text_begin(&b);
  std::string outA;
  std::string outB;
  char out[TESSEVAR_TEXT_OUT_MAX(1)];
  for (std::size_t i = 0; i < std::max(one.size(), two.size()); ++i) {
    if (i < one.size()) {
      outA.append(out, tessevar_normalize_text(&a, one.data() + i, 1, out));
    }
    if (i < two.size()) {
      outB.append(out, tessevar_normalize_text(&b, two.data() + i, 1, out));
    }
  }
  char last[TESSEVAR_MAX_LINE + 2];
  outA.append(last, tessevar_text_finish(&a, last));
  outB.append(last, tessevar_text_finish(&b, last));
  EXPECT_EQ(outA, programLines(one));
  EXPECT_EQ(outB, programLines(two));
}

// The end mark ends the text for good: ended() says so, and no later chunk gives a line.
TEST(TextEntry, EndMarkEndsTheText) {
  tessevar_text state;
  tessevar_text_begin(&state);
  char out[TESSEVAR_TEXT_OUT_MAX(8)];
  EXPECT_EQ(tessevar_normalize_text(&state, "ab\r\ncd", 6, out), 4u);
  EXPECT_FALSE(tessevar_text_ended(&state));
  EXPECT_EQ(tessevar_normalize_text(&state,
                                    "e\x1A"
                                    "f\r\n",
                                    5, out),
            5u);
  EXPECT_EQ(std::string(out, 5), "cde\r\n");
  EXPECT_TRUE(tessevar_text_ended(&state));
  EXPECT_EQ(tessevar_normalize_text(&state, "more\r\n", 6, out), 0u);
  EXPECT_EQ(tessevar_text_finish(&state, out), 0u);
  EXPECT_EQ(tessevar_text_size(), sizeof(tessevar_text));
}

}  // namespace
}  // namespace tessevar
