#include <vector>

#include "tools/parallel/message.h"
#include "tools/parallel/run.h"
#include "tools/parallel/system.h"

namespace tessevar::parallel {

namespace {

struct Running {
  int pid = -1;
  int output = -1;
  bool done = false;
  sys::Exit exit = {};
};

}  // namespace

int runHere(const Input& input, const std::vector<Part>& parts, unsigned slots,
            std::uint64_t bannerLength) {
  const unsigned char* bytes = sys::mapWhole(input.fd, input.end);
  unsigned char* endMarks = sys::sharedBytes(parts.size());
  if (bytes == nullptr || endMarks == nullptr) {
    complain("input", "cannot be mapped into memory");
    return kToolFailure;
  }
  const std::size_t count = parts.size();
  // Parts are started no further ahead of the one being written than this, so that the
  // outputs waiting in memory stay a few for each core.
  const std::size_t window = 4 * std::size_t{slots};
  std::vector<Running> states(count);
  std::size_t next = 0;
  std::size_t joined = 0;
  unsigned running = 0;
  int status = 0;
  bool finished = false;
  while (!finished) {
    int pid;
    sys::Exit exit;
    while (sys::reapAny(pid, exit)) {
      for (std::size_t i = joined; i < next; ++i) {
        if (states[i].pid == pid && !states[i].done) {
          states[i].done = true;
          states[i].exit = exit;
          --running;
          break;
        }
      }
    }
    if (sys::stopRequested()) {
      status = kInterruptedStatus;
      break;
    }
    while (joined < count && states[joined].done) {
      Running& part = states[joined];
      if (part.exit.signalled) {
        complain("part " + std::to_string(joined + 1),
                 "tessevar was ended by signal " + std::to_string(part.exit.code));
        status = kToolFailure;
        finished = true;
        break;
      }
      if (joined > 0) {
        bool readFailed = false;
        if (const int error = sys::appendToOutput(part.output, bannerLength, readFailed)) {
          complain(readFailed ? "part " + std::to_string(joined + 1) : "standard output",
                   sys::reason(error));
          status = kToolFailure;
          finished = true;
          break;
        }
        sys::closeFile(part.output);
      }
      ++joined;
      // The part that holds the first end mark is the last; so is the first that failed,
      // whose output ends with its failure report and whose status is the run's.
      if (part.exit.code != 0 || endMarks[joined - 1] != 0) {
        status = part.exit.code;
        finished = true;
        break;
      }
    }
    if (finished || joined == count) {
      break;
    }
    while (running < slots && next < count && next < joined + window) {
      // The first part writes straight to the output: nothing comes before it.
      const int output = next == 0 ? sys::kStandardOutput : sys::memoryFile();
      if (output < 0) {
        complain("a file in memory", sys::reason(-output));
        status = kToolFailure;
        finished = true;
        break;
      }
      const int started =
          sys::startLocalPart("tessevar", bytes, parts[next], output, &endMarks[next]);
      if (started < 0) {
        complain("a new process", sys::reason(-started));
        status = kToolFailure;
        finished = true;
        break;
      }
      states[next].pid = started;
      states[next].output = output;
      ++next;
      ++running;
    }
    if (!finished) {
      sys::waitForEvent(-1);
    }
  }
  // Parts still running are not wanted any more, or the interrupt key stops them.
  for (std::size_t i = joined; i < next; ++i) {
    if (!states[i].done) {
      sys::sendSignal(states[i].pid,
                      status == kInterruptedStatus ? sys::kInterruptSignal : sys::kTerminateSignal);
    }
  }
  for (std::size_t i = joined; i < next; ++i) {
    if (!states[i].done) {
      sys::Exit ignored;
      sys::waitFor(states[i].pid, ignored);
    }
  }
  return status;
}

}  // namespace tessevar::parallel
