#include "fuzz/fuzz_checks.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "frame/line_stream.h"
#include "normalize/fast/widths.h"
#include "normalize/stages.h"
#include "normalize/tessevar.h"
#include "tests/reference/reference_model.h"
#include "tests/support/escaped.h"
#include "tests/support/fake_host.h"
#include "tests/support/filter_run.h"

namespace tessevar::fuzzing {

namespace {

using testing::escaped;
using testing::fakeHost;

bool inFinalAlphabet(unsigned char c) {
  return c == ' ' || c == '"' || c == '\'' || c == '(' || c == ')' || c == ',' || c == '-' ||
         c == '.' || (c >= 'a' && c <= 'z');
}

// `text` from `pos` on, at most `count` bytes; empty when pos lies beyond it.
std::string slice(const std::string& text, std::size_t pos, std::size_t count = std::string::npos) {
  return pos >= text.size() ? std::string() : text.substr(pos, count);
}

enum class Fault { kNone, kReadFails, kWriteFails, kWriteShort, kReadInterrupted };

struct StreamCase {
  bool device = false;
  Fault fault = Fault::kNone;
  int call = 1;   // the request that meets the fault, from 1
  int value = 1;  // the failure code, or the bytes a short write stores
  std::vector<std::size_t> readSizes;
  std::string input;
};

// Reads the case from the fuzzer's bytes; missing header bytes count as 0.
StreamCase parse(std::string_view data) {
  std::size_t at = 0;
  const auto next = [&]() -> unsigned {
    return at < data.size() ? static_cast<unsigned char>(data[at++]) : 0u;
  };
  StreamCase c;
  const unsigned flags = next();
  c.device = (flags & 1) != 0;
  c.fault = static_cast<Fault>((flags >> 1) % 5);
  c.call = 1 + static_cast<int>(next() % 16);
  const unsigned value = next();
  c.value = c.fault == Fault::kWriteShort ? static_cast<int>(value % kBlockSize)
                                          : 1 + static_cast<int>(value % 255);
  const unsigned sizes = next() % 16;
  for (unsigned i = 0; i < sizes; ++i) {
    c.readSizes.push_back(1 + next() % kBlockSize);
  }
  c.input = std::string(data.substr(std::min(at, data.size())));
  return c;
}

testing::FilterRun run(const StreamCase& c, bool withFault) {
  testing::resetFakeHost();
  fakeHost.input = c.input;
  fakeHost.readSizes = c.readSizes;
  fakeHost.outputIsDevice = c.device && !withFault;
  if (withFault) {
    switch (c.fault) {
      case Fault::kNone:
        break;
      case Fault::kReadFails:
        fakeHost.readOutcomes[c.call] = {c.value, 0};
        break;
      case Fault::kWriteFails:
        fakeHost.writeOutcomes[c.call] = {c.value, 0};
        break;
      case Fault::kWriteShort:
        fakeHost.writeOutcomes[c.call] = {0, static_cast<std::size_t>(c.value)};
        break;
      case Fault::kReadInterrupted:
        fakeHost.readOutcomes[c.call] = {host::kInterrupted, 0};
        break;
    }
  }
  return testing::runFilterOnFake();
}

std::string report(int code, int location) {
  char text[40];
  std::snprintf(text, sizeof text, "Runtime error %03d at 0000:00%d0.\r\n", code, location);
  return text;
}

// The failure report that ends `output`, with the locations allowed for the fault; "" when
// there is none.
std::string reportAtEnd(const std::string& output, int code, std::initializer_list<int> where) {
  for (const int location : where) {
    const std::string line = report(code, location);
    if (output.size() >= line.size() &&
        output.compare(output.size() - line.size(), line.size(), line) == 0) {
      return line;
    }
  }
  return "";
}

// True when `output` is the start of `expected` up to the end of a line: all that the filter
// answered before it stopped reading, and nothing cut short.
bool answeredLines(const std::string& output, const std::string& expected) {
  return output.size() >= 2 && output.compare(output.size() - 2, 2, "\r\n") == 0 &&
         output == expected.substr(0, output.size());
}

std::string checkFault(const StreamCase& c, const std::string& expected) {
  const testing::FilterRun faulty = run(c, true);
  const long reads = std::count(fakeHost.calls.begin(), fakeHost.calls.end(), 'r');
  const long writes = std::count(fakeHost.calls.begin(), fakeHost.calls.end(), 'w');
  if (faulty.status == 0) {
    // Only when the fault never came into play: the request was not made, or a short write
    // was asked for no more than it stores.
    const bool reached = (c.fault == Fault::kReadFails || c.fault == Fault::kReadInterrupted)
                             ? reads >= c.call
                             : writes >= c.call && c.fault == Fault::kWriteFails;
    if (reached || faulty.output != expected) {
      return "a fault that was met ended with status 0: " + escaped(faulty.output);
    }
    return "";
  }
  if (c.fault == Fault::kReadInterrupted) {
    if (faulty.status != 255 || !answeredLines(faulty.output, expected) || reads != c.call) {
      return "interrupt: status " + std::to_string(faulty.status) + ", output " +
             escaped(faulty.output);
    }
    return "";
  }
  const bool readFault = c.fault == Fault::kReadFails;
  const int code = c.fault == Fault::kWriteShort ? 101 : c.value;
  if (faulty.status != code) {
    return "status " + std::to_string(faulty.status) + " for code " + std::to_string(code);
  }
  const std::string line = readFault ? reportAtEnd(faulty.output, code, {2, 3})
                                     : reportAtEnd(faulty.output, code, {1, 4, 5});
  if (line.empty()) {
    return "no report of code " + std::to_string(code) +
           " at an expected place: " + escaped(faulty.output);
  }
  const std::string body = faulty.output.substr(0, faulty.output.size() - line.size());
  if (readFault) {
    if (!answeredLines(body, expected)) {
      return "output before a failed read is not the lines answered: " + escaped(body);
    }
    if (reads != c.call) {
      return "reads went on after the failed one: " + fakeHost.calls;
    }
    return "";
  }
  // Blocks before the failed one arrived whole, and the failed block lost all it did not
  // store. After it comes exactly the rest of the line whose copying filled the block: its
  // text up to the line end, or the LF when the CR filled the block, or nothing when the
  // line end filled it or the block was the last one, written at the end of the input.
  const std::size_t before = static_cast<std::size_t>(c.call - 1) * kBlockSize;
  const std::size_t stored = c.fault == Fault::kWriteShort ? static_cast<std::size_t>(c.value) : 0;
  const std::size_t after = before + kBlockSize;
  const bool last = after > expected.size();
  std::string rest;
  if (!last && expected[after - 1] == '\r') {
    rest = "\n";
  } else if (!last && expected[after - 1] != '\n') {
    rest = slice(expected, after, expected.find("\r\n", after) - after);
  }
  const std::string wanted = slice(expected, 0, before + stored) + rest;
  if (body != wanted) {
    return "output around a failed write: " + escaped(body) + "\nexpected " + escaped(wanted);
  }
  if (line != report(code, last ? 5 : 4)) {
    return "a failed write reported as " + escaped(line);
  }
  return "";
}

}  // namespace

std::string checkNormalize(std::string_view data) {
  if (data.size() > static_cast<std::size_t>(kMaxLineLength)) {
    return "";
  }
  const std::string model = reference::normalize(data);
  // The program's own choice of width, then every width that the processor runs.
  for (int k = -1; k < static_cast<int>(std::size(fast::kWidths)); ++k) {
    const bool chosen = k < 0;
    if (!chosen && !fast::widthRuns(fast::kWidths[k])) {
      continue;
    }
    const std::string name = chosen ? "normalizeLine" : fast::widthName(fast::kWidths[k]);
    LineBuffer line;
    line.assign(data);
    if (chosen) {
      normalizeLine(line);
    } else {
      fast::normalizeLineAt(fast::kWidths[k], line);
    }
    const std::string got(line.text());
    if (got.size() > static_cast<std::size_t>(kMaxLineLength)) {
      return name + ": longer than a line: " + escaped(got);
    }
    if (!std::all_of(got.begin(), got.end(),
                     [](char c) { return inFinalAlphabet(static_cast<unsigned char>(c)); })) {
      return name + ": a byte outside the final alphabet: " + escaped(got);
    }
    if (got != model) {
      return name + " for " + escaped(data) + "\n program " + escaped(got) + "\n model   " +
             escaped(model);
    }
  }
  return "";
}

namespace {

std::string checkStreamAtActiveWidth(const StreamCase& c, const std::string& expected) {
  const testing::FilterRun plain = run(c, false);
  if (plain.status != 0 || plain.output != expected) {
    return "for " + escaped(c.input) + "\n program " + escaped(plain.output) + " (status " +
           std::to_string(plain.status) + ")\n model   " + escaped(expected);
  }
  StreamCase whole = c;
  whole.readSizes.clear();
  whole.device = false;
  if (run(whole, false).output != expected) {
    return "whole blocks give other output for " + escaped(c.input);
  }
  return c.fault == Fault::kNone ? "" : checkFault(c, expected);
}

// The library's text entry over the case's input, cut where the case's reads would cut it:
// its lines must be the run's, and no call may write more than the room its header promises.
std::string checkTextEntry(const StreamCase& c, const std::string& expected) {
  tessevar_text state;
  tessevar_text_begin(&state);
  std::string output;
  std::size_t at = 0;
  for (std::size_t i = 0; at < c.input.size(); ++i) {
    const std::size_t size = c.readSizes.empty()      ? kBlockSize
                             : i < c.readSizes.size() ? c.readSizes[i]
                                                      : c.readSizes.back();
    const std::size_t length = std::min(size, c.input.size() - at);
    std::vector<char> out(TESSEVAR_TEXT_OUT_MAX(length));
    const std::size_t written =
        tessevar_normalize_text(&state, c.input.data() + at, length, out.data());
    if (written > out.size()) {
      return "the text entry wrote " + std::to_string(written) + " bytes for a chunk of " +
             std::to_string(length) + " of " + escaped(c.input);
    }
    output.append(out.data(), written);
    at += length;
  }
  char last[TESSEVAR_MAX_LINE + 2];
  output.append(last, tessevar_text_finish(&state, last));
  const std::string lines = expected.substr(testing::kOpening.size());
  if (output != lines) {
    return "text entry for " + escaped(c.input) + "\n gave  " + escaped(output) + "\n model " +
           escaped(lines);
  }
  return "";
}

}  // namespace

std::string checkStream(std::string_view data) {
  const StreamCase c = parse(data);
  const std::string expected = reference::filterOutput(c.input);
  // The whole filter at each width that the processor runs, and then at the program's own.
  const fast::Width chosen = fast::activeWidth();
  std::string fault;
  for (const fast::Width width : fast::kWidths) {
    if (fault.empty() && fast::widthRuns(width)) {
      fast::useWidth(width);
      fault = checkStreamAtActiveWidth(c, expected);
      if (!fault.empty()) {
        fault = std::string(fast::widthName(width)) + ": " + fault;
      }
    }
  }
  fast::useWidth(chosen);
  return fault.empty() ? checkTextEntry(c, expected) : fault;
}

}  // namespace tessevar::fuzzing
