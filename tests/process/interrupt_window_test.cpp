// The interrupt key pressed at the worst moment: after the program has looked at the interrupt
// flag and before its read of a quiet pipe has begun. A key pressed at random lands there only
// rarely, so this places it there: the program runs under ptrace, one instruction at a time,
// up to the system call instruction of its second read of standard input, and receives the
// interrupt signal just before that instruction runs.

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/escaped.h"
#include "tests/support/process.h"

namespace tessevar {
namespace {

#if defined(__x86_64__)

// The length of the x86-64 syscall instruction, which the program counter has passed at a
// system call's entry stop.
constexpr unsigned long long kSyscallLength = 2;

// ptrace takes its data as a pointer-sized value.
void* asData(long value) {
  return reinterpret_cast<void*>(value);
}

bool isReadOfStandardInput(const user_regs_struct& registers, unsigned long long call) {
  return call == SYS_read && registers.rdi == STDIN_FILENO;
}

// Runs the traced program `pid` to the entry of its next read of standard input and returns
// the address of the instruction that made it, or 0 if the program ended first.
unsigned long long runToReadEntry(pid_t pid) {
  bool entering = true;
  for (;;) {
    int status = 0;
    if (ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFSTOPPED(status)) {
      return 0;
    }
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      continue;
    }
    user_regs_struct registers = {};
    ptrace(PTRACE_GETREGS, pid, nullptr, &registers);
    if (entering && isReadOfStandardInput(registers, registers.orig_rax)) {
      return registers.rip - kSyscallLength;
    }
    entering = !entering;
  }
}

TEST(InterruptWindow, KeyJustBeforeTheReadOfAQuietPipe) {
  if (testing::windowsTarget() || std::getenv("TESSEVAR_WRAPPER") != nullptr) {
    GTEST_SKIP() << "the program must run on its own, as an x86-64 Linux process";
  }
  int input[2];
  int output[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  // One line, so that the first read returns it and the second waits, for ever unless the key
  // ends it: the write end stays open and quiet.
  const std::string line = "hello\r\n";
  ASSERT_EQ(write(input[1], line.data(), line.size()), ssize_t(line.size()));

  const pid_t pid = fork();
  if (pid == 0) {
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    testing::execProgram();
  }
  close(output[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);  // stopped at the exec
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, asData(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));

  // The first read, and the address of its system call instruction, which the second read
  // goes through too.
  const unsigned long long readInstruction = runToReadEntry(pid);
  ASSERT_NE(readInstruction, 0u) << "the program made no read of standard input";
  ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);  // the first read's exit

  // One instruction at a time until the second read is about to enter the system.
  bool atTheRead = false;
  for (long step = 0; step < 10000000 && !atTheRead; ++step) {
    if (ptrace(PTRACE_SINGLESTEP, pid, nullptr, nullptr) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFSTOPPED(status)) {
      break;
    }
    user_regs_struct registers = {};
    ptrace(PTRACE_GETREGS, pid, nullptr, &registers);
    atTheRead = registers.rip == readInstruction && isReadOfStandardInput(registers, registers.rax);
  }
  ASSERT_TRUE(atTheRead) << "the program never came to its second read";

  // The interrupt signal in place of the step's trap; the program goes on untraced.
  ptrace(PTRACE_DETACH, pid, nullptr, asData(SIGINT));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  pid_t ended = 0;
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (ended != pid) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  std::string written;
  char bytes[4096];
  for (ssize_t got; (got = read(output[0], bytes, sizeof bytes)) > 0;) {
    written.append(bytes, static_cast<std::size_t>(got));
  }
  close(input[0]);
  close(input[1]);
  close(output[0]);
  ASSERT_EQ(ended, pid) << "the key was lost: the read still waits for the quiet pipe";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(written, "Tessevar 0.11 beta -- qorbin '98\r\n\r\nhello\r\n")
      << testing::escaped(written);
}

#endif

}  // namespace
}  // namespace tessevar
