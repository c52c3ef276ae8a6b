// The program against the plain reference model on many seeded random lines and inputs, biased
// towards what breaks the stages. A mismatch is shrunk to the smallest input that still fails.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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

std::string programNormalize(const std::string& input) {
  LineBuffer line;
  line.assign(input);
  normalizeLine(line);
  return std::string(line.text());
}

TEST(Differential, LinesAgreeWithTheReference) {
  LineGenerator generate(20261224);
  const auto fails = [](const std::string& input) {
    return programNormalize(input) != reference::normalize(input);
  };
  for (int i = 0; i < 200000; ++i) {
    const std::string input = generate.line();
    if (fails(input)) {
      const std::string smallest = shrunk(input, fails);
      FAIL() << "case " << i << ": " << escaped(input) << "\nsmallest failing line "
             << escaped(smallest) << "\n program " << escaped(programNormalize(smallest))
             << "\n model   " << escaped(reference::normalize(smallest));
    }
  }
}

std::string programOutput(const std::string& input, const std::vector<std::size_t>& readSizes) {
  testing::resetFakeHost();
  testing::fakeHost.input = input;
  testing::fakeHost.readSizes = readSizes;
  const testing::FilterRun run = testing::runFilterOnFake();
  return run.status == 0 ? run.output : "exit status " + std::to_string(run.status);
}

TEST(Differential, WholeInputsAgreeWithTheReference) {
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

}  // namespace
}  // namespace tessevar
