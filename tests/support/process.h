#pragma once

// Runs the built program as a child process with its standard streams set up as a test
// needs them, the way a shell would.

#include <functional>
#include <string>

namespace tessevar::testing {

struct ProcessSetup {
  enum class Input { kPipe, kPath, kClosed };
  enum class Output { kPipe, kPath, kClosed, kPipeWithoutReader };

  Input input = Input::kPipe;
  std::string inputBytes;  // fed through the pipe, which is then closed
  std::string inputPath;   // for kPath

  Output output = Output::kPipe;
  std::string outputPath;  // for kPath: opened for writing, created and truncated

  // A slow reader: take at most readChunk bytes of output at a time, pausing between reads,
  // so that the program fills the pipe and waits in its writes.
  std::size_t readChunk = 65536;
  int readPauseMicroseconds = 0;

  // A slow writer: feed at most feedChunk bytes of input at a time, pausing between writes, so
  // that the program finds the input pipe empty and waits in its reads.
  std::size_t feedChunk = 65536;
  int feedPauseMicroseconds = 0;

  // The program's ends of the input and output pipes made non-blocking, as some shells and
  // terminal tools leave them.
  bool nonBlockingInput = false;
  bool nonBlockingOutput = false;

  // Runs in the child just before the program starts; it may _exit(kSkipped) to say that the
  // host does not allow what the test needs.
  std::function<void()> beforeStart;
};

// The exit status that a beforeStart uses to say the case cannot run here.
inline constexpr int kSkipped = 77;

struct ProcessResult {
  bool exited = false;  // false when a signal ended the process
  int status = -1;      // the exit status, or the signal's number
  std::string output;   // what arrived through the output pipe
};

ProcessResult runProgram(const ProcessSetup& setup);

// The program under test: TESSEVAR_PROGRAM when it is set (say, tessevar.exe, with
// TESSEVAR_WRAPPER naming Wine), otherwise the one this build made.
const char* programPath();

// True when TESSEVAR_TARGET is "windows": the program is the Windows build, which reports
// Windows error numbers and has no POSIX terminal, file size limit or mount namespace.
bool windowsTarget();

// Replaces the calling (child) process by the program. When TESSEVAR_WRAPPER is set, say to
// "valgrind --error-exitcode=99 -q", the program runs under that command.
[[noreturn]] void execProgram();

}  // namespace tessevar::testing
