// The Windows host layer on real handles.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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
      {ERROR_HANDLE_DISK_FULL, true, 101}, {ERROR_DISK_FULL, true, 101},
      {ERROR_WRITE_PROTECT, true, 150},    {ERROR_NOT_READY, false, 152},
      {ERROR_WRITE_FAULT, true, 160},      {ERROR_READ_FAULT, false, 161},
      {ERROR_GEN_FAILURE, true, 162},      {ERROR_INVALID_HANDLE, false, 6},
      {ERROR_NO_DATA, true, 232},          {ERROR_ACCESS_DENIED, true, 5},
      {ERROR_FILE_TOO_LARGE, true, 223},   {ERROR_NOT_ENOUGH_QUOTA, false, 100},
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

TEST(HostWindows, CtrlCInterruptsTheNextTransfer) {
  host::watchInterrupt();
  if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
    // CI runs this case once more on a terminal, where Wine gives the program a console, and
    // there it must not be skipped.
    const DWORD error = GetLastError();
    if (std::getenv("TESSEVAR_REQUIRE_CONSOLE") != nullptr) {
      FAIL() << "no console to send Ctrl-C to (error " << error << ")";
    }
    GTEST_SKIP() << "no console to send Ctrl-C to (error " << error << ")";
  }
  // The handler runs on a thread of its own; give it the time to. An empty write is the
  // transfer that asks: a read would wait at the console for a key.
  const unsigned char nothing[1] = {0};
  host::Transfer got{};
  for (int wait = 0; wait < 100; ++wait) {
    got = host::writeOutput(nothing, 0);
    if (got.failure == host::kInterrupted) {
      break;
    }
    Sleep(10);
  }
  EXPECT_EQ(got.failure, host::kInterrupted);
  host::clearInterrupt();
}

}  // namespace
}  // namespace tessevar
