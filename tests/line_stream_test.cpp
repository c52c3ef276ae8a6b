/*
 * Checks how input bytes become lines and how lines become write requests, against an in-memory
 * host instead of real descriptors. The line tests call the stream functions directly, while the
 * blocking, failure and interrupt tests run the whole filter and compare its status, its output
 * and the requests the host received. All of them share the global fake host, so each case resets
 * it first, then sets input and outcomes, and only then opens the streams or starts the run. In
 * the failure tests the address in the report tells which step failed: 0010 the opening, 0020 the
 * end-of-input test, 0030 reading a line, 0040 writing one, 0050 the final flush.
 */
#include "frame/line_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/escaped.h"
#include "tests/fake_host.h"
#include "tests/filter_run.h"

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
    // The text is copied into a string of its own here, because the next readLine reuses the same
    // buffer.
    lines.emplace_back(line.text());
  }
  // Asks once more after the loop has seen the end. It also fails when the loop stopped at its
  // line limit instead.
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

// Expected lines carry no line end. An empty list means that no line is handed over at all, which
// differs from a list holding one empty string.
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
      // ASSERT leaves this helper at the first mismatch, so one broken rule reports a single read
      // size and skips the remaining rows.
      ASSERT_EQ(got, row.expected) << "input " << escaped(row.input) << " in reads of " << size
                                   << "\n got " << shown(got) << "\nwant " << shown(row.expected);
    }
  }
}

// In untyped input CR ends a line and takes a following LF with it, while a lone LF is ordinary
// text. Byte 1A ends the input wherever it stands, even in the part of a line that is being
// dropped. A line keeps 255 bytes and loses the rest up to its CR: 255 x and 45 z give the x
// alone. With 127 x the CR is byte 128, so in full-block reads its LF arrives with the next block.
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

// From a terminal a lone LF ends the line too, and CR LF still counts as one end, not two. The
// 255-byte limit holds as before, with the surplus dropped up to the LF.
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
  // In one-byte reads a, b and the mark make three. The extra end-of-input test in linesOf must
  // not fetch a fourth.
  EXPECT_EQ(fakeHost.served, 3u) << "nothing after the end mark is read";
}

TEST(LineStream, BytesPassUnchanged) {
  std::string line;
  for (int b = 0; b < 256; ++b) {
    // CR would end the line and the mark would end the input. LF stays in, since this input is not
    // typed.
    if (b != '\r' && b != kEofMark) {
      line += static_cast<char>(b);
    }
  }
  // The 254 bytes are split into lines of 200 and 54, both within the 255-byte limit, so nothing
  // is cut.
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
  // The output is 258 bytes, two blocks of 128 and 2 bytes over; this call writes out that
  // remainder.
  finishStreams();
  EXPECT_EQ(fakeHost.output, fakeHost.input);
  // No driver runs here to turn a stored failure into a status, so the code is checked directly.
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
    // Lines run from 8 to 20 bytes with their CR LF, so their ends fall at varying places in the
    // blocks.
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
  // Makes sure that the loop below has full blocks to check and that back() has an element. The
  // opening and the 100 lines come to 1418 bytes: eleven blocks and a last request of 10.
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
  // The answers end in CR LF although the lines were typed with LF alone.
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
  // The opening has already gone out by itself, so the line starts in an empty block: 128 bytes,
  // then the other 72 with the CR LF.
  const Lines expected = {kOpening, text.substr(0, 128), text.substr(128) + "\r\n"};
  EXPECT_EQ(fakeHost.writeRequests, expected);
}

// A read failure stops the run right after the driver call during which it happened, with the
// output that was waiting written before the report.
TEST(LineStream, FailedReadStopsAtOnce) {
  // Each line takes 102 bytes with its end. Read 2 is therefore needed 26 bytes into line b and
  // read 3 after 52 bytes of line c; when it fails, the part already taken is not written.
  const std::string a = plainText(100), b = "b" + plainText(99), c = "c" + plainText(99);
  const std::string input = a + "\r\n" + b + "\r\n" + c + "\r\n";
  struct Row {
    // Counted from 1, as are the keys of the fake host's outcome tables.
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

TEST(LineStream, FailedWriteStillCopiesTheRestOfTheLine) {
  testing::resetFakeHost();
  // The opening takes 36 bytes of the first block, so it fills after 92 of the 200 bytes.
  const std::string text = plainText(200);
  fakeHost.input = text + "\r\nnever\r\n";
  fakeHost.writeOutcomes[1] = Outcome{28};
  const FilterRun run = runFilterOnFake();
  EXPECT_EQ(run.status, 28);
  // The failed block is dropped; the other 108 bytes are written on the way out, without a
  // line end, and the next line is never read.
  EXPECT_EQ(run.output, text.substr(92) + "Runtime error 028 at 0000:0040.\r\n");
  // The failed block, the 108 remaining bytes and the report.
  EXPECT_EQ(fakeHost.writeRequests.size(), 3u);
}

// The first block holds the 36-byte opening and 92 bytes of text, the second the next 128. Both
// fail, so only the last 35 bytes, from offset 220, come out, and the status is the later code, 5
// and not 28.
TEST(LineStream, ALaterFailedBlockReplacesThePendingCode) {
  testing::resetFakeHost();
  const std::string text = plainText(255);
  fakeHost.input = text + "\r\n";
  fakeHost.writeOutcomes[1] = Outcome{28};
  fakeHost.writeOutcomes[2] = Outcome{5};
  const FilterRun run = runFilterOnFake();
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.output, text.substr(220) + "Runtime error 005 at 0000:0040.\r\n");
}

TEST(LineStream, ShortWriteToAFileIsAFullMedium) {
  testing::resetFakeHost();
  const std::string text = plainText(200);
  fakeHost.input = text + "\r\n";
  // No failure code, but only 100 of the 128 bytes are taken. For a file this becomes error 101,
  // and the other 28 bytes are lost, not retried.
  fakeHost.writeOutcomes[1] = Outcome{0, 100};
  const FilterRun run = runFilterOnFake();
  EXPECT_EQ(run.status, 101);
  const std::string block = (kOpening + text).substr(0, kBlockSize);
  EXPECT_EQ(run.output,
            block.substr(0, 100) + text.substr(92) + "Runtime error 101 at 0000:0040.\r\n");
}

// Opening and answer are 43 bytes and never fill a block, so the first write is the final flush,
// after the last line has been handled.
TEST(LineStream, FailedLastWriteIsAFailure) {
  testing::resetFakeHost();
  fakeHost.input = "hello\r\n";
  fakeHost.writeOutcomes[1] = Outcome{28};
  const FilterRun run = runFilterOnFake();
  EXPECT_EQ(run.status, 28);
  EXPECT_EQ(run.output, "Runtime error 028 at 0000:0050.\r\n");
}

// The failed read leaves the 36-byte opening waiting. Writing it on the way out fails as well, yet
// status and report keep code 6.
TEST(LineStream, FailedLastWriteOnTheWayOutKeepsTheFirstFailure) {
  testing::resetFakeHost();
  fakeHost.input = "hello\r\n";
  fakeHost.readOutcomes[1] = Outcome{6};
  fakeHost.writeOutcomes[1] = Outcome{28};
  const FilterRun run = runFilterOnFake();
  EXPECT_EQ(run.status, 6);
  EXPECT_EQ(run.output, "Runtime error 006 at 0000:0020.\r\n");
}

TEST(LineStream, DeviceTakesABlockInParts) {
  testing::resetFakeHost();
  fakeHost.outputIsDevice = true;
  fakeHost.writeOutcomes[1] = Outcome{0, 10};
  fakeHost.writeOutcomes[2] = Outcome{0, 1};
  const FilterRun run = runFilterOnFake();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, kOpening);
  // Unlike a file, a device is asked again for whatever it left: requests of 36, 26 and 25 bytes.
  const Lines expected = {kOpening, kOpening.substr(10), kOpening.substr(11)};
  EXPECT_EQ(fakeHost.writeRequests, expected);
}

TEST(LineStream, DeviceThatTakesNothingIsFull) {
  testing::resetFakeHost();
  fakeHost.outputIsDevice = true;
  // Success with no byte taken must count as an error, since asking again could go on for ever.
  fakeHost.writeOutcomes[1] = Outcome{0, 0};
  const FilterRun run = runFilterOnFake();
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.output, "Runtime error 101 at 0000:0010.\r\n");
}

TEST(LineStream, InterruptedReadWritesWhatWasAnswered) {
  testing::resetFakeHost();
  fakeHost.input = "one\r\ntwo";
  fakeHost.readSizes = {5};
  fakeHost.readOutcomes[2] = Outcome{host::kInterrupted};
  const FilterRun run = runFilterOnFake();
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.output, kOpening + "one\r\n") << "no report";
  // A host that has noted the key moves no byte, so the waiting answer can be written only once
  // the interrupt is cleared.
  EXPECT_EQ(fakeHost.interruptClears, 1);
}

TEST(LineStream, InterruptedWriteKeepsTheRestOfItsBlock) {
  testing::resetFakeHost();
  fakeHost.input = numberedLines(30);
  // The key comes after 50 bytes of the first block. The other 78 are kept and go out in the
  // second request, but nothing beyond that block follows, whereas a failed write drops its block
  // and still writes the rest of the line.
  fakeHost.writeOutcomes[1] = Outcome{host::kInterrupted, 50};
  const FilterRun run = runFilterOnFake();
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.output, (kOpening + fakeHost.input).substr(0, kBlockSize));
  EXPECT_EQ(fakeHost.writeRequests.size(), 2u);
}

// A second interrupt, during the final write, is not followed by another attempt: the waiting
// output is given up after one request and the status stays 255.
TEST(LineStream, InterruptOnTheWayOutIsNotPressedTwice) {
  testing::resetFakeHost();
  fakeHost.input = "one\r\n";
  fakeHost.readSizes = {5};
  fakeHost.readOutcomes[2] = Outcome{host::kInterrupted};
  fakeHost.writeOutcomes[1] = Outcome{host::kInterrupted};
  const FilterRun run = runFilterOnFake();
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(fakeHost.writeRequests.size(), 1u);
}

}  // namespace
}  // namespace tessevar
