// The host layer on Windows, straight on the Win32 console and file calls: no C runtime stream
// and no text mode stands between the filter and its handles, so bytes pass unchanged.

#include <windows.h>

#include <atomic>

#include "frame/host.h"
#include "frame/host_windows.h"

namespace tessevar::host {

namespace {

// Set by the console's handler, which Windows runs on a thread of its own.
std::atomic<bool> interruptPressed{false};

// The filter's own thread, whose waiting read or write the handler cuts short.
HANDLE filterThread = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
    return FALSE;
  }
  interruptPressed.store(true);
  if (filterThread != nullptr) {
    CancelSynchronousIo(filterThread);
  }
  // Handled: the filter thread writes what it holds and ends the process itself.
  return TRUE;
}

}  // namespace

int failureCodeForWindowsError(unsigned long error, bool writing) {
  switch (error) {
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return 101;
    case ERROR_WRITE_PROTECT:
      return 150;
    case ERROR_NOT_READY:
      return 152;
    case ERROR_WRITE_FAULT:
      return 160;
    case ERROR_READ_FAULT:
      return 161;
    case ERROR_GEN_FAILURE:
      return 162;
    default:
      break;
  }
  if (error >= 1 && error <= 255) {
    return static_cast<int>(error);
  }
  return writing ? 101 : 100;
}

void watchInterrupt() {
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &filterThread, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void clearInterrupt() {
  interruptPressed.store(false);
}

Transfer readInput(unsigned char* into, std::size_t size) {
  for (;;) {
    if (interruptPressed.load()) {
      return {0, kInterrupted};
    }
    DWORD got = 0;
    if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), into, static_cast<DWORD>(size), &got, nullptr)) {
      // A console read that the key cut short comes back empty.
      return {got, got == 0 && interruptPressed.load() ? kInterrupted : 0};
    }
    const DWORD error = GetLastError();
    if (interruptPressed.load()) {
      return {0, kInterrupted};
    }
    // The writer of a pipe has closed it: that is the end of the input, not a failure.
    if (error == ERROR_BROKEN_PIPE) {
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
      return {0, kInterrupted};
    }
    DWORD put = 0;
    if (WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), from, static_cast<DWORD>(size), &put, nullptr)) {
      return {put, put < size && interruptPressed.load() ? kInterrupted : 0};
    }
    const DWORD error = GetLastError();
    if (interruptPressed.load()) {
      return {put, kInterrupted};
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
