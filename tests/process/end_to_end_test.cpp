// The built program as a process, with its streams on pipes, files, devices and terminals.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/reference/reference_model.h"
#include "tests/support/escaped.h"
#include "tests/support/process.h"

namespace tessevar {
namespace {

using testing::escaped;
using testing::ProcessResult;
using testing::ProcessSetup;
using testing::runProgram;

// The banner line and the empty line after it, as the program's users see them.
const std::string kOpening = "Tessevar 0.11 beta -- qorbin '98\r\n\r\n";

// For the cases that need what only a POSIX host has.
#define SKIP_ON_WINDOWS(what)                              \
  if (testing::windowsTarget()) {                          \
    GTEST_SKIP() << "the Windows build has no " << (what); \
  }

// What the program must write for these input lines: the opening, then each line as the
// reference model makes it, with CR LF. The model shares no code with the program, so a fault
// in the program's own stages cannot hide here.
std::string expectedOutputFor(const std::vector<std::string>& lines) {
  std::string output = kOpening;
  for (const std::string& text : lines) {
    output += reference::normalize(text) + "\r\n";
  }
  return output;
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// A file name in a fresh directory of its own, removed with the directory at the end.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/tessevar-test-XXXXXX";
    path_ = mkdtemp(name);
  }
  ~TempDir() { std::system(("rm -rf " + path_).c_str()); }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::vector<std::string> manyLines(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    lines.push_back("L1N3 " + std::to_string(i) + " 0F 7H3 |\\|PU7");
  }
  return lines;
}

std::string withLineEnds(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\r\n";
  }
  return text;
}

TEST(EndToEnd, EmptyInputGivesTheOpeningAlone) {
  const ProcessResult run = runProgram({});
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, kOpening);
}

TEST(EndToEnd, EveryByteReachesTheNormaliserUnchanged) {
  // NUL, TAB and the upper half, with the line ends of every kind around them.
  std::string upper;
  for (int b = 0x80; b <= 0xFF; ++b) {
    upper += static_cast<char>(b);
  }
  const std::string controls("a\0b\tc\fd", 7);
  ProcessSetup setup;
  setup.inputBytes = controls + "\r\n" + upper + "\r" + "lf\nin line\r\n";
  const ProcessResult run = runProgram(setup);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, expectedOutputFor({controls, upper, "lf\nin line"})) << escaped(run.output);
}

TEST(EndToEnd, SampleGivesItsExpectedOutput) {
  ProcessSetup setup;
  setup.input = ProcessSetup::Input::kPath;
  setup.inputPath = TESSEVAR_EXAMPLES "/sample.txt";
  const ProcessResult run = runProgram(setup);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, readFile(TESSEVAR_EXAMPLES "/sample.expected"));
}

TEST(EndToEnd, FailuresOfTheStandardStreams) {
  TempDir dir;
  struct Row {
    const char* name;
    ProcessSetup setup;
    int status;
    std::string output;
  };
  ProcessSetup fullDevice;
  fullDevice.inputBytes = "hello\r\n";
  fullDevice.output = ProcessSetup::Output::kPath;
  fullDevice.outputPath = "/dev/full";

  ProcessSetup directoryInput;
  directoryInput.input = ProcessSetup::Input::kPath;
  directoryInput.inputPath = dir.path();

  ProcessSetup closedInput;
  closedInput.input = ProcessSetup::Input::kClosed;

  // The whole output is more than the limit allows. The program, not the shell, must keep
  // the signal of the limit from ending it.
  ProcessSetup overSizeLimit;
  overSizeLimit.inputBytes = withLineEnds(manyLines(100));
  overSizeLimit.output = ProcessSetup::Output::kPath;
  overSizeLimit.outputPath = dir.file("limited");
  overSizeLimit.beforeStart = [] {
    const rlimit limit = {1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_DFL);
  };

  const bool windows = testing::windowsTarget();
  Row rows[] = {
      {"output on /dev/full", fullDevice, 101, ""},
      {"output file over the size limit", overSizeLimit, 101, ""},
      {"input a directory", directoryInput, 21, kOpening + "Runtime error 021 at 0000:0020.\r\n"},
      // EBADF on POSIX. Windows says ERROR_INVALID_HANDLE (6); Wine, standing in for it here,
      // ERROR_INVALID_FUNCTION (1).
      {"input closed", closedInput, windows ? 1 : 9,
       kOpening + (windows ? "Runtime error 001" : "Runtime error 009") + " at 0000:0020.\r\n"},
  };
  for (const Row& row : rows) {
    if (windows && (row.setup.input == ProcessSetup::Input::kPath || row.setup.beforeStart)) {
      continue;  // a directory as a stream and a file size limit are POSIX notions
    }
    const ProcessResult run = runProgram(row.setup);
    EXPECT_TRUE(run.exited) << row.name;
    EXPECT_EQ(run.status, row.status) << row.name;
    EXPECT_EQ(run.output, row.output) << row.name << ": " << escaped(run.output);
  }
}

TEST(EndToEnd, ClosedOutputIsAFailure) {
  ProcessSetup setup;
  setup.inputBytes = "hello\r\n";
  setup.output = ProcessSetup::Output::kClosed;
  const ProcessResult run = runProgram(setup);
  EXPECT_TRUE(run.exited);
  EXPECT_NE(run.status, 0);
}

TEST(EndToEnd, ReaderThatLeavesEarlyIsAWriteFailure) {
  ProcessSetup setup;
  setup.inputBytes = withLineEnds(manyLines(2000));
  setup.output = ProcessSetup::Output::kPipeWithoutReader;
  const ProcessResult run = runProgram(setup);
  EXPECT_TRUE(run.exited) << "killed by signal " << run.status;
  // EPIPE on POSIX.
  if (testing::windowsTarget()) {
    // Windows says ERROR_NO_DATA; Wine, standing in for it here, ERROR_PIPE_NOT_CONNECTED.
    EXPECT_TRUE(run.status == 232 || run.status == 233) << "status " << run.status;
  } else {
    EXPECT_EQ(run.status, 32);
  }
}

TEST(EndToEnd, FileSizeLimitLeavesWholeBlocks) {
  SKIP_ON_WINDOWS("file size limit");
  TempDir dir;
  ProcessSetup setup;
  const std::vector<std::string> lines = manyLines(100);
  setup.inputBytes = withLineEnds(lines);
  setup.output = ProcessSetup::Output::kPath;
  setup.outputPath = dir.file("out");
  setup.beforeStart = [] {
    const rlimit limit = {1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_DFL);
  };
  const ProcessResult run = runProgram(setup);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(readFile(setup.outputPath), expectedOutputFor(lines).substr(0, 1024));
}

TEST(EndToEnd, FullFilesystemIsAFullMedium) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "a private tmpfs needs root; skipped";
  }
  TempDir dir;
  ProcessSetup setup;
  setup.inputBytes = withLineEnds(manyLines(2000));
  setup.output = ProcessSetup::Output::kPath;
  setup.outputPath = dir.file("out");
  const std::string mountPoint = dir.path();
  setup.beforeStart = [mountPoint] {
    // A mount namespace of the child's own: the small filesystem vanishes with it.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        mount("tessevar-test", mountPoint.c_str(), "tmpfs", 0, "size=16k") != 0) {
      _exit(testing::kSkipped);
    }
  };
  const ProcessResult run = runProgram(setup);
  if (run.exited && run.status == testing::kSkipped) {
    GTEST_SKIP() << "this host does not allow a private tmpfs; skipped";
  }
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 101);
}

// A pipe left non-blocking on either side, with a writer or a reader too slow to keep it
// ready: nothing is lost and the run ends as usual.
TEST(EndToEnd, NonBlockingPipesLoseNothing) {
  SKIP_ON_WINDOWS("non-blocking descriptor");
  struct Row {
    const char* name;
    bool input;
    bool output;
  };
  const Row rows[] = {
      {"input non-blocking, slow writer", true, false},
      {"output non-blocking, slow reader", false, true},
      {"both non-blocking, both slow", true, true},
  };
  const std::vector<std::string> lines = manyLines(3000);
  for (const Row& row : rows) {
    ProcessSetup setup;
    setup.inputBytes = withLineEnds(lines);
    setup.nonBlockingInput = row.input;
    setup.nonBlockingOutput = row.output;
    if (row.input) {
      setup.feedChunk = 1000;
      setup.feedPauseMicroseconds = 200;
    }
    if (row.output) {
      setup.readChunk = 1000;
      setup.readPauseMicroseconds = 200;
    }
    const ProcessResult run = runProgram(setup);
    EXPECT_TRUE(run.exited) << row.name;
    EXPECT_EQ(run.status, 0) << row.name;
    EXPECT_TRUE(run.output == expectedOutputFor(lines))
        << row.name << ": " << run.output.size() << " bytes, ending "
        << escaped(
               run.output.substr(run.output.size() - std::min<std::size_t>(run.output.size(), 80)));
  }
}

// The program on a pseudo-terminal, typed at like a person would type.
class Terminal {
 public:
  // Starts the program with its input on the terminal and its output there too, or in the
  // file `outputPath` when one is given.
  explicit Terminal(const std::string& outputPath = "") {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return;
    }
    const std::string slaveName = ptsname(master_);
    // Set the terminal up before the program starts, so that nothing typed meets the
    // defaults. Keep line editing, the interrupt key and CR-to-LF as a real terminal has
    // them; leave out the echo and the output processing, so that what arrives is exactly
    // what the program wrote.
    slave_ = open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings = {};
    tcgetattr(slave_, &settings);
    settings.c_lflag |= ICANON | ISIG | IEXTEN;
    settings.c_lflag &= ~(ECHO | ECHONL);
    settings.c_iflag |= ICRNL;
    settings.c_oflag &= ~OPOST;
    settings.c_cc[VINTR] = 0x03;
    settings.c_cc[VEOF] = 0x04;
    settings.c_cc[VLNEXT] = 0x16;
    settings.c_cc[VSUSP] = 0x1A;
    // A Wine console takes the terminal's bytes as keys, CR for Enter, as a Windows console
    // has them.
    if (testing::windowsTarget()) {
      settings.c_iflag &= ~ICRNL;
    }
    tcsetattr(slave_, TCSANOW, &settings);
    child_ = fork();
    if (child_ == 0) {
      setsid();
      const int slave = open(slaveName.c_str(), O_RDWR);  // becomes the controlling terminal
      dup2(slave, STDIN_FILENO);
      if (outputPath.empty()) {
        dup2(slave, STDOUT_FILENO);
      } else {
        const int file = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, STDOUT_FILENO);
        close(file);
      }
      close(slave);
      testing::execProgram();
    }
  }

  ~Terminal() {
    if (child_ > 0 && !reaped_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }

  void type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Waits, for at most ten seconds, until a Wine console has taken the terminal: it turns line
  // editing off when it starts, and throws away what was typed before, so a test types only
  // after that.
  bool waitForConsole() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      termios settings = {};
      if (tcgetattr(slave_, &settings) == 0 && (settings.c_lflag & ICANON) == 0) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Reads what the program writes until `wanted` has appeared, for at most ten seconds.
  bool waitForOutput(const std::string& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (screen().find(wanted) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      pollfd watched = {master_, POLLIN, 0};
      if (poll(&watched, 1, 100) > 0) {
        char chunk[4096];
        const ssize_t got = read(master_, chunk, sizeof chunk);
        if (got <= 0) {
          return false;
        }
        screen_.append(chunk, static_cast<std::size_t>(got));
      }
    }
    return true;
  }

  // Waits until the program has taken every typed byte and sleeps in a read of the terminal,
  // that is, until it has answered all that was typed.
  bool waitUntilIdle() {
    const std::string syscallFile = "/proc/" + std::to_string(child_) + "/syscall";
#if defined(TESSEVAR_HOST_SYS_READ)
    const std::string readCall = std::to_string(TESSEVAR_HOST_SYS_READ) + " 0x0 ";
#else
    const std::string readCall = std::to_string(SYS_read) + " 0x0 ";
#endif
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      int pending = -1;
      ioctl(slave_, FIONREAD, &pending);
      if (pending == 0 && readFile(syscallFile).rfind(readCall, 0) == 0) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // How many reads the program has finished, by the kernel's count for the process.
  long finishedReads() const {
    std::istringstream io(readFile("/proc/" + std::to_string(child_) + "/io"));
    std::string key;
    long value = 0;
    while (io >> key >> value) {
      if (key == "syscr:") {
        return value;
      }
    }
    return -1;
  }

  // Waits until the program has finished `count` reads in all, for at most ten seconds. The
  // kernel hands typed bytes to the terminal's line editing a little after they are typed, so
  // until the program has read them, an empty terminal does not show that they were taken.
  bool waitUntilFinishedReads(long count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (finishedReads() < count) {
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // Waits for the program to end; returns its exit status, or -1 after a signal.
  int exitStatus() {
    int status = 0;
    waitpid(child_, &status, 0);
    reaped_ = true;
    // Whatever it wrote on its way out.
    pollfd watched = {master_, POLLIN, 0};
    while (poll(&watched, 1, 0) > 0) {
      char chunk[4096];
      const ssize_t got = read(master_, chunk, sizeof chunk);
      if (got <= 0) {
        break;
      }
      screen_.append(chunk, static_cast<std::size_t>(got));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // What the program wrote. A Wine console draws on the terminal itself: it hides and shows
  // the cursor around what it draws, echoes the typed lines and ends each line with CR CR LF;
  // for the Windows build the cursor's sequences go and CR CR LF counts as CR LF.
  std::string screen() const {
    if (!testing::windowsTarget()) {
      return screen_;
    }
    std::string shown;
    for (std::size_t i = 0; i < screen_.size(); ++i) {
      if (screen_.compare(i, 2, "\x1b[") == 0) {
        i += 2;
        while (i < screen_.size() && !(screen_[i] >= 0x40 && screen_[i] <= 0x7E)) {
          ++i;
        }
      } else if (screen_.compare(i, 3, "\r\r\n") != 0) {
        shown += screen_[i];
      }  // the first CR of CR CR LF is left out
    }
    return shown;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t child_ = -1;
  bool reaped_ = false;
  std::string screen_;
};

// Not on the Windows build: at the console that Wine makes of a terminal nothing typed ends
// the input; Ctrl-Z and Enter, which end it at a Windows console, never reach the program.
TEST(EndToEnd, TypedLineIsAnsweredAtEnter) {
  SKIP_ON_WINDOWS("way to end typed input at a Wine console");
  Terminal terminal;
  ASSERT_TRUE(terminal.waitForOutput(kOpening)) << escaped(terminal.screen());
  terminal.type("hello there\r");
  ASSERT_TRUE(terminal.waitForOutput(kOpening + "hello there\r\n")) << escaped(terminal.screen());
  terminal.type("and again\n");
  ASSERT_TRUE(terminal.waitForOutput("and again\r\n")) << escaped(terminal.screen());
  terminal.type("\x04");  // Ctrl-D at the start of a line
  EXPECT_EQ(terminal.exitStatus(), 0);
  EXPECT_EQ(terminal.screen(), kOpening + "hello there\r\nand again\r\n");
}

// Ctrl-Z is the terminal's suspend key, so the end mark is typed quoted, as Ctrl-V Ctrl-Z; the
// terminal hands it over with the line when Enter is pressed, and nothing typed after it counts.
TEST(EndToEnd, EndMarkTypedAtTheTerminal) {
  SKIP_ON_WINDOWS("POSIX terminal");
  Terminal terminal;
  terminal.type("hello\r");
  ASSERT_TRUE(terminal.waitForOutput(kOpening + "hello\r\n")) << escaped(terminal.screen());
  terminal.type("\x16\x1a" + std::string("ignored\r"));
  EXPECT_EQ(terminal.exitStatus(), 0);
  EXPECT_EQ(terminal.screen(), kOpening + "hello\r\n") << escaped(terminal.screen());
}

// On the Windows build, at the console that Wine makes of the terminal, which echoes the line.
// When the program waits there a test cannot see from outside; the answer on the screen shows
// that it has done with the line.
TEST(EndToEnd, InterruptKeyAtTheTerminal) {
  const bool windows = testing::windowsTarget();
  const std::string echo = windows ? "hello\r\n" : "";
  Terminal terminal;
  if (windows) {
    ASSERT_TRUE(terminal.waitForConsole());
  }
  terminal.type(windows ? "hello\r" : "hello\n");
  ASSERT_TRUE(terminal.waitForOutput(kOpening + echo + "hello\r\n")) << escaped(terminal.screen());
  if (!windows) {
    ASSERT_TRUE(terminal.waitUntilIdle());
  }
  terminal.type("\x03");
  EXPECT_EQ(terminal.exitStatus(), 255);
  EXPECT_EQ(terminal.screen(), kOpening + echo + "hello\r\n") << "no report";
}

// Not on the Windows build: with the output in a file nothing shows when the program has taken
// the typed lines, and under Wine no read of the terminal does either.
TEST(EndToEnd, InterruptKeyWithOutputInAFile) {
  SKIP_ON_WINDOWS("sign, under Wine, that the typed lines were taken");
  TempDir dir;
  const std::string outputPath = dir.file("out");
  Terminal terminal(outputPath);
  ASSERT_TRUE(terminal.waitUntilIdle());
  const long before = terminal.finishedReads();
  terminal.type("hello\n");
  terminal.type("world\n");
  // The terminal gives a read one typed line. Lines it still holds when the key comes, it
  // throws away.
  ASSERT_TRUE(terminal.waitUntilFinishedReads(before + 2));
  ASSERT_TRUE(terminal.waitUntilIdle());
  terminal.type("\x03");
  EXPECT_EQ(terminal.exitStatus(), 255);
  EXPECT_EQ(readFile(outputPath), kOpening + "hello\r\nworld\r\n");
}

}  // namespace
}  // namespace tessevar
