// The system layer of tessevar-parallel on Linux.

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "tools/parallel/cut_rule.h"
#include "tools/parallel/system.h"

namespace tessevar::parallel::sys {

namespace {

// Set by the handler and read through stopRequested. Nothing here clears it, so a stop once asked
// for stays asked for; 0 means none came.
volatile sig_atomic_t stopSignal = 0;
// A pipe to the process itself: the handler and wake write to [1], and waitForEvent polls [0].
// Both are -1 until watchSignals makes it.
int wakeUp[2] = {-1, -1};

// Keeps to an assignment and write(), which are allowed in a signal handler. errno is put back
// because the interrupted code may be just about to read it.
extern "C" void onSignal(int signal) {
  const int saved = errno;
  if (signal != SIGCHLD) {
    stopSignal = signal;
  }
  if (wakeUp[1] >= 0) {
    const char note = 1;
    // The pipe does not block, so a full one drops this byte instead of hanging the handler; the
    // bytes already in it wake the poll just as well.
    [[maybe_unused]] const ssize_t written = write(wakeUp[1], &note, 1);
  }
  errno = saved;
}

// Writes all of `bytes`; 0 or errno. EPIPE and the like come back as errors, as SIGPIPE is
// ignored.
int writeAll(int fd, const unsigned char* bytes, std::size_t count) {
  // write() may take less than it was given: of 10 bytes it may take 4, and the next round offers
  // the other 6.
  while (count > 0) {
    const ssize_t put = write(fd, bytes, count);
    if (put < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
  return 0;
}

// In a new process, before it becomes another program: the signals as the program expects
// them.
void restoreSignals() {
  // exec resets caught signals by itself but keeps ignored ones ignored, so SIGPIPE has to be put
  // back by hand. In a startChild process, which never execs, this also stops the handler from
  // writing into the pipe shared with the parent.
  struct sigaction plain = {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) {
    sigaction(signal, &plain, nullptr);
  }
}

// The message of a new process that could not become its program. It is written in pieces,
// with no memory allocated: another thread of the process that started it may have held the
// allocator's lock when it was made.
[[noreturn]] void failInChild(const char* what, int error) {
  for (const char* piece :
       {"tessevar-parallel: ", what, ": ", static_cast<const char*>(strerror(error)), "\n"}) {
    writeAll(STDERR_FILENO, reinterpret_cast<const unsigned char*>(piece), strlen(piece));
  }
  // _exit, not exit: the exit handlers and unflushed buffers copied from the parent are not this
  // process's to run or write.
  _exit(127);
}

}  // namespace

const int kIsDirectory = EISDIR;

std::string reason(int error) {
  return strerror(error);
}

void tellError(const std::string& text) {
  writeAll(STDERR_FILENO, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

bool isTerminal(int fd) {
  return isatty(fd) == 1;
}

int becomeProgram(const char* program, int input) {
  restoreSignals();
  // The copy that dup2 makes has no close-on-exec flag, so it outlives the exec even when `input`
  // was opened with one.
  if (input != STDIN_FILENO && dup2(input, STDIN_FILENO) < 0) {
    return errno;
  }
  execlp(program, program, static_cast<char*>(nullptr));
  return errno;
}

int openForReading(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  // Descriptors are never negative, so the sign alone tells a descriptor from an error.
  return fd < 0 ? -errno : fd;
}

int describe(int fd, FileFacts& facts) {
  struct stat status;
  if (fstat(fd, &status) != 0) {
    return errno;
  }
  facts.regular = S_ISREG(status.st_mode);
  facts.directory = S_ISDIR(status.st_mode);
  facts.size = facts.regular ? static_cast<std::uint64_t>(status.st_size) : 0;
  facts.offset = 0;
  if (facts.regular) {
    // Moving by 0 from the current place only asks for the offset. It is held to the size: offset
    // 500 in a file of 300 bytes gives 300, so that size minus offset cannot wrap below zero.
    const off_t at = lseek(fd, 0, SEEK_CUR);
    facts.offset = at < 0 ? 0 : std::min(static_cast<std::uint64_t>(at), facts.size);
  }
  return 0;
}

// pread leaves the descriptor's own offset alone. The loop fills `size` bytes unless the file ends
// first, so a short count means the end of the file; an error gives -errno, whatever was read
// before it.
long readAt(void* input, std::uint64_t offset, unsigned char* into, std::size_t size) {
  const int fd = *static_cast<int*>(input);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(fd, into + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return -errno;
    }
    if (got == 0) {
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  return static_cast<long>(done);
}

int spool(int from, int into, bool& readFailed) {
  // Static to keep a mebibyte off the stack; all calls share it, so two threads must not spool at
  // once.
  static unsigned char buffer[1 << 20];
  for (;;) {
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got < 0) {
      // The end of a child interrupts the read too and is no reason to stop; only a requested stop
      // ends the copy, as a read failure with EINTR.
      if (errno == EINTR && !stopRequested()) {
        continue;
      }
      readFailed = true;
      return errno;
    }
    if (got == 0) {
      return 0;
    }
    // With 1000 bytes read and the mark at 400, 400 are written and the copy ends; without a mark
    // `kept` equals `got` and the loop goes on.
    const std::size_t kept = findEndMark(buffer, static_cast<std::size_t>(got));
    if (const int error = writeAll(into, buffer, kept); error != 0) {
      readFailed = false;
      return error;
    }
    if (kept < static_cast<std::size_t>(got)) {
      return 0;
    }
  }
}

int makeWorkFolder(std::string& path) {
  const char* folder = getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp then replaces the X's inside `path` itself, so the
  // caller gets the real name.
  path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
         "/tessevar-parallel.XXXXXX";
  return mkdtemp(path.data()) == nullptr ? errno : 0;
}

void removeWorkFolder(const std::string& path) {
  if (DIR* folder = opendir(path.c_str())) {
    while (const dirent* entry = readdir(folder)) {
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
        // Does not go down into folders: a folder inside would stay, and rmdir would then fail.
        unlink((path + "/" + entry->d_name).c_str());
      }
    }
    closedir(folder);
  }
  rmdir(path.c_str());
}

int unnamedFile(const std::string& folder) {
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Kernels that do not know O_TMPFILE see an attempt to open a folder for writing and answer
  // EISDIR.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a named one, removed at once.
    std::string path = folder + "/spool.XXXXXX";
    fd = mkostemp(path.data(), O_CLOEXEC);
    // The open descriptor keeps the file's data until it is closed. After a failure nothing is
    // called here, so errno still holds the reason for the return below.
    if (fd >= 0) {
      unlink(path.c_str());
    }
  }
  return fd < 0 ? -errno : fd;
}

int memoryFile() {
  const int fd = memfd_create("tessevar-parallel", MFD_CLOEXEC);
  return fd < 0 ? -errno : fd;
}

void closeFile(int fd) {
  // Takes the -1 or -errno of a failed open as well, so callers can close without testing first.
  if (fd >= 0) {
    close(fd);
  }
}

const unsigned char* mapWhole(int fd, std::uint64_t size) {
  // mmap refuses a length of 0. The address of a static byte stands in, so that nullptr still
  // means failure and nothing else.
  if (size == 0) {
    static const unsigned char nothing = 0;
    return &nothing;
  }
  void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  return map == MAP_FAILED ? nullptr : static_cast<const unsigned char*>(map);
}

unsigned char* sharedBytes(std::size_t count) {
  // Shared and made before the fork, these pages are the same memory in parent and child: this is
  // how a flag set in a child can reach the parent. At least one byte is asked for, since mmap
  // refuses 0.
  void* map = mmap(nullptr, std::max<std::size_t>(count, 1), PROT_READ | PROT_WRITE,
                   MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  return map == MAP_FAILED ? nullptr : static_cast<unsigned char*>(map);
}

int appendToOutput(int from, std::uint64_t offset, bool& readFailed) {
  off_t at = static_cast<off_t>(offset);
  readFailed = false;
  // The kernel moves the bytes itself where it can; some outputs (a terminal on older
  // kernels) refuse, and get a copy through memory instead.
  for (;;) {
    // sendfile reads at `at` and moves it on, not the file's own offset. Each call may send less
    // than asked, so the loop runs until 0, the end of the file.
    const ssize_t sent = sendfile(STDOUT_FILENO, from, &at, 1 << 30);
    if (sent > 0) {
      continue;
    }
    if (sent == 0) {
      return 0;
    }
    if (errno == EINTR) {
      continue;
    }
    // Only these two errors mean that the kernel cannot do it for this output. The copy below goes
    // on from `at`, so bytes already sent are not sent twice.
    if (errno != EINVAL && errno != ENOSYS) {
      return errno;
    }
    break;
  }
  static unsigned char buffer[1 << 16];
  for (;;) {
    const ssize_t got = pread(from, buffer, sizeof buffer, at);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      readFailed = true;
      return errno;
    }
    if (got == 0) {
      return 0;
    }
    if (const int error = writeAll(STDOUT_FILENO, buffer, static_cast<std::size_t>(got));
        error != 0) {
      return error;
    }
    at += got;
  }
}

int startLocalPart(const char* program, const unsigned char* input, Part part, int output,
                   unsigned char* endMark) {
  // The parent returns at once; the child goes on below and never returns, ending in exec or
  // failInChild.
  const pid_t pid = fork();
  if (pid != 0) {
    return pid < 0 ? -errno : pid;
  }
  restoreSignals();
  // The part is copied into memory rather than fed through a pipe: the filter then reads a
  // file, as fast as from the part's own file, and the copy is made on the core that runs it.
  const int copy = memfd_create("tessevar-part", 0);
  if (copy < 0) {
    failInChild("a file in memory", errno);
  }
  // The mapping is inherited through the fork. A part from 100 to 250 is the 150 bytes starting at
  // input + 100.
  const unsigned char* bytes = input + part.from;
  const std::size_t size = static_cast<std::size_t>(part.to - part.from);
  const std::size_t kept = findEndMark(bytes, size);
  // `endMark` must point into memory from sharedBytes; in ordinary memory the child would set only
  // its own copy.
  if (kept < size) {
    *endMark = 1;
  }
  if (const int error = writeAll(copy, bytes, kept); error != 0) {
    failInChild("a file in memory", error);
  }
  // Writing left the offset at the end of the copy, and dup2 shares that offset: without the
  // rewind the filter would find its input empty.
  if (lseek(copy, 0, SEEK_SET) != 0 || dup2(copy, STDIN_FILENO) < 0 ||
      (output != STDOUT_FILENO && dup2(output, STDOUT_FILENO) < 0)) {
    failInChild("a part's streams", errno);
  }
  close(copy);
  execlp(program, program, static_cast<char*>(nullptr));
  failInChild(program, errno);
}

int startProgram(const std::vector<std::string>& argv, int input, int output, int error) {
  // Built before the fork, as the child should not allocate. The pointers borrow from `argv`,
  // which must hold at least the program's name; exec needs the closing null.
  std::vector<char*> words;
  for (const std::string& word : argv) {
    words.push_back(const_cast<char*>(word.c_str()));
  }
  words.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) {
    return pid < 0 ? -errno : pid;
  }
  restoreSignals();
  // The same descriptor may serve for several streams, as runOnHosts does with /dev/null.
  if ((input >= 0 && dup2(input, STDIN_FILENO) < 0) ||
      (output >= 0 && dup2(output, STDOUT_FILENO) < 0) ||
      (error >= 0 && dup2(error, STDERR_FILENO) < 0)) {
    failInChild("streams", errno);
  }
  execvp(words[0], words.data());
  failInChild(words[0], errno);
}

namespace {

// Killed by signal 9 gives {true, 9}; a normal end with status 3 gives {false, 3}.
Exit exitOf(int status) {
  return WIFSIGNALED(status) ? Exit{true, WTERMSIG(status)} : Exit{false, WEXITSTATUS(status)};
}

}  // namespace

// Retries when a signal interrupts the wait. Returns false and leaves `exit` untouched when there
// is no such child, for instance because reapAny has already collected it.
bool waitFor(int pid, Exit& exit) {
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, 0) == pid) {
      exit = exitOf(status);
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
}

// False both when no child has ended yet and when there are none. An end is reported once, so a
// caller must compare `pid` with those it cares about, and call until false: several ends may
// arrive as one signal.
bool reapAny(int& pid, Exit& exit) {
  int status = 0;
  const pid_t ended = waitpid(-1, &status, WNOHANG);
  if (ended <= 0) {
    return false;
  }
  pid = ended;
  exit = exitOf(status);
  return true;
}

void sendSignal(int pid, int signal) {
  // To kill(), 0 and negative numbers mean process groups, and -1 every process it may signal.
  // Callers pass -1 or a failed start's -errno here, which must do nothing.
  if (pid > 0) {
    kill(pid, signal);
  }
}

void watchSignals() {
  // Made before the handlers are set, so that the first signal already finds it. Without blocking,
  // waitForEvent can read until it is empty.
  if (pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0) {
    wakeUp[0] = wakeUp[1] = -1;
  }
  struct sigaction caught = {};
  caught.sa_handler = onSignal;
  sigemptyset(&caught.sa_mask);
  // No SIGCHLD for a child that is merely stopped. SA_RESTART is left out, so a blocked read
  // returns with EINTR and spool can see a requested stop.
  caught.sa_flags = SA_NOCLDSTOP;
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) {
    sigaction(signal, &caught, nullptr);
  }
  signal(SIGPIPE, SIG_IGN);
}

bool waitForEvent(int extra, int timeoutMilliseconds) {
  // poll skips a negative descriptor, so without the pipe only `extra` and the timeout count. A
  // signal that came before the call has left its byte in the pipe and ends the wait at once, so
  // none is missed between a caller's checks and its wait.
  pollfd watched[2] = {{wakeUp[0], POLLIN, 0}, {extra, POLLIN, 0}};
  const int ready = poll(watched, extra >= 0 ? 2 : 1, timeoutMilliseconds);
  if (ready > 0 && (watched[0].revents & POLLIN) != 0) {
    char notes[64];
    // Many notes make one wake, so callers look at everything again after each return: ended
    // children, the stop request and their own descriptor.
    while (read(wakeUp[0], notes, sizeof notes) > 0) {
    }
  }
  // A hangup counts as readable, because the reader has to see the end of the stream.
  return ready > 0 && extra >= 0 && (watched[1].revents & (POLLIN | POLLHUP)) != 0;
}

bool stopRequested() {
  return stopSignal != 0;
}

void wake() {
  const char note = 1;
  [[maybe_unused]] const ssize_t written = write(wakeUp[1], &note, 1);
}

// Appending puts each text at the end of what others wrote, so that helpers adding notes to one
// file do not overwrite each other.
bool writeWhole(const std::string& path, const std::string& text, bool append) {
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0600);
  if (fd < 0) {
    return false;
  }
  const int error = writeAll(fd, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  // close comes first, so that the file is closed even when the write failed; it can also report a
  // write error that came late.
  return close(fd) == 0 && error == 0;
}

bool readWhole(const std::string& path, std::string& text) {
  // Cleared before the open: a file that is not there leaves an empty text, which callers use for
  // notes that may not exist.
  text.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return got == 0;
}

bool exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

int createFifo(const std::string& path) {
  if (mkfifo(path.c_str(), 0600) != 0) {
    return -errno;
  }
  // Opened both ways, so the open does not wait for a helper, and the fifo never reads as ended
  // while no helper has it open.
  const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  return fd < 0 ? -errno : fd;
}

int openForWriting(const std::string& path) {
  // Truncating matters when a part runs again: nothing from the failed try stays in its output.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  return fd < 0 ? -errno : fd;
}

std::string readAvailable(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  // Ends when the descriptor would block, so it must be a non-blocking one. The text may stop in
  // mid-line; runOnHosts keeps the rest until its newline comes.
  while ((got = read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

int feedPart(int input, Part part, int output, bool& endMark) {
  static unsigned char buffer[1 << 20];
  endMark = false;
  std::uint64_t at = part.from;
  while (at < part.to) {
    // A part of 2.5 MiB goes in pieces of 1, 1 and 0.5 MiB, never past `part.to`.
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, part.to - at));
    const long got = readAt(&input, at, buffer, want);
    // 0 means that the input ends before `part.to`; the copy then ends there without an error.
    if (got <= 0) {
      return got < 0 ? static_cast<int>(-got) : 0;
    }
    const std::size_t kept = findEndMark(buffer, static_cast<std::size_t>(got));
    const int error = writeAll(output, buffer, kept);
    if (error == EPIPE) {
      return 0;  // the filter or the connection stopped reading: its end tells why
    }
    if (error != 0) {
      return error;
    }
    if (kept < static_cast<std::size_t>(got)) {
      endMark = true;
      return 0;
    }
    at += static_cast<std::uint64_t>(got);
  }
  return 0;
}

int makePipe(int ends[2]) {
  return pipe2(ends, O_CLOEXEC) == 0 ? 0 : errno;
}

std::string environment(const char* name) {
  // Unset and empty look the same to callers; the ssh helper takes either as "not a part".
  const char* value = getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

void setEnvironment(const char* name, const std::string& value) {
  setenv(name, value.c_str(), 1);
}

void unsetEnvironment(const char* name) {
  unsetenv(name);
}

std::string programFolder() {
  char path[4096];
  // readlink adds no closing zero, so the string is built from the length. "/usr/bin/tool" gives
  // "/usr/bin".
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) {
    return ".";
  }
  std::string folder(path, static_cast<std::size_t>(length));
  const std::size_t slash = folder.rfind('/');
  return slash == std::string::npos ? "." : folder.substr(0, slash);
}

int processId() {
  return getpid();
}

int processors() {
  // The processors this process may run on, as taskset or a container leaves them.
  cpu_set_t allowed;
  // This fails on a machine with more processors than cpu_set_t has room for; the count of those
  // online is used then.
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    return std::max(1, CPU_COUNT(&allowed));
  }
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<int>(count) : 1;
}

int startChild(void (*body)(void*), void* context) {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) {
    return pid < 0 ? -errno : pid;
  }
  restoreSignals();
  // The child works for its parent alone, and ends with it.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // Had the parent died between the fork and prctl, the signal would never come; a changed parent
  // id shows that case.
  if (getppid() != parent) {
    _exit(0);
  }
  // `body` works on a copy of the parent's memory: changes it makes to `context` stay in the
  // child, which is why feed reports the end mark through a file.
  body(context);
  _exit(0);
}

[[noreturn]] void endProcess(int status) {
  // Runs no exit handlers or static destructors and flushes no stdio buffers, so output has to be
  // written before this call.
  _exit(status);
}

}  // namespace tessevar::parallel::sys
