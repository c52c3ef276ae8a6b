#include <condition_variable>
#include <mutex>
#include <thread>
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

// What the thread that starts the filters and the thread that writes their outputs share.
struct Shared {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Running> parts;
  const unsigned char* endMarks = nullptr;
  std::uint64_t bannerLength = 0;
  std::size_t joined = 0;  // the parts written so far
  bool finished = false;   // no more parts are wanted
  bool quit = false;       // the interrupt key: stop writing
  int status = 0;
};

// Writes the outputs in order, each as soon as it is done, on a thread of its own, so that a
// core that a filter leaves gets the next part at once rather than after the writing.
void writeOutputs(Shared& shared) {
  std::unique_lock<std::mutex> held(shared.lock);
  const std::size_t count = shared.parts.size();
  while (shared.joined < count) {
    shared.changed.wait(held, [&] { return shared.quit || shared.parts[shared.joined].done; });
    if (shared.quit) {
      return;
    }
    const std::size_t index = shared.joined;
    const Running part = shared.parts[index];
    held.unlock();
    int status = -1;
    if (part.exit.signalled) {
      complain("part " + std::to_string(index + 1),
               "tessevar was ended by signal " + std::to_string(part.exit.code));
      status = kToolFailure;
    } else if (index > 0) {
      bool readFailed = false;
      if (const int error = sys::appendToOutput(part.output, shared.bannerLength, readFailed)) {
        complain(readFailed ? "part " + std::to_string(index + 1) : "standard output",
                 sys::reason(error));
        status = kToolFailure;
      }
      sys::closeFile(part.output);
    }
    // The part that holds the first end mark is the last; so is the first that failed, whose
    // output ends with its failure report and whose status is the run's.
    if (status < 0 && (part.exit.code != 0 || shared.endMarks[index] != 0)) {
      status = part.exit.code;
    }
    held.lock();
    ++shared.joined;
    if (status >= 0) {
      shared.status = status;
      break;
    }
    // The window of parts started ahead has moved on: new parts may start.
    sys::wake();
  }
  shared.finished = true;
  held.unlock();
  sys::wake();
}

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
  Shared shared;
  shared.parts.resize(count);
  shared.endMarks = endMarks;
  shared.bannerLength = bannerLength;
  std::thread writer(writeOutputs, std::ref(shared));
  std::size_t next = 0;
  unsigned running = 0;
  for (;;) {
    int pid;
    sys::Exit exit;
    while (sys::reapAny(pid, exit)) {
      std::lock_guard<std::mutex> held(shared.lock);
      for (std::size_t i = 0; i < next; ++i) {
        if (shared.parts[i].pid == pid && !shared.parts[i].done) {
          shared.parts[i].done = true;
          shared.parts[i].exit = exit;
          --running;
          break;
        }
      }
      shared.changed.notify_one();
    }
    std::size_t joined;
    {
      std::lock_guard<std::mutex> held(shared.lock);
      if (sys::stopRequested()) {
        shared.quit = true;
        shared.status = kInterruptedStatus;
        shared.changed.notify_one();
      }
      if (shared.quit || shared.finished) {
        break;
      }
      joined = shared.joined;
    }
    bool failed = false;
    while (running < slots && next < count && next < joined + window) {
      // The first part writes straight to the output: nothing comes before it.
      const int output = next == 0 ? sys::kStandardOutput : sys::memoryFile();
      const int started =
          output < 0 ? output
                     : sys::startLocalPart("tessevar", bytes, parts[next], output, &endMarks[next]);
      if (started < 0) {
        complain("a part", sys::reason(-started));
        failed = true;
        break;
      }
      std::lock_guard<std::mutex> held(shared.lock);
      shared.parts[next].pid = started;
      shared.parts[next].output = output;
      ++next;
      ++running;
    }
    if (failed) {
      std::lock_guard<std::mutex> held(shared.lock);
      shared.quit = true;
      shared.status = kToolFailure;
      shared.changed.notify_one();
      break;
    }
    sys::waitForEvent(-1);
  }
  writer.join();
  // Parts still running are not wanted any more, or the interrupt key stops them.
  for (std::size_t i = 0; i < next; ++i) {
    if (!shared.parts[i].done) {
      sys::sendSignal(shared.parts[i].pid, shared.status == kInterruptedStatus
                                               ? sys::kInterruptSignal
                                               : sys::kTerminateSignal);
    }
  }
  for (std::size_t i = 0; i < next; ++i) {
    if (!shared.parts[i].done) {
      sys::Exit ignored;
      sys::waitFor(shared.parts[i].pid, ignored);
    }
  }
  return shared.status;
}

}  // namespace tessevar::parallel
