#pragma once

// A host for the unit tests: it serves a given input in reads of chosen sizes, records every
// request, and makes any chosen read or write fail, come up short or meet the interrupt key.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "frame/host.h"

namespace tessevar::testing {

// What one request gets instead of the ordinary answer. A failure of 0 with a count stores
// only that many bytes; a failure of host::kInterrupted may still move `count` bytes.
struct Outcome {
  int failure = 0;
  std::size_t count = 0;
};

struct FakeHost {
  // Set up by the test.
  std::string input;
  std::vector<std::size_t> readSizes;  // most bytes of each read, the last size repeating
  bool outputIsDevice = false;
  bool inputIsTerminal = false;
  std::map<int, Outcome> readOutcomes;   // by request number, from 1
  std::map<int, Outcome> writeOutcomes;  // by request number, from 1

  // Recorded by the host.
  std::size_t served = 0;                  // input bytes handed out
  std::vector<std::string> writeRequests;  // the bytes of every write request
  std::string output;                      // the bytes that the writes stored
  std::string calls;                       // 'r' per read request, 'w' per write, in order
  int interruptWatches = 0;
  int interruptClears = 0;
};

// The host of the current test; resetFakeHost() gives a fresh one.
extern FakeHost fakeHost;
void resetFakeHost();

// Thrown by host::endProcess, so that a test can see how the process would have ended.
struct ProcessEnded {
  int status;
};

}  // namespace tessevar::testing
