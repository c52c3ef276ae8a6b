#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/escaped.h"
#include "tools/parallel/cut_rule.h"
#include "tools/parallel/plan.h"

namespace tessevar::parallel {
namespace {

long readString(void* input, std::uint64_t offset, unsigned char* into, std::size_t size) {
  const std::string& text = *static_cast<const std::string*>(input);
  const std::size_t count = offset >= text.size() ? 0 : std::min(size, text.size() - offset);
  std::memcpy(into, text.data() + offset, count);
  return static_cast<long>(count);
}

// True when a part may end at `place`: just after CR LF, or after a CR that no LF follows.
bool isCutPlace(const std::string& text, std::size_t place) {
  if (place == 0 || place > text.size()) {
    return false;
  }
  if (text[place - 1] == '\r') {
    return place == text.size() || text[place] != '\n';
  }
  return text[place - 1] == '\n' && place >= 2 && text[place - 2] == '\r';
}

// Every part of the plan is not empty, ends at a cut place or at the end, and the parts
// follow each other from the start to the end.
void expectGoodPlan(const std::string& text, unsigned slots, Sizes sizes) {
  std::vector<Part> parts;
  int error = 0;
  std::string input = text;
  ASSERT_TRUE(planParts(0, text.size(), slots, sizes, readString, &input, parts, error));
  ASSERT_FALSE(parts.empty());
  std::uint64_t at = 0;
  for (const Part& part : parts) {
    EXPECT_EQ(part.from, at);
    EXPECT_TRUE(part.to > part.from || text.empty());
    EXPECT_TRUE(part.to == text.size() || isCutPlace(text, part.to))
        << "a part ends at " << part.to << " before " << testing::escaped(text.substr(part.to, 4));
    at = part.to;
  }
  EXPECT_EQ(at, text.size());
}

TEST(CutRule, FindsThePlaceAfterEachKindOfLineEnd) {
  struct Case {
    std::string bytes;
    bool inputEnds;
    CutSearch::Outcome outcome;
    std::size_t place;
  };
  const Case cases[] = {
      {"ab\r\ncd", false, CutSearch::kFound, 4},
      {"ab\rcd", false, CutSearch::kFound, 3},
      {"ab\r\rcd", false, CutSearch::kFound, 3},
      {"ab\ncd\r\n", false, CutSearch::kFound, 7},  // a lone LF ends nothing
      {"abcd", false, CutSearch::kNone, 0},
      {"abc\r", false, CutSearch::kUndecided, 0},  // the next byte may be an LF
      {"abc\r", true, CutSearch::kFound, 4},
  };
  for (const Case& c : cases) {
    const CutSearch found = findCut(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                    c.bytes.size(), 0, c.inputEnds);
    EXPECT_EQ(found.outcome, c.outcome) << testing::escaped(c.bytes);
    if (c.outcome == CutSearch::kFound) {
      EXPECT_EQ(found.place, c.place) << testing::escaped(c.bytes);
    }
  }
}

TEST(CutRule, FindsTheFirstEndMark) {
  const std::string text = std::string("ab\r\n") + char(kEndMark) + "cd" + char(kEndMark);
  EXPECT_EQ(findEndMark(reinterpret_cast<const unsigned char*>(text.data()), text.size()), 4u);
  EXPECT_EQ(findEndMark(reinterpret_cast<const unsigned char*>(text.data()), 4), 4u);
}

// Line ends at the edges of the windows in which a cut place is looked for, and lines longer
// than a window.
TEST(Plan, CutsOnlyAtLineEndsWhereverTheyFallAgainstTheWindows) {
  constexpr std::size_t kWindow = 65536;
  for (const std::size_t edge : {kWindow - 2, kWindow - 1, kWindow, kWindow + 1}) {
    for (const char* end : {"\r\n", "\r", "\r\r\n", "\n\r"}) {
      std::string text;
      while (text.size() < 8 * kWindow) {
        text += std::string(edge, 'x') + end;
      }
      for (unsigned slots : {1u, 3u, 8u}) {
        expectGoodPlan(text, slots, Sizes::kShrinking);
        expectGoodPlan(text, slots, Sizes::kEven);
      }
    }
  }
}

TEST(Plan, AnInputWithoutLineEndsIsOnePartAndAnEmptyOneToo) {
  for (const std::string& text :
       {std::string(), std::string(300000, 'x'), std::string(300000, 'x') + "\n"}) {
    std::vector<Part> parts;
    int error = 0;
    std::string input = text;
    ASSERT_TRUE(planParts(0, text.size(), 4, Sizes::kShrinking, readString, &input, parts, error));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].to, text.size());
  }
}

TEST(Plan, PartsShrinkTowardsTheEnd) {
  std::string text;
  while (text.size() < (std::size_t{32} << 20)) {
    text += "H3Y D00D\r\n";
  }
  std::vector<Part> parts;
  int error = 0;
  ASSERT_TRUE(planParts(0, text.size(), 15, Sizes::kShrinking, readString, &text, parts, error));
  EXPECT_GT(parts.front().to - parts.front().from, 4 * (parts.back().to - parts.back().from));
}

}  // namespace
}  // namespace tessevar::parallel
