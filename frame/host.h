#pragma once

#include <cstddef>

// The host layer: the only code that talks to the operating system. One implementation per
// host is linked into the program (host_posix.cpp or host_windows.cpp); the unit tests link a
// fake instead, so the stream and the driver reach the host through plain function calls and
// never include a system header.
namespace tessevar::host {

// The `failure` of a transfer that the interrupt key cut short.
inline constexpr int kInterrupted = -1;

// The outcome of one read or write request: `count` bytes moved, and `failure` 0 when the
// request succeeded, the failure code (1 to 255) when the host refused it, or kInterrupted.
// An interrupted request may still have moved some bytes.
struct Transfer {
  std::size_t count;
  int failure;
};

// Sets up how the process notices the interrupt key, and makes a closed output pipe and a file
// grown to the system's size limit ordinary write failures instead of signals. Called once,
// before any transfer.
void watchInterrupt();

// Forgets an interrupt already noticed, so that the output held back can still be written
// on the way out. Another press of the key interrupts that write again.
void clearInterrupt();

// One request to read up to `size` bytes of standard input. A count of 0 with no failure is
// the end of the input. Refused with kInterrupted once the interrupt key has been pressed,
// also when the key comes just as the request starts. A stream that is not ready, such as one
// left non-blocking, is waited for; an empty answer that does not end the input is asked again.
Transfer readInput(unsigned char* into, std::size_t size);

// One request to write `size` bytes to standard output. The count may be short. Refused with
// kInterrupted once the interrupt key has been pressed. A stream that is not ready is waited
// for.
Transfer writeOutput(const unsigned char* from, std::size_t size);

// True when standard output is a character device: a terminal, the null device, a printer
// or a serial line; false for a regular file, a pipe, or a stream that is not open.
bool outputIsCharacterDevice();

// True when standard input is an interactive terminal.
bool inputIsTerminal();

// Ends the process with `status` (0 to 255) at once.
[[noreturn]] void endProcess(int status);

}  // namespace tessevar::host
