#include "frame/line_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/escaped.h"
#include "tests/support/fake_host.h"
#include "tests/support/filter_run.h"

namespace tessevar {
namespace {

using testing::escaped;
using testing::fakeHost;
using testing::FilterRun;
using testing::kOpening;
using testing::Outcome;
using testing::plainText;
using testing::runFilterOnFake;

using Lines = std::vector<std::string>;

// Every line that the stream hands over for `input`, served in reads of at most `readSize`.
Lines linesOf(const std::string& input, std::size_t readSize, bool typed = false) {
  testing::resetFakeHost();
  fakeHost.input = input;
  fakeHost.readSizes = {readSize};
  fakeHost.inputIsTerminal = typed;
  openStreams();
  Lines lines;
  LineBuffer line;
  // A stream that stops consuming would loop for ever; no input has more lines than bytes.
  while (!atEndOfInput() && lines.size() <= input.size()) {
    readLine(line);
    lines.emplace_back(line.text());
  }
  EXPECT_TRUE(atEndOfInput()) << "the end of the input is final";
  return lines;
}

std::string shown(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += escaped(line) + " ";
  }
  return text;
}

struct LineRow {
  std::string input;
  Lines expected;
};

void expectLines(const std::vector<LineRow>& rows, bool typed) {
  for (const LineRow& row : rows) {
    // Block boundaries have no effect: every read size from one byte to a whole block gives
    // the same lines, a CR LF split across two reads included.
    for (std::size_t size = 1; size <= kBlockSize; ++size) {
      const Lines got = linesOf(row.input, size, typed);
      ASSERT_EQ(got, row.expected) << "input " << escaped(row.input) << " in reads of " << size
                                   << "\n got " << shown(got) << "\nwant " << shown(row.expected);
    }
  }
}

TEST(LineStream, LineRules) {
  const std::string x255(255, 'x');
  expectLines(
      {
          {"", {}},
          {"abc\r\n", {"abc"}},
          {"abc", {"abc"}},
          {"abc\r", {"abc"}},
          {"\r\n\r\n", {"", ""}},
          {"a\rb", {"a", "b"}},
          {"a\r\r\nb", {"a", "", "b"}},
          {"a\nb\n", {"a\nb\n"}},
          {"\n", {"\n"}},
          {"ab\x1A"
           "cd\r\n",
           {"ab"}},
          {"\x1A"
           "abc\r\n",
           {}},
          {"a\r\n\x1A\r\n", {"a"}},
          {"a\r\x1A", {"a"}},
          {x255 + "\r\ny", {x255, "y"}},
          {x255 + "x\r\ny", {x255, "y"}},
          {x255 + std::string(45, 'z') + "\r\ny", {x255, "y"}},
          {x255 + std::string(5, 'z') +
               "\x1A"
               "y\r\n",
           {x255}},
          {x255 + "zz\ry", {x255, "y"}},
          {std::string(127, 'x') + "\r\ny", {std::string(127, 'x'), "y"}},
          {std::string("\0\t\f\x80\xFF", 5) + "\r\n", {std::string("\0\t\f\x80\xFF", 5)}},
      },
      false);
}

TEST(LineStream, LfEndsATypedLine) {
  expectLines(
      {
          {"abc\n", {"abc"}},
          {"a\nb\n", {"a", "b"}},
          {"a\n\nb", {"a", "", "b"}},
          {"abc\r\ndef\r\n", {"abc", "def"}},
          {std::string(300, 'x') + "\ny\n", {std::string(255, 'x'), "y"}},
      },
      true);
}

TEST(LineStream, EndMarkIsNeverConsumed) {
  EXPECT_EQ(linesOf("ab\x1A"
                    "cd",
                    1),
            Lines{"ab"});
  EXPECT_EQ(fakeHost.served, 3u) << "nothing after the end mark is read";
}

TEST(LineStream, BytesPassUnchanged) {
  std::string line;
  for (int b = 0; b < 256; ++b) {
    if (b != '\r' && b != kEofMark) {
      line += static_cast<char>(b);
    }
  }
  const std::string first = line.substr(0, 200);
  const std::string second = line.substr(200);
  testing::resetFakeHost();
  fakeHost.input = first + "\r\n" + second + "\r\n";
  openStreams();
  LineBuffer buffer;
  for (int i = 0; i < 2; ++i) {
    readLine(buffer);
    writeLine(buffer.text());
  }
  finishStreams();
  EXPECT_EQ(fakeHost.output, fakeHost.input);
  EXPECT_EQ(pendingIoError, 0);
}

TEST(LineStream, EmptyTextWritesTheLineEndAlone) {
  testing::resetFakeHost();
  openStreams();
  writeLine("");
  finishStreams();
  EXPECT_EQ(fakeHost.output, "\r\n");
}

// Lines of different lengths that the normaliser passes unchanged.
std::string numberedLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "line " + plainText(static_cast<std::size_t>(i % 13 + 1)) + "\r\n";
  }
  return text;
}

TEST(LineStream, FilesAndPipesGetWholeBlocks) {
  testing::resetFakeHost();
  fakeHost.input = numberedLines(100);
  const FilterRun run = runFilterOnFake();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, kOpening + fakeHost.input);
  ASSERT_GT(fakeHost.writeRequests.size(), 2u);
  for (std::size_t i = 0; i + 1 < fakeHost.writeRequests.size(); ++i) {
    EXPECT_EQ(fakeHost.writeRequests[i].size(), kBlockSize) << "request " << i;
  }
  EXPECT_LT(fakeHost.writeRequests.back().size(), kBlockSize);
}

TEST(LineStream, DevicesGetEveryLineBeforeTheNextRead) {
  testing::resetFakeHost();
  fakeHost.outputIsDevice = true;
  fakeHost.inputIsTerminal = true;
  fakeHost.input = "hey\nthere\n";
  fakeHost.readSizes = {4, 6};  // what a terminal hands over: one typed line a read
  const FilterRun run = runFilterOnFake();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(fakeHost.writeRequests, (Lines{kOpening, "hey\r\n", "there\r\n"}));
  // Each answer is written before the next line is asked for, and nothing waits for a byte
  // after the LF: the third read is the one that meets the end of the input.
  EXPECT_EQ(fakeHost.calls, "wrwrwr");
}

TEST(LineStream, ALongLineReachesADeviceWhole) {
  testing::resetFakeHost();
  fakeHost.outputIsDevice = true;
  const std::string text = plainText(200);
  fakeHost.input = text + "\r\n";
  const FilterRun run = runFilterOnFake();
  EXPECT_EQ(run.output, kOpening + fakeHost.input);
  const Lines expected = {kOpening, text.substr(0, 128), text.substr(128) + "\r\n"};
  EXPECT_EQ(fakeHost.writeRequests, expected);
}

// A read failure stops the run right after the driver call during which it happened, with the
// output that was waiting written before the report.
TEST(LineStream, FailedReadStopsAtOnce) {
  const std::string a = plainText(100), b = "b" + plainText(99), c = "c" + plainText(99);
  const std::string input = a + "\r\n" + b + "\r\n" + c + "\r\n";
  struct Row {
    int failingRead;
    std::string before;
    std::string report;
  };
  // Reads of 128 bytes: the 1st and 4th come from the end-of-input test, the 2nd and 3rd
  // from the middle of lines 2 and 3.
  const Row rows[] = {
      {1, "", "Runtime error 006 at 0000:0020.\r\n"},
      {2, a + "\r\n", "Runtime error 006 at 0000:0030.\r\n"},
      {3, a + "\r\n" + b + "\r\n", "Runtime error 006 at 0000:0030.\r\n"},
      {4, input, "Runtime error 006 at 0000:0020.\r\n"},
  };
  for (const Row& row : rows) {
    testing::resetFakeHost();
    fakeHost.input = input;
    fakeHost.readOutcomes[row.failingRead] = Outcome{6};
    const FilterRun run = runFilterOnFake();
    EXPECT_EQ(run.status, 6) << "read " << row.failingRead;
    EXPECT_EQ(run.output, kOpening + row.before + row.report)
        << "read " << row.failingRead << ": " << escaped(run.output);
    EXPECT_EQ(std::count(fakeHost.calls.begin(), fakeHost.calls.end(), 'r'), row.failingRead)
        << "no read after the failed one";
  }
}

// One run of the whole filter over the fake host with some requests made to fail, come up
// short or meet the interrupt key, and what it must end with.
struct FaultRow {
  const char* name = "";
  std::string input{};
  bool device = false;
  std::vector<std::size_t> readSizes{};
  std::map<int, Outcome> reads{};   // by request number, from 1
  std::map<int, Outcome> writes{};  // by request number, from 1
  int status = 0;
  std::string output{};
  Lines writeRequests{};  // every write request in order, the report's included
  int interruptClears = 0;
};

void expectFaults(const std::vector<FaultRow>& rows) {
  for (const FaultRow& row : rows) {
    testing::resetFakeHost();
    fakeHost.input = row.input;
    fakeHost.outputIsDevice = row.device;
    fakeHost.readSizes = row.readSizes;
    fakeHost.readOutcomes = row.reads;
    fakeHost.writeOutcomes = row.writes;
    const FilterRun run = runFilterOnFake();
    EXPECT_EQ(run.status, row.status) << row.name;
    EXPECT_EQ(run.output, row.output)
        << row.name << "\n got " << escaped(run.output) << "\nwant " << escaped(row.output);
    EXPECT_EQ(fakeHost.writeRequests, row.writeRequests)
        << row.name << "\n got " << shown(fakeHost.writeRequests) << "\nwant "
        << shown(row.writeRequests);
    EXPECT_EQ(fakeHost.interruptClears, row.interruptClears) << row.name;
  }
}

// A failed or short write drops its block, is never written again, and stops the run at the
// driver's next check; a writeLine that has begun still copies the rest of its text, so what
// is written on the way out is the line from the end of the failed block on.
TEST(LineStream, FailedWrites) {
  // The part of a first line that fits into the first block after the opening.
  const std::size_t room = kBlockSize - kOpening.size();
  const std::string text = plainText(200);
  const std::string longest = plainText(kMaxLineLength);
  const std::string first = (kOpening + text).substr(0, kBlockSize);
  const std::string writeReport = "Runtime error 028 at 0000:0040.\r\n";
  expectFaults({
      {.name = "a failed block",
       .input = text + "\r\nnever\r\n",
       .writes = {{1, Outcome{28}}},
       .status = 28,
       .output = text.substr(room) + writeReport,
       .writeRequests = {first, text.substr(room), writeReport}},
      {.name = "a later failed block replaces the pending code",
       .input = longest + "\r\n",
       .writes = {{1, Outcome{28}}, {2, Outcome{5}}},
       .status = 5,
       .output = longest.substr(room + kBlockSize) + "Runtime error 005 at 0000:0040.\r\n",
       .writeRequests = {(kOpening + longest).substr(0, kBlockSize),
                         longest.substr(room, kBlockSize), longest.substr(room + kBlockSize),
                         "Runtime error 005 at 0000:0040.\r\n"}},
      {.name = "a short write to a file is a full medium",
       .input = text + "\r\n",
       .writes = {{1, Outcome{0, 100}}},
       .status = 101,
       .output = first.substr(0, 100) + text.substr(room) + "Runtime error 101 at 0000:0040.\r\n",
       .writeRequests = {first, text.substr(room), "Runtime error 101 at 0000:0040.\r\n"}},
      {.name = "the last write at the end of the input",
       .input = "hello\r\n",
       .writes = {{1, Outcome{28}}},
       .status = 28,
       .output = "Runtime error 028 at 0000:0050.\r\n",
       .writeRequests = {kOpening + "hello\r\n", "Runtime error 028 at 0000:0050.\r\n"}},
      {.name = "the last write on the way out keeps the first failure",
       .input = "hello\r\n",
       .reads = {{1, Outcome{6}}},
       .writes = {{1, Outcome{28}}},
       .status = 6,
       .output = "Runtime error 006 at 0000:0020.\r\n",
       .writeRequests = {kOpening, "Runtime error 006 at 0000:0020.\r\n"}},
      {.name = "a device takes a block in parts",
       .device = true,
       .writes = {{1, Outcome{0, 10}}, {2, Outcome{0, 1}}},
       .output = kOpening,
       .writeRequests = {kOpening, kOpening.substr(10), kOpening.substr(11)}},
      {.name = "a device that takes nothing is full",
       .device = true,
       .writes = {{1, Outcome{0, 0}}},
       .status = 101,
       .output = "Runtime error 101 at 0000:0010.\r\n",
       .writeRequests = {kOpening, "Runtime error 101 at 0000:0010.\r\n"}},
  });
}

// The failure number in the report is three decimal digits, each place of it its own.
TEST(LineStream, ReportWritesEveryDigitOfTheNumber) {
  std::vector<FaultRow> rows;
  for (const auto& [code, digits] : std::vector<std::pair<int, std::string>>{{1, "001"},
                                                                             {9, "009"},
                                                                             {10, "010"},
                                                                             {99, "099"},
                                                                             {100, "100"},
                                                                             {109, "109"},
                                                                             {190, "190"},
                                                                             {200, "200"},
                                                                             {255, "255"}}) {
    const std::string report = "Runtime error " + digits + " at 0000:0050.\r\n";
    rows.push_back({.name = "a failure number",
                    .input = "hello\r\n",
                    .writes = {{1, Outcome{code}}},
                    .status = code,
                    .output = report,
                    .writeRequests = {kOpening + "hello\r\n", report}});
  }
  expectFaults(rows);
}

// The interrupt key ends the run with 255 and no report, after the output held back is
// written once more with the key forgotten; a second press during that write is final.
TEST(LineStream, Interrupts) {
  const std::string lines = numberedLines(30);
  const std::string block = (kOpening + lines).substr(0, kBlockSize);
  expectFaults({
      {.name = "an interrupted read writes what was answered",
       .input = "one\r\ntwo",
       .readSizes = {5},
       .reads = {{2, Outcome{host::kInterrupted}}},
       .status = 255,
       .output = kOpening + "one\r\n",
       .writeRequests = {kOpening + "one\r\n"},
       .interruptClears = 1},
      {.name = "an interrupted write keeps the rest of its block",
       .input = lines,
       .writes = {{1, Outcome{host::kInterrupted, 50}}},
       .status = 255,
       .output = block,
       .writeRequests = {block, block.substr(50)},
       .interruptClears = 1},
      {.name = "an interrupt on the way out is not pressed twice",
       .input = "one\r\n",
       .readSizes = {5},
       .reads = {{2, Outcome{host::kInterrupted}}},
       .writes = {{1, Outcome{host::kInterrupted}}},
       .status = 255,
       .output = "",
       .writeRequests = {kOpening + "one\r\n"},
       .interruptClears = 1},
  });
}

}  // namespace
}  // namespace tessevar
