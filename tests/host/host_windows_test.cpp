// The Windows host layer on real handles.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "frame/host.h"
#include "frame/host_windows.h"

namespace tessevar {
namespace {

// Makes `handle` standard output for the life of the object.
class StandardOutput {
 public:
  explicit StandardOutput(HANDLE handle) : saved_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    SetStdHandle(STD_OUTPUT_HANDLE, handle);
  }
  ~StandardOutput() { SetStdHandle(STD_OUTPUT_HANDLE, saved_); }

 private:
  HANDLE saved_;
};

TEST(HostWindows, FailureCodes) {
  struct Row {
    unsigned long error;
    bool writing;
    int code;
  };
  const Row rows[] = {
      {ERROR_HANDLE_DISK_FULL, true, 101},
      {ERROR_DISK_FULL, true, 101},
      // The critical errors of a device, in order, and the numbers on either side of them.
      {ERROR_NO_MORE_FILES, false, 18},
      {ERROR_WRITE_PROTECT, true, 150},
      {ERROR_BAD_UNIT, false, 151},
      {ERROR_NOT_READY, false, 152},
      {ERROR_BAD_COMMAND, true, 153},
      {ERROR_CRC, false, 154},
      {ERROR_BAD_LENGTH, true, 155},
      {ERROR_SEEK, false, 156},
      {ERROR_NOT_DOS_DISK, false, 157},
      {ERROR_SECTOR_NOT_FOUND, false, 158},
      {ERROR_OUT_OF_PAPER, true, 159},
      {ERROR_WRITE_FAULT, true, 160},
      {ERROR_READ_FAULT, false, 161},
      {ERROR_GEN_FAILURE, true, 162},
      {ERROR_SHARING_VIOLATION, true, 32},
      {ERROR_INVALID_HANDLE, false, 6},
      {ERROR_NO_DATA, true, 232},
      {ERROR_ACCESS_DENIED, true, 5},
      {ERROR_FILE_TOO_LARGE, true, 223},
      {ERROR_NOT_ENOUGH_QUOTA, false, 100},
      {ERROR_NOT_ENOUGH_QUOTA, true, 101},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(host::failureCodeForWindowsError(row.error, row.writing), row.code)
        << "error " << row.error << (row.writing ? " writing" : " reading");
  }
}

TEST(HostWindows, NulIsADeviceAndFilesAndPipesAreNot) {
  const HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  {
    StandardOutput output(nul);
    EXPECT_TRUE(host::outputIsCharacterDevice());
  }
  CloseHandle(nul);

  char name[MAX_PATH];
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  GetTempFileNameA(folder, "tsv", 0, name);
  const HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  {
    StandardOutput output(file);
    EXPECT_FALSE(host::outputIsCharacterDevice());
  }
  CloseHandle(file);

  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  {
    StandardOutput output(writeEnd);
    EXPECT_FALSE(host::outputIsCharacterDevice());
  }
  CloseHandle(readEnd);
  CloseHandle(writeEnd);
}

TEST(HostWindows, PipeClosedByItsWriterEndsTheInput) {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  DWORD put = 0;
  ASSERT_TRUE(WriteFile(writeEnd, "abc\r\n", 5, &put, nullptr));
  CloseHandle(writeEnd);
  const HANDLE saved = GetStdHandle(STD_INPUT_HANDLE);
  SetStdHandle(STD_INPUT_HANDLE, readEnd);
  unsigned char block[128];
  const host::Transfer first = host::readInput(block, sizeof block);
  const host::Transfer second = host::readInput(block, sizeof block);
  SetStdHandle(STD_INPUT_HANDLE, saved);
  CloseHandle(readEnd);
  EXPECT_EQ(first.failure, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), first.count), "abc\r\n");
  EXPECT_EQ(second.failure, 0) << "a closed pipe is the end of the input, not a failure";
  EXPECT_EQ(second.count, 0u);
}

// Makes `handle` standard input for the life of the object.
class StandardInput {
 public:
  explicit StandardInput(HANDLE handle) : saved_(GetStdHandle(STD_INPUT_HANDLE)) {
    SetStdHandle(STD_INPUT_HANDLE, handle);
  }
  ~StandardInput() { SetStdHandle(STD_INPUT_HANDLE, saved_); }

 private:
  HANDLE saved_;
};

// Everything that standard input gives until the end of the input or a failure.
std::string readToTheEnd(host::Transfer& last) {
  std::string text;
  unsigned char block[128];
  do {
    last = host::readInput(block, sizeof block);
    text.append(reinterpret_cast<const char*>(block), last.count);
  } while (last.failure == 0 && last.count > 0);
  return text;
}

// The two ends of an anonymous pipe, or of a named pipe that carries messages, in which an
// empty write is a message of its own.
struct PipeEnds {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
};

PipeEnds anonymousPipe() {
  PipeEnds ends;
  EXPECT_TRUE(CreatePipe(&ends.readEnd, &ends.writeEnd, nullptr, 0));
  return ends;
}

PipeEnds messagePipe() {
  const std::string name =
      "\\\\.\\pipe\\tessevar-host-test-" + std::to_string(GetCurrentProcessId());
  PipeEnds ends;
  ends.writeEnd = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND,
                                   PIPE_TYPE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ends.readEnd = CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(ends.writeEnd, INVALID_HANDLE_VALUE);
  EXPECT_NE(ends.readEnd, INVALID_HANDLE_VALUE);
  return ends;
}

TEST(HostWindows, EmptyWriteIntoAPipeDoesNotEndTheInput) {
  struct Row {
    const char* name;
    PipeEnds (*open)();
  };
  const Row rows[] = {{"anonymous pipe", anonymousPipe}, {"message pipe", messagePipe}};
  for (const Row& row : rows) {
    const PipeEnds ends = row.open();
    // Each write waits until the reader has taken the one before, so that the empty one
    // reaches a read of its own.
    std::thread producer([writeEnd = ends.writeEnd] {
      for (const std::string part : {"abc\r\n", "", "def\r\n"}) {
        Sleep(50);
        DWORD put = 0;
        WriteFile(writeEnd, part.data(), static_cast<DWORD>(part.size()), &put, nullptr);
      }
      Sleep(50);
      CloseHandle(writeEnd);
    });
    host::Transfer last{};
    std::string text;
    {
      StandardInput input(ends.readEnd);
      text = readToTheEnd(last);
    }
    producer.join();
    CloseHandle(ends.readEnd);
    EXPECT_EQ(text, "abc\r\ndef\r\n") << row.name;
    EXPECT_EQ(last.failure, 0) << row.name;
  }
}

// A console as Windows has one: a read that the key cuts short succeeds with no bytes, and the
// handler runs on a thread of its own a moment later.
struct FakeConsole {
  static inline bool keyPressed = false;
  static inline std::thread handlerThread;

  static BOOL WINAPI readFile(HANDLE, LPVOID, DWORD, LPDWORD got, LPOVERLAPPED) {
    *got = 0;
    if (keyPressed) {
      handlerThread = std::thread([] {
        Sleep(20);
        host::onConsoleEvent(CTRL_C_EVENT);
      });
    }
    return TRUE;
  }
  static DWORD WINAPI getFileType(HANDLE) { return FILE_TYPE_CHAR; }
  static BOOL WINAPI getConsoleMode(HANDLE, LPDWORD mode) {
    *mode = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;
    return TRUE;
  }
};

TEST(HostWindows, EmptyConsoleReadWaitsForTheKey) {
  host::watchInterrupt();
  const host::InputCalls real = host::inputCalls;
  host::inputCalls = {FakeConsole::readFile, FakeConsole::getFileType, FakeConsole::getConsoleMode};
  struct Row {
    const char* name;
    bool keyPressed;
    int failure;
  };
  const Row rows[] = {
      {"Ctrl-C, its handler after the read", true, host::kInterrupted},
      {"the end of the input, no key", false, 0},
  };
  for (const Row& row : rows) {
    FakeConsole::keyPressed = row.keyPressed;
    unsigned char block[128];
    const host::Transfer got = host::readInput(block, sizeof block);
    if (FakeConsole::handlerThread.joinable()) {
      FakeConsole::handlerThread.join();
    }
    host::clearInterrupt();
    EXPECT_EQ(got.failure, row.failure) << row.name;
    EXPECT_EQ(got.count, 0u) << row.name;
  }
  host::inputCalls = real;
}

// The key pressed just after the filter's thread last looked for it, on the thread's way into a
// read of a pipe that nothing writes: the handler's first cut falls before the read has begun,
// and the key must end the read all the same.
struct LateKey {
  static inline std::thread handlerThread;

  static BOOL WINAPI readFile(HANDLE input, LPVOID into, DWORD size, LPDWORD got, LPOVERLAPPED) {
    if (!handlerThread.joinable()) {
      handlerThread = std::thread([] { host::onConsoleEvent(CTRL_C_EVENT); });
      Sleep(50);
    }
    return ReadFile(input, into, size, got, nullptr);
  }
  static DWORD WINAPI getFileType(HANDLE) { return FILE_TYPE_PIPE; }
  static BOOL WINAPI getConsoleMode(HANDLE, LPDWORD) { return FALSE; }
};

TEST(HostWindows, KeyPressedOnTheWayIntoAReadEndsIt) {
  host::watchInterrupt();
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  const host::InputCalls real = host::inputCalls;
  host::inputCalls = {LateKey::readFile, LateKey::getFileType, LateKey::getConsoleMode};
  // Should the read never be cut short, a byte ends it after ten seconds and the test fails.
  std::atomic<bool> returned{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 1000 && !returned.load(); ++i) {
      Sleep(10);
    }
    if (!returned.load()) {
      DWORD put = 0;
      WriteFile(writeEnd, "x", 1, &put, nullptr);
    }
  });
  unsigned char block[128];
  host::Transfer got = {};
  {
    StandardInput input(readEnd);
    got = host::readInput(block, sizeof block);
  }
  returned.store(true);
  watchdog.join();
  LateKey::handlerThread.join();
  host::clearInterrupt();
  host::inputCalls = real;
  CloseHandle(readEnd);
  CloseHandle(writeEnd);
  EXPECT_EQ(got.failure, host::kInterrupted);
  EXPECT_EQ(got.count, 0u);
}

TEST(HostWindows, WriteToAPipeWithoutReaderIsItsOwnErrorNumber) {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  CloseHandle(readEnd);
  const unsigned char text[] = "abc";
  host::Transfer put{};
  {
    StandardOutput output(writeEnd);
    put = host::writeOutput(text, 3);
  }
  CloseHandle(writeEnd);
  // ERROR_NO_DATA (232) on Windows; ERROR_BROKEN_PIPE (109) from some emulations of it.
  EXPECT_TRUE(put.failure == 232 || put.failure == 109) << put.failure;
}

// Set in the environment of the copy of this program that the test below starts: that copy
// does nothing but wait for the key in a read of a quiet pipe, and ends with status 0 when the
// key cuts the read short.
constexpr char kKeyReceiver[] = "TESSEVAR_KEY_RECEIVER";

int receiveTheKey() {
  // A new process group starts with Ctrl-C ignored; this one is there to receive it.
  SetConsoleCtrlHandler(nullptr, FALSE);
  host::watchInterrupt();
  DWORD put = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "ready", 5, &put, nullptr);
  unsigned char block[128];
  return host::readInput(block, sizeof block).failure == host::kInterrupted ? 0 : 1;
}

// Before GoogleTest starts, so that the copy runs no test.
const bool keyReceiverDone = [] {
  if (std::getenv(kKeyReceiver) != nullptr) {
    ExitProcess(static_cast<UINT>(receiveTheKey()));
  }
  return false;
}();

// The key goes to a process group of its own: a Ctrl-C for the whole console would reach every
// process on it, the shell and the test runner too. Ctrl-Break first, which Windows sends to a
// group and the handler takes like Ctrl-C; Wine sends Ctrl-C alone, to the group as well. This
// process has no handler of its own: a key that strayed out of the group would end it.
TEST(HostWindows, CtrlBreakInterruptsAReadInItsOwnProcessGroup) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE inputRead = nullptr;
  HANDLE inputWrite = nullptr;
  HANDLE outputRead = nullptr;
  HANDLE outputWrite = nullptr;
  ASSERT_TRUE(CreatePipe(&inputRead, &inputWrite, &inherited, 0));
  ASSERT_TRUE(CreatePipe(&outputRead, &outputWrite, &inherited, 0));
  SetHandleInformation(inputWrite, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(outputRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inputRead;
  startup.hStdOutput = outputWrite;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  PROCESS_INFORMATION receiver = {};
  SetEnvironmentVariableA(kKeyReceiver, "1");
  const BOOL started =
      CreateProcessA(self, nullptr, nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP, nullptr,
                     nullptr, &startup, &receiver);
  SetEnvironmentVariableA(kKeyReceiver, nullptr);
  CloseHandle(inputRead);
  CloseHandle(outputWrite);
  ASSERT_TRUE(started);

  char ready[5] = {};
  DWORD got = 0;
  ReadFile(outputRead, ready, sizeof ready, &got, nullptr);
  EXPECT_EQ(std::string(ready, got), "ready");
  const bool sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, receiver.dwProcessId) ||
                    GenerateConsoleCtrlEvent(CTRL_C_EVENT, receiver.dwProcessId);
  const DWORD error = GetLastError();
  const bool ended = sent && WaitForSingleObject(receiver.hProcess, 10000) == WAIT_OBJECT_0;
  DWORD status = 1;
  if (ended) {
    GetExitCodeProcess(receiver.hProcess, &status);
  } else {
    TerminateProcess(receiver.hProcess, 1);
  }
  CloseHandle(receiver.hProcess);
  CloseHandle(receiver.hThread);
  CloseHandle(inputWrite);
  CloseHandle(outputRead);
  if (!sent) {
    // CI runs this case once more on a terminal, where Wine gives the program a console, and
    // there it must not be skipped.
    if (std::getenv("TESSEVAR_REQUIRE_CONSOLE") != nullptr) {
      FAIL() << "no console to send Ctrl-Break to (error " << error << ")";
    }
    GTEST_SKIP() << "no console to send Ctrl-Break to (error " << error << ")";
  }
  EXPECT_TRUE(ended) << "the read went on waiting after the key";
  EXPECT_EQ(status, 0u) << "the read ended otherwise than by the key";
}

}  // namespace
}  // namespace tessevar
