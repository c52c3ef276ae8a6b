// Each pass that runs several stages at once against those stages run one after the other.

#include "normalize/fused_stages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "normalize/fast/dispatch.h"
#include "normalize/fast/widths.h"
#include "normalize/stages.h"
#include "normalize/substitution_table.h"
#include "tests/support/escaped.h"
#include "tests/support/line_generator.h"

namespace tessevar {
namespace {

using testing::escaped;
using Stage = void (*)(LineBuffer&);

// The line just before `firstStage` of normalizeLine.
LineBuffer before(const std::string& input, int firstStage) {
  const Stage stages[] = {decodeGlyphs, filterCharacters, markRepeatedSymbols, thinTriples,
                          trimLeading,  prefixYou,        removeMarks};
  LineBuffer line;
  line.assign(input);
  for (int k = 0; k < firstStage; ++k) {
    stages[k](line);
  }
  return line;
}

// The vector widths that the processor runs, asked once: the tests below try each of them on
// hundreds of thousands of lines.
const std::vector<fast::Width>& runningWidths() {
  static const std::vector<fast::Width> kRunning = [] {
    std::vector<fast::Width> running;
    for (const fast::Width width : fast::kWidths) {
      if (fast::widthRuns(width)) {
        running.push_back(width);
      }
    }
    return running;
  }();
  return kRunning;
}

// Each fast pass, with the first stage it replaces and the stages it stands for.
struct Pass {
  std::string name;
  std::function<void(LineBuffer&)> fused;
  int firstStage;
  std::vector<Stage> stages;
};

// The passes a byte at a time, and each vector width that the processor runs.
const std::vector<Pass>& passes() {
  static const std::vector<Pass> kPasses = [] {
    const std::vector<Stage> firstSeven = {decodeGlyphs, filterCharacters, markRepeatedSymbols,
                                           thinTriples,  trimLeading,      prefixYou,
                                           removeMarks};
    std::vector<Pass> all = {
        {"decodeAndFilter", decodeAndFilter, 0, {decodeGlyphs, filterCharacters}},
        {"thinRuns", thinRuns, 2, {markRepeatedSymbols, thinTriples}},
        {"trimAndRemoveMarks", trimAndRemoveMarks, 4, {trimLeading, prefixYou, removeMarks}},
        {"cleanLine", cleanLine, 0, firstSeven},
        {"substitutePhrases", substitutePhrases, 7, {applySubstitutions}},
    };
    for (const fast::Width width : runningWidths()) {
      const std::string name = fast::widthName(width);
      all.push_back({"cleanLine " + name,
                     [width](LineBuffer& line) { fast::cleanLineAt(width, line); }, 0, firstSeven});
      all.push_back({"substitutePhrases " + name,
                     [width](LineBuffer& line) { fast::substitutePhrasesAt(width, line); },
                     7,
                     {applySubstitutions}});
    }
    return all;
  }();
  return kPasses;
}

TEST(FusedStages, EqualTheStagesTheyRun) {
  testing::LineGenerator generate(7);
  for (int i = 0; i < 50000; ++i) {
    const std::string input = generate.line();
    for (const Pass& pass : passes()) {
      LineBuffer fused = before(input, pass.firstStage);
      LineBuffer staged = fused;
      pass.fused(fused);
      for (const Stage stage : pass.stages) {
        stage(staged);
      }
      ASSERT_EQ(fused.text(), staged.text())
          << pass.name << " on " << escaped(before(input, pass.firstStage).text());
    }
  }
}

// The phrase table at every width that the processor runs gives what applySubstitutions gives
// for `input`.
::testing::AssertionResult substitutesAsTheTable(const std::string& input) {
  LineBuffer staged;
  staged.assign(input);
  applySubstitutions(staged);
  for (const fast::Width width : runningWidths()) {
    LineBuffer fused;
    fused.assign(input);
    fast::substitutePhrasesAt(width, fused);
    if (fused.text() != staged.text()) {
      return ::testing::AssertionFailure()
             << fast::widthName(width) << " on " << escaped(input) << ": " << escaped(fused.text())
             << " where the table gives " << escaped(staged.text());
    }
  }
  return ::testing::AssertionSuccess();
}

// Every line of three pieces, each a pattern of the phrase table, a replacement or one of the
// letters and signs they are made of: lines where patterns touch, overlap, repeat, or are made
// by a replacement, which random lines seldom hold. Three bytes from 0x80 on stand for "k", "z"
// and the blank 0x80 below them, which a look-up by seven bits takes them for.
TEST(FusedStages, SubstitutePhrasesOnEveryLineOfThreePieces) {
  std::vector<std::string> pieces;
  for (const SubstitutionRule& rule : kSubstitutionTable) {
    pieces.emplace_back(rule.pattern);
    pieces.emplace_back(rule.replacement);
  }
  for (const char c : std::string("kozasitudeyrlnh' ,.\xeb\xfa\xa0")) {
    pieces.emplace_back(1, c);
  }
  for (const std::string& first : pieces) {
    for (const std::string& second : pieces) {
      for (const std::string& third : pieces) {
        ASSERT_TRUE(substitutesAsTheTable(first + second + third));
      }
    }
  }
}

// Every pattern at each place where it reaches from one register of 16, 32 or 64 bytes into the
// next: the quick test reads the bytes after a position across registers.
TEST(FusedStages, SubstitutePhrasesAcrossRegisters) {
  for (const SubstitutionRule& rule : kSubstitutionTable) {
    const std::string pattern(rule.pattern);
    for (const int edge : {16, 32, 64, 128, 192}) {
      for (int at = edge - static_cast<int>(pattern.size()); at <= edge; ++at) {
        ASSERT_TRUE(
            substitutesAsTheTable(std::string(static_cast<std::size_t>(at), 'x') + pattern + "xx"));
      }
    }
  }
}

// Every pattern at the end of lines of nearly kMaxLineLength characters, alone and after another
// place: the one-pass rebuild writes whole words and moves, which must stay inside the line's
// cells there, and a replacement that grows may not fit at all. After a place whose replacement
// grows ("itz", "thru"), a later row's place at the end is pushed past it, whole or in part, and
// an earlier row's replacement there is cut.
TEST(FusedStages, SubstitutePhrasesAtTheEndOfAFullLine) {
  const std::string filler = "x";
  for (const SubstitutionRule& rule : kSubstitutionTable) {
    const std::string pattern(rule.pattern);
    for (int length = kMaxLineLength - 16; length <= kMaxLineLength; ++length) {
      for (int after = 0; after <= 3; ++after) {
        for (const std::string& opening :
             {std::string(), std::string("kewl "), std::string("itz "), std::string("thru ")}) {
          const int before = length - static_cast<int>(opening.size() + pattern.size()) - after;
          std::string input = opening;
          for (int k = 0; k < before; ++k) {
            input += filler;
          }
          input += pattern;
          for (int k = 0; k < after; ++k) {
            input += filler;
          }
          ASSERT_TRUE(substitutesAsTheTable(input));
        }
      }
    }
  }
}

// A line whose cells past its end still hold the rest of a pattern or a glyph, as a line cut
// short by a stage does: no pass may read them as part of the line. The long ones end in a bar
// whose glyph goes on past the end, as the last byte of a register and in the last cells, whose
// registers reach past the buffer.
TEST(FusedStages, ReadNothingPastTheLine) {
  struct Cut {
    std::string cells;
    int length;
  };
  const auto barAt = [](int length) {
    return Cut{std::string(static_cast<std::size_t>(length - 1), 'x') + "|\\|", length};
  };
  const Cut cuts[] = {{"itz", 2},    {"x kewl", 5}, {"a da b", 5},
                      {"mastah", 5}, {"x u ", 3},   {"ka", 1},
                      {"|\\|", 2},   {"|/\\|", 3},  {"aaa", 2},
                      {"!!!", 2},    {"u  x", 1},   {"zz", 1},
                      barAt(16),     barAt(32),     barAt(64),
                      barAt(241),    barAt(250),    barAt(kMaxLineLength - 2)};
  for (const Pass& pass : passes()) {
    for (const Cut& cut : cuts) {
      LineBuffer fused;
      fused.assign(cut.cells);
      fused.setLength(cut.length);
      LineBuffer staged;
      staged.assign(cut.cells.substr(0, static_cast<std::size_t>(cut.length)));
      pass.fused(fused);
      for (const Stage stage : pass.stages) {
        stage(staged);
      }
      EXPECT_EQ(fused.text(), staged.text())
          << pass.name << " on " << escaped(cut.cells) << " cut to " << cut.length;
    }
  }
}

#if defined(__x86_64__) && defined(__linux__)
// The widths that the processor lacks are left out of the tests, so the test of what the
// processor has must not be wrong the other way: where the kernel lists the instructions, each
// width built for them runs, and the program uses the widest that the build allows.
TEST(FusedStages, RunEveryWidthTheProcessorHas) {
  std::ifstream file("/proc/cpuinfo");
  std::string line;
  while (std::getline(file, line) && line.rfind("flags", 0) != 0) {
  }
  std::istringstream words(line);
  std::set<std::string> flags;
  for (std::string word; words >> word;) {
    flags.insert(word);
  }
  ASSERT_TRUE(flags.count("sse2")) << "no flags line in /proc/cpuinfo";
  const auto has = [&flags](std::initializer_list<const char*> names) {
    for (const char* name : names) {
      if (flags.count(name) == 0) {
        return false;
      }
    }
    return true;
  };
  const bool avx2 = has({"ssse3", "sse4_1", "sse4_2", "pclmulqdq", "aes", "avx", "avx2", "bmi1",
                         "bmi2", "fma", "f16c", "popcnt"});
  const bool avx512 = avx2 && has({"avx512f", "avx512bw", "avx512dq", "avx512vl"});
  const bool avx512Vbmi2 = avx512 && has({"avx512vbmi", "avx512_vbmi2", "avx512_bitalg",
                                          "avx512_vpopcntdq", "vaes", "vpclmulqdq"});
#if defined(TESSEVAR_NO_VECTOR)
  // A build without the vector passes has the plain width alone.
  const bool built = false;
#else
  const bool built = true;
#endif
  EXPECT_TRUE(fast::widthRuns(fast::Width::kPlain));
  EXPECT_EQ(fast::widthRuns(fast::Width::k128), built && has({"ssse3", "popcnt"}));
  EXPECT_EQ(fast::widthRuns(fast::Width::kAvx2), built && avx2);
  EXPECT_EQ(fast::widthRuns(fast::Width::kAvx512), built && avx512);
  EXPECT_EQ(fast::widthRuns(fast::Width::kAvx512Vbmi2), built && avx512Vbmi2);
  fast::Width widest = fast::Width::kPlain;
  for (const fast::Width width : fast::kWidths) {
    if (fast::widthRuns(width) && width <= fast::Width::TESSEVAR_WIDEST_WIDTH) {
      widest = width;
    }
  }
  EXPECT_EQ(fast::activeWidth(), widest) << fast::widthName(fast::activeWidth());
}
#endif

#if defined(__aarch64__) && !defined(TESSEVAR_NO_VECTOR)
// Every aarch64 processor has NEON, so the 128-bit width runs there, and the program uses it.
TEST(FusedStages, RunTheNeonWidth) {
  EXPECT_TRUE(fast::widthRuns(fast::Width::k128));
  EXPECT_FALSE(fast::widthRuns(fast::Width::kAvx2));
  EXPECT_FALSE(fast::widthRuns(fast::Width::kAvx512));
  EXPECT_FALSE(fast::widthRuns(fast::Width::kAvx512Vbmi2));
  EXPECT_EQ(fast::activeWidth(), fast::Width::k128) << fast::widthName(fast::activeWidth());
}
#endif

}  // namespace
}  // namespace tessevar
