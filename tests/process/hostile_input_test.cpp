// The built program on input chosen to break it: every byte value, huge lines, floods of line
// ends, the end mark everywhere, and a reader too slow to keep up. The reference model says
// what must come out.

#include <gtest/gtest.h>

#include <string>

#include "tests/reference/reference_model.h"
#include "tests/support/escaped.h"
#include "tests/support/process.h"

namespace tessevar {
namespace {

using testing::escaped;
using testing::ProcessResult;
using testing::ProcessSetup;

std::size_t lineEnds(const std::string& output) {
  std::size_t count = 0;
  for (std::size_t at = output.find("\r\n"); at != std::string::npos;
       at = output.find("\r\n", at + 2)) {
    ++count;
  }
  return count;
}

// Runs the program on `setup` and holds it to the model: exit 0, one output line per input
// line after the two opening lines, and the model's bytes.
void expectModelOutput(ProcessSetup setup, const std::string& what) {
  const std::string expected = reference::filterOutput(setup.inputBytes);
  const ProcessResult run = testing::runProgram(setup);
  EXPECT_TRUE(run.exited && run.status == 0) << what << ": status " << run.status;
  EXPECT_EQ(lineEnds(run.output), reference::splitLines(setup.inputBytes).size() + 2) << what;
  if (run.output != expected) {
    std::size_t first = 0;
    while (first < run.output.size() && first < expected.size() &&
           run.output[first] == expected[first]) {
      ++first;
    }
    ADD_FAILURE() << what << ": first difference at byte " << first << "\n got "
                  << escaped(run.output.substr(first, 40)) << "\nwant "
                  << escaped(expected.substr(first, 40));
  }
}

ProcessSetup feeding(std::string input) {
  ProcessSetup setup;
  setup.inputBytes = std::move(input);
  return setup;
}

TEST(HostileInput, EveryByteAloneAndInARun) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    expectModelOutput(feeding(std::string(1, c) + "\r\n" + std::string(300, c) + "\r\n"),
                      "byte " + std::to_string(b));
  }
}

TEST(HostileInput, MegabyteLineWithoutALineEnd) {
  std::string line;
  while (line.size() < (1u << 20)) {
    line += "|\\/|3G4 L1N3 ";
  }
  expectModelOutput(feeding(line), "a 1 MB line");
}

TEST(HostileInput, MillionCarriageReturns) {
  expectModelOutput(feeding(std::string(1000000, '\r')), "a million CRs");
}

TEST(HostileInput, EndMarkAtEveryOffset) {
  std::string base;
  while (base.size() < 300) {
    base += "H3Y D00D\r\nu  r\rk3wl\n\r\n";
  }
  base.resize(300);
  for (std::size_t at = 0; at <= base.size(); ++at) {
    expectModelOutput(feeding(base.substr(0, at) + "\x1A" + base.substr(at)),
                      "end mark at " + std::to_string(at));
  }
}

TEST(HostileInput, SlowReaderGetsEveryByteInOrder) {
  std::string input;
  for (int i = 0; input.size() < (1u << 20); ++i) {
    input += "line " + std::to_string(i) + " 0F 7H3 5L0W R34D3R 7357\r\n";
  }
  ProcessSetup setup = feeding(input);
  setup.readChunk = 4096;
  setup.readPauseMicroseconds = 500;
  expectModelOutput(setup, "a slow reader");
}

}  // namespace
}  // namespace tessevar
