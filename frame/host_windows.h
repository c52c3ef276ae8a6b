#pragma once

#include <windows.h>

// What the Windows host layer makes of the system's error numbers, and the parts of it that
// its tests reach into.
namespace tessevar::host {

// The failure code (1 to 255) for a Windows error number from a read or a write: 101 for a full
// disk (39, 112); 150 to 162 for the critical errors that the device reports, 19 (write-protected)
// to 31 (general failure); any other number up to 255 itself, a larger one 100 on a read and 101
// on a write.
int failureCodeForWindowsError(unsigned long error, bool writing);

// The calls through which readInput reads standard input and learns what kind of object it is.
// They are data so that a test can stand in for a console, which answers a read before it runs
// the handler of the interrupt key: an order that no console a test can drive will show.
struct InputCalls {
  BOOL(WINAPI* readFile)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
  DWORD(WINAPI* getFileType)(HANDLE);
  BOOL(WINAPI* getConsoleMode)(HANDLE, LPDWORD);
};
extern InputCalls inputCalls;

// The console's handler of Ctrl-C and Ctrl-Break, which Windows runs on a thread of its own.
BOOL WINAPI onConsoleEvent(DWORD event);

}  // namespace tessevar::host
