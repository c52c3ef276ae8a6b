// Each pass that runs several stages at once against those stages run one after the other.

#include "normalize/fused_stages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

template <VectorBuild kBuild>
void cleanLineAs(LineBuffer& line) {
  cleanLineBy(kBuild, line);
}

template <VectorBuild kBuild>
void substitutePhrasesAs(LineBuffer& line) {
  substitutePhrasesBy(kBuild, line);
}

// Each fast pass, with the first stage it replaces and the stages it stands for.
struct Pass {
  const char* name;
  Stage fused;
  int firstStage;
  std::vector<Stage> stages;
  // The build that the pass runs, if it names one: one that the processor lacks is left out.
  VectorBuild build = VectorBuild::kPlain;
};

const std::vector<Pass>& passes() {
  static const std::vector<Stage> kFirstSeven = {
      decodeGlyphs, filterCharacters, markRepeatedSymbols, thinTriples,
      trimLeading,  prefixYou,        removeMarks};
  static const std::vector<Pass> kPasses = {
      {"decodeAndFilter", decodeAndFilter, 0, {decodeGlyphs, filterCharacters}},
      {"thinRuns", thinRuns, 2, {markRepeatedSymbols, thinTriples}},
      {"trimAndRemoveMarks", trimAndRemoveMarks, 4, {trimLeading, prefixYou, removeMarks}},
      {"cleanLine", cleanLine, 0, kFirstSeven},
      {"cleanLineBy kPlain", cleanLineAs<VectorBuild::kPlain>, 0, kFirstSeven},
      {"cleanLineBy kSse2", cleanLineAs<VectorBuild::kSse2>, 0, kFirstSeven, VectorBuild::kSse2},
      {"cleanLineBy kSsse3", cleanLineAs<VectorBuild::kSsse3>, 0, kFirstSeven, VectorBuild::kSsse3},
      {"cleanLineBy kAvx512", cleanLineAs<VectorBuild::kAvx512>, 0, kFirstSeven,
       VectorBuild::kAvx512},
      {"substitutePhrases", substitutePhrases, 7, {applySubstitutions}},
      {"substitutePhrasesBy kSse2",
       substitutePhrasesAs<VectorBuild::kSse2>,
       7,
       {applySubstitutions},
       VectorBuild::kSse2},
      {"substitutePhrasesBy kAvx512",
       substitutePhrasesAs<VectorBuild::kAvx512>,
       7,
       {applySubstitutions},
       VectorBuild::kAvx512},
  };
  return kPasses;
}

TEST(FusedStages, EqualTheStagesTheyRun) {
  testing::LineGenerator generate(7);
  for (int i = 0; i < 50000; ++i) {
    const std::string input = generate.line();
    for (const Pass& pass : passes()) {
      if (!processorRuns(pass.build)) {
        continue;
      }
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

// Every line of three pieces, each a pattern of the phrase table, a replacement or one of the
// letters and signs they are made of: lines where patterns touch, overlap, repeat, or are made
// by a replacement, which random lines seldom hold.
TEST(FusedStages, SubstitutePhrasesOnEveryLineOfThreePieces) {
  std::vector<std::string> pieces;
  for (const SubstitutionRule& rule : kSubstitutionTable) {
    pieces.emplace_back(rule.pattern);
    pieces.emplace_back(rule.replacement);
  }
  for (const char c : std::string("kozasitudeyrlnh' ,.")) {
    pieces.emplace_back(1, c);
  }
  const VectorBuild builds[] = {VectorBuild::kSse2, VectorBuild::kAvx512};
  for (const std::string& first : pieces) {
    for (const std::string& second : pieces) {
      for (const std::string& third : pieces) {
        LineBuffer staged;
        staged.assign(first + second + third);
        applySubstitutions(staged);
        for (const VectorBuild build : builds) {
          if (!processorRuns(build)) {
            continue;
          }
          LineBuffer fused;
          fused.assign(first + second + third);
          substitutePhrasesBy(build, fused);
          ASSERT_EQ(fused.text(), staged.text()) << escaped(first + second + third);
        }
      }
    }
  }
}

// A line whose cells past its end still hold the rest of a pattern or a glyph, as a line cut
// short by a stage does: no pass may read them as part of the line.
TEST(FusedStages, ReadNothingPastTheLine) {
  struct Cut {
    const char* cells;
    int length;
  };
  const Cut cuts[] = {{"itz", 2},  {"x kewl", 5}, {"a da b", 5}, {"mastah", 5},
                      {"x u ", 3}, {"ka", 1},     {"|\\|", 2},   {"|/\\|", 3},
                      {"aaa", 2},  {"!!!", 2},    {"u  x", 1},   {"zz", 1}};
  for (const Pass& pass : passes()) {
    if (!processorRuns(pass.build)) {
      continue;
    }
    for (const Cut& cut : cuts) {
      LineBuffer fused;
      fused.assign(cut.cells);
      fused.setLength(cut.length);
      LineBuffer staged;
      staged.assign(std::string(cut.cells, static_cast<std::size_t>(cut.length)));
      pass.fused(fused);
      for (const Stage stage : pass.stages) {
        stage(staged);
      }
      EXPECT_EQ(fused.text(), staged.text())
          << pass.name << " on " << escaped(cut.cells) << " cut to " << cut.length;
    }
  }
}

#if defined(__x86_64__) && defined(__linux__) && !defined(TESSEVAR_NO_VECTOR)
// The builds above that the processor lacks are left out of the test, so the test of what the
// processor has must not be wrong the other way: where the kernel lists the instructions, each
// build that needs them runs.
TEST(FusedStages, RunEveryBuildTheProcessorHas) {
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
  EXPECT_EQ(processorRuns(VectorBuild::kSsse3), flags.count("ssse3") == 1);
  const bool avx512 = flags.count("avx512bw") && flags.count("avx512vbmi") &&
                      flags.count("avx512_vbmi2") && flags.count("bmi2") && flags.count("popcnt");
  EXPECT_EQ(processorRuns(VectorBuild::kAvx512), avx512);
}
#endif

}  // namespace
}  // namespace tessevar
