// The host layer on POSIX systems.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frame/host.h"
#include "frame/host_posix.h"

namespace tessevar::host {

namespace {

volatile sig_atomic_t interruptPressed = 0;

// The read end of a pipe whose write end is closed: every read of it returns at once with
// nothing. -1 while the interrupt is not watched.
int emptyInput = -1;

// Checking the flag and then calling read() leaves a gap: a key pressed between the two would
// find the process already committed to a read that may wait for ever at a quiet keyboard or
// pipe. Putting the empty pipe in place of standard input closes that gap without a system
// call per block: the read that follows, or the one waiting now, returns at once with nothing,
// and readInput takes an empty read while the flag is set for the key. Standard output stays
// as it is, for the output held back. A write needs no such help: one that waits is held up
// by a full output, and the output held back would have to wait for the same reader anyway.
extern "C" void onInterrupt(int) {
  const int saved = errno;
  interruptPressed = 1;
  if (emptyInput >= 0) {
    dup2(emptyInput, STDIN_FILENO);
  }
  errno = saved;
}

// A descriptor at 3 or above in place of `fd`, so that a helper never takes the number of a
// standard stream that the process was started without.
int aboveStandardStreams(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) {
    return fd;
  }
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

// The read end of a pipe that is already at its end, or -1.
int openEmptyInput() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    return -1;
  }
  close(ends[1]);
  return aboveStandardStreams(ends[0]);
}

// Waits until `fd` is ready for `events`. A descriptor left non-blocking by the program that
// started this one answers EAGAIN instead of waiting itself.
void waitUntilReady(int fd, short events) {
  pollfd watched = {fd, events, 0};
  poll(&watched, 1, -1);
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

  // A closed output pipe and a file grown to its size limit are failed writes like a full
  // medium, reported with their numbers, not signals that end the process without a word.
  action.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &action, nullptr);
  sigaction(SIGXFSZ, &action, nullptr);

  // A filter started with the interrupt ignored (a background job of a non-interactive
  // shell) keeps ignoring it, as every Unix filter does.
  struct sigaction previous = {};
  if (sigaction(SIGINT, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
    emptyInput = openEmptyInput();
    // No SA_RESTART: a read waiting at the keyboard must return when the key is pressed.
    action.sa_handler = onInterrupt;
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
  }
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
    if (got > 0) {
      return {static_cast<std::size_t>(got), 0};
    }
    if (got == 0) {
      // The end of the input, or of the empty pipe that the key put in its place.
      return {0, interruptPressed ? kInterrupted : 0};
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      waitUntilReady(STDIN_FILENO, POLLIN);
    } else if (errno != EINTR) {
      return {0, failureCodeForErrno(errno, false)};
    }
    // A signal other than the interrupt key is no reason to stop: ask again.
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
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      waitUntilReady(STDOUT_FILENO, POLLOUT);
    } else if (errno != EINTR) {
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
