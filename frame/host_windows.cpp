// The host layer on Windows, straight on the Win32 console and file calls: no C runtime stream
// and no text mode stands between the filter and its handles, so bytes pass unchanged.

#include "frame/host_windows.h"

#include <windows.h>

#include <atomic>

#include "frame/host.h"

namespace tessevar::host {

InputCalls inputCalls = {ReadFile, GetFileType, GetConsoleMode};

namespace {

// Set by the console's handler.
std::atomic<bool> interruptPressed{false};

// Set by the filter's thread once it has seen the key, so that the handler can stop cutting
// its reads and writes short.
std::atomic<bool> interruptSeen{false};

// Signalled by the handler too, for a read that has to wait for it.
HANDLE interruptEvent = nullptr;

// The filter's own thread, whose waiting read or write the handler cuts short.
HANDLE filterThread = nullptr;

// How long an empty read of a console waits for the handler before it counts as the end of
// the input. The console answers a read that Ctrl-C cut short at once, with no bytes, and runs
// the handler on another thread only afterwards.
constexpr DWORD kHandlerWaitMilliseconds = 100;

// The filter's thread may look at the flag just before the handler sets it and go on into a
// read or a write that nothing then ends. So the handler cuts the thread's call short again
// every few milliseconds until the thread has seen the key, for a bounded while: past it, the
// flag still ends the next call the thread makes.
constexpr DWORD kCancelPauseMilliseconds = 5;
constexpr int kCancelRounds = 1000;

// Windows numbers the critical errors of a device, which MS-DOS numbered 0 to 12, from 19
// (write-protected) to 31 (general failure); they take the failure codes from 150 on.
constexpr DWORD kFirstCriticalError = ERROR_WRITE_PROTECT;
constexpr DWORD kLastCriticalError = ERROR_GEN_FAILURE;
constexpr int kFirstDeviceFault = 150;

// What a read or a write returns once the key was pressed; the handler may stop cutting calls
// short.
Transfer interrupted(std::size_t count) {
  interruptSeen.store(true);
  return {count, kInterrupted};
}

// False when a read of standard input that succeeded with no bytes is to be asked again, true
// when it ends the input, or when the key did.
bool emptyReadEnds(HANDLE input) {
  DWORD mode = 0;
  switch (inputCalls.getFileType(input)) {
    case FILE_TYPE_PIPE: {
      // A writer may write an empty buffer, or a message of no bytes; only a pipe that its
      // writer has closed ends the input. Windows fails the read of such a pipe, but Wine
      // answers it with no bytes when the pipe is one of the host's own, so the pipe is asked
      // whether its writer is still there.
      DWORD available = 0;
      return !PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr);
    }
    case FILE_TYPE_CHAR:
      if (inputCalls.getConsoleMode(input, &mode) && interruptEvent != nullptr) {
        WaitForSingleObject(interruptEvent, kHandlerWaitMilliseconds);
      }
      return true;
    default:
      return true;
  }
}

}  // namespace

BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
    return FALSE;
  }
  interruptPressed.store(true);
  if (interruptEvent != nullptr) {
    SetEvent(interruptEvent);
  }
  for (int round = 0; filterThread != nullptr && !interruptSeen.load() && round < kCancelRounds;
       ++round) {
    CancelSynchronousIo(filterThread);
    Sleep(kCancelPauseMilliseconds);
  }
  // Handled: the filter thread writes what it holds and ends the process itself.
  return TRUE;
}

int failureCodeForWindowsError(unsigned long error, bool writing) {
  if (error >= kFirstCriticalError && error <= kLastCriticalError) {
    return kFirstDeviceFault + static_cast<int>(error - kFirstCriticalError);
  }
  if (error == ERROR_HANDLE_DISK_FULL || error == ERROR_DISK_FULL) {
    return 101;
  }
  if (error >= 1 && error <= 255) {
    return static_cast<int>(error);
  }
  return writing ? 101 : 100;
}

void watchInterrupt() {
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &filterThread, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  interruptEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void clearInterrupt() {
  interruptPressed.store(false);
  interruptSeen.store(false);
  if (interruptEvent != nullptr) {
    ResetEvent(interruptEvent);
  }
}

Transfer readInput(unsigned char* into, std::size_t size) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  for (;;) {
    if (interruptPressed.load()) {
      return interrupted(0);
    }
    DWORD got = 0;
    if (inputCalls.readFile(input, into, static_cast<DWORD>(size), &got, nullptr)) {
      if (got > 0) {
        return {got, 0};
      }
      if (emptyReadEnds(input)) {
        return interruptPressed.load() ? interrupted(0) : Transfer{0, 0};
      }
      continue;
    }
    const DWORD error = GetLastError();
    if (interruptPressed.load()) {
      return interrupted(0);
    }
    // The writer of a pipe has closed it: that is the end of the input, not a failure. Wine
    // says ERROR_PIPE_NOT_CONNECTED where Windows says ERROR_BROKEN_PIPE.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED) {
      return {0, 0};
    }
    // Cut short for another reason than the key: ask again.
    if (error != ERROR_OPERATION_ABORTED) {
      return {0, failureCodeForWindowsError(error, false)};
    }
  }
}

Transfer writeOutput(const unsigned char* from, std::size_t size) {
  for (;;) {
    if (interruptPressed.load()) {
      return interrupted(0);
    }
    DWORD put = 0;
    if (WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), from, static_cast<DWORD>(size), &put, nullptr)) {
      return put < size && interruptPressed.load() ? interrupted(put) : Transfer{put, 0};
    }
    const DWORD error = GetLastError();
    if (interruptPressed.load()) {
      return interrupted(put);
    }
    if (error != ERROR_OPERATION_ABORTED) {
      return {0, failureCodeForWindowsError(error, true)};
    }
  }
}

bool outputIsCharacterDevice() {
  return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR;
}

// The console hands over whole lines ending in CR LF, which the line rules take as they are.
bool inputIsTerminal() {
  return false;
}

void endProcess(int status) {
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace tessevar::host
