/*
 * Answers the host calls from one global record: reads and writes log a letter, look up a planned
 * outcome by request number, and otherwise move bytes from the input or to the output.
 */
#include "tests/support/fake_host.h"

#include <algorithm>
#include <cstring>

namespace tessevar::testing {

FakeHost fakeHost;

void resetFakeHost() {
  // Also empties the call log, so request numbers start at 1 again.
  fakeHost = FakeHost{};
}

namespace {

std::size_t readSizeFor(std::size_t request, std::size_t asked) {
  const std::vector<std::size_t>& sizes = fakeHost.readSizes;
  if (sizes.empty()) {
    return asked;
  }
  // The index is zero-based and stops at the last entry: sizes {4, 6} allow 4, 6, 6 and so on.
  return std::min(asked, sizes[std::min(request, sizes.size() - 1)]);
}

}  // namespace

}  // namespace tessevar::testing

namespace tessevar::host {

using testing::fakeHost;

void watchInterrupt() {
  ++fakeHost.interruptWatches;
}

void clearInterrupt() {
  ++fakeHost.interruptClears;
}

Transfer readInput(unsigned char* into, std::size_t size) {
  // Counted before this call is logged, hence the + 1.
  const int request =
      static_cast<int>(std::count(fakeHost.calls.begin(), fakeHost.calls.end(), 'r')) + 1;
  fakeHost.calls += 'r';
  if (auto outcome = fakeHost.readOutcomes.find(request); outcome != fakeHost.readOutcomes.end()) {
    // A planned read failure hands out no bytes and leaves the input position alone.
    return {0, outcome->second.failure};
  }
  const std::size_t left = fakeHost.input.size() - fakeHost.served;
  // Once the input is used up this is 0, returned without a failure.
  const std::size_t count =
      std::min(left, testing::readSizeFor(static_cast<std::size_t>(request - 1), size));
  std::memcpy(into, fakeHost.input.data() + fakeHost.served, count);
  fakeHost.served += count;
  return {count, 0};
}

Transfer writeOutput(const unsigned char* from, std::size_t size) {
  const int request =
      static_cast<int>(std::count(fakeHost.calls.begin(), fakeHost.calls.end(), 'w')) + 1;
  fakeHost.calls += 'w';
  const std::string bytes(reinterpret_cast<const char*>(from), size);
  // Recorded in full before the outcome applies, so failed and short writes show up too.
  fakeHost.writeRequests.push_back(bytes);
  Transfer result = {size, 0};
  if (auto outcome = fakeHost.writeOutcomes.find(request);
      outcome != fakeHost.writeOutcomes.end()) {
    // Outcome{28} stores nothing, Outcome{0, 10} at most 10 bytes without a failure.
    result = {std::min(size, outcome->second.count), outcome->second.failure};
  }
  fakeHost.output += bytes.substr(0, result.count);
  return result;
}

bool outputIsCharacterDevice() {
  return fakeHost.outputIsDevice;
}

bool inputIsTerminal() {
  return fakeHost.inputIsTerminal;
}

void endProcess(int status) {
  // Throwing keeps control from returning to the caller.
  throw testing::ProcessEnded{status};
}

}  // namespace tessevar::host
