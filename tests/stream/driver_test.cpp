/*
 * Runs the filter over the fake host, reset before each run because input, planned failures and
 * request log share one global object, and compares exit status and output.
 */
#include "frame/driver.h"

#include <gtest/gtest.h>

#include "tests/support/escaped.h"
#include "tests/support/fake_host.h"
#include "tests/support/filter_run.h"

namespace tessevar {
namespace {

using testing::escaped;
using testing::fakeHost;
using testing::kOpening;
using testing::runFilterOnFake;

TEST(Driver, OpensWithTheBannerAndAnEmptyLine) {
  struct Row {
    std::string input, expected;
  };
  // A lone CR ends a line as CR LF does, an unended last line still gets CR LF, and nothing from
  // 0x1A on comes out.
  const Row rows[] = {
      {"", "Tessevar 0.11 beta -- qorbin '98\r\n\r\n"},
      {"\r\n", kOpening + "\r\n"},
      {"one\rtwo\r\n\r\nthree", kOpening + "one\r\ntwo\r\n\r\nthree\r\n"},
      {"one\r\n\x1A"
       "two\r\n",
       kOpening + "one\r\n"},
  };
  for (const Row& row : rows) {
    testing::resetFakeHost();
    fakeHost.input = row.input;
    const testing::FilterRun run = runFilterOnFake();
    EXPECT_EQ(run.status, 0) << escaped(row.input);
    EXPECT_EQ(run.output, row.expected) << escaped(row.input) << " gave " << escaped(run.output);
  }
}

// The same u stays in the short lines and becomes you in the last sentence.
TEST(Driver, NoLineDependsOnTheLinesBeforeIt) {
  testing::resetFakeHost();
  fakeHost.input = "u  x\r\n\r\nu\r\nH3Y D00D, |-|0W R U?\r\n\r\n";
  const testing::FilterRun run = runFilterOnFake();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, kOpening + "u x\r\n\r\nu\r\nhey dood, how r you.\r\n\r\n")
      << escaped(run.output);
}

TEST(Driver, FailedBannerWriteIsReportedThere) {
  testing::resetFakeHost();
  fakeHost.outputIsDevice = true;
  fakeHost.input = "never read\r\n";
  // Write 1, the banner, stores nothing; the report is write 2 and succeeds, so it is the whole
  // output.
  fakeHost.writeOutcomes[1] = testing::Outcome{9};
  const testing::FilterRun run = runFilterOnFake();
  EXPECT_EQ(run.status, 9);
  EXPECT_EQ(run.output, "Runtime error 009 at 0000:0010.\r\n");
  EXPECT_EQ(fakeHost.served, 0u);
}

}  // namespace
}  // namespace tessevar
