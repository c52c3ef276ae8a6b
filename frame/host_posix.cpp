// The host layer on POSIX systems.

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frame/host.h"
#include "frame/host_posix.h"

namespace tessevar::host {

namespace {

volatile sig_atomic_t interruptPressed = 0;

extern "C" void onInterrupt(int) {
  interruptPressed = 1;
}

}  // namespace

int failureCodeForErrno(int error, bool writing) {
  switch (error) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return 101;
    case EROFS:
      return 150;
    case EIO:
      return writing ? 160 : 161;
    default:
      break;
  }
  if (error >= 1 && error <= 255) {
    return error;
  }
  // No POSIX host numbers its errors beyond 255, but the exit status must stay in range.
  return writing ? 101 : 100;
}

void watchInterrupt() {
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);

  // A filter started with the interrupt ignored (a background job of a non-interactive
  // shell) keeps ignoring it, as every Unix filter does.
  struct sigaction previous = {};
  if (sigaction(SIGINT, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
    // No SA_RESTART: a read waiting at the keyboard must return when the key is pressed.
    action.sa_handler = onInterrupt;
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
  }

  action.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &action, nullptr);
}

void clearInterrupt() {
  interruptPressed = 0;
}

Transfer readInput(unsigned char* into, std::size_t size) {
  for (;;) {
    if (interruptPressed) {
      return {0, kInterrupted};
    }
    const ssize_t got = ::read(STDIN_FILENO, into, size);
    if (got >= 0) {
      return {static_cast<std::size_t>(got), 0};
    }
    // A signal other than the interrupt key is no reason to stop: ask again.
    if (errno != EINTR) {
      return {0, failureCodeForErrno(errno, false)};
    }
  }
}

Transfer writeOutput(const unsigned char* from, std::size_t size) {
  for (;;) {
    if (interruptPressed) {
      return {0, kInterrupted};
    }
    const ssize_t put = ::write(STDOUT_FILENO, from, size);
    if (put >= 0) {
      const std::size_t count = static_cast<std::size_t>(put);
      // A write that the key cut short is an interrupt, not a full medium.
      return {count, count < size && interruptPressed ? kInterrupted : 0};
    }
    if (errno != EINTR) {
      return {0, failureCodeForErrno(errno, true)};
    }
  }
}

bool outputIsCharacterDevice() {
  struct stat status = {};
  return fstat(STDOUT_FILENO, &status) == 0 && S_ISCHR(status.st_mode);
}

bool inputIsTerminal() {
  return isatty(STDIN_FILENO) == 1;
}

void endProcess(int status) {
  _exit(status);
}

}  // namespace tessevar::host
