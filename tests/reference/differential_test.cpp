// The program against the plain reference model on many seeded random lines and inputs, biased
// towards what breaks the stages. A mismatch is shrunk to the smallest input that still fails.

#include <gtest/gtest.h>

#include <bitset>
#include <functional>
#include <string>
#include <vector>

#include "normalize/fast/widths.h"
#include "normalize/stages.h"
#include "tests/reference/reference_model.h"
#include "tests/support/escaped.h"
#include "tests/support/fake_host.h"
#include "tests/support/filter_run.h"
#include "tests/support/line_generator.h"

namespace tessevar {
namespace {

using testing::escaped;
using testing::LineGenerator;

// Removes pieces of `input` for as long as it still fails, from large pieces to single bytes.
std::string shrunk(std::string input, const std::function<bool(const std::string&)>& fails) {
  for (std::size_t piece = input.size() / 2; piece >= 1; piece /= 2) {
    for (std::size_t at = 0; at + piece <= input.size();) {
      std::string smaller = input;
      smaller.erase(at, piece);
      if (fails(smaller)) {
        input = smaller;
      } else {
        at += piece;
      }
    }
  }
  return input;
}

std::string programNormalize(fast::Width width, const std::string& input) {
  LineBuffer line;
  line.assign(input);
  fast::normalizeLineAt(width, line);
  return std::string(line.text());
}

// The same random lines through every width that the processor runs; the lines draw every byte
// value, so that a byte which one width's tables treat apart cannot go unseen.
TEST(Differential, LinesAgreeWithTheReferenceAtEveryWidth) {
  std::vector<fast::Width> widths;
  for (const fast::Width width : fast::kWidths) {
    if (fast::widthRuns(width)) {
      widths.push_back(width);
    }
  }
  LineGenerator generate(20261224);
  std::bitset<256> drawn;
  for (int i = 0; i < 200000; ++i) {
    const std::string input = generate.line();
    for (const char c : input) {
      drawn.set(static_cast<unsigned char>(c));
    }
    const std::string model = reference::normalize(input);
    for (const fast::Width width : widths) {
      if (programNormalize(width, input) == model) {
        continue;
      }
      const auto fails = [width](const std::string& text) {
        return programNormalize(width, text) != reference::normalize(text);
      };
      const std::string smallest = shrunk(input, fails);
      FAIL() << fast::widthName(width) << ", case " << i << ": " << escaped(input)
             << "\nsmallest failing line " << escaped(smallest) << "\n program "
             << escaped(programNormalize(width, smallest)) << "\n model   "
             << escaped(reference::normalize(smallest));
    }
  }
  EXPECT_TRUE(drawn.all()) << "the lines never held " << 256 - drawn.count() << " byte values";
}

std::string programOutput(const std::string& input, const std::vector<std::size_t>& readSizes) {
  testing::resetFakeHost();
  testing::fakeHost.input = input;
  testing::fakeHost.readSizes = readSizes;
  const testing::FilterRun run = testing::runFilterOnFake();
  return run.status == 0 ? run.output : "exit status " + std::to_string(run.status);
}

void expectWholeInputsAgree() {
  LineGenerator generate(1998);
  for (int i = 0; i < 5000; ++i) {
    const std::string input = generate.input();
    const std::vector<std::size_t> sizes = generate.readSizes();
    const auto fails = [&sizes](const std::string& text) {
      return programOutput(text, sizes) != reference::filterOutput(text);
    };
    if (fails(input)) {
      const std::string smallest = shrunk(input, fails);
      FAIL() << "case " << i << ": " << escaped(input) << "\nsmallest failing input "
             << escaped(smallest) << "\n program " << escaped(programOutput(smallest, sizes))
             << "\n model   " << escaped(reference::filterOutput(smallest));
    }
  }
}

// The whole filter at each width that the processor runs.
TEST(Differential, WholeInputsAgreeWithTheReference) {
  const fast::Width chosen = fast::activeWidth();
  for (const fast::Width width : fast::kWidths) {
    if (!fast::widthRuns(width)) {
      continue;
    }
    fast::useWidth(width);
    SCOPED_TRACE(fast::widthName(width));
    expectWholeInputsAgree();
  }
  fast::useWidth(chosen);
}

}  // namespace
}  // namespace tessevar
