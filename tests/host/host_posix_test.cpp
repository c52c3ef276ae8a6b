// The POSIX host layer on real descriptors, and its table of failure codes.

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "frame/host.h"
#include "frame/host_posix.h"

namespace tessevar {
namespace {

TEST(HostPosix, FailureCodes) {
  struct Row {
    int error;
    bool writing;
    int code;
  };
  const Row rows[] = {
      {ENOSPC, true, 101}, {EFBIG, true, 101},  {EDQUOT, true, 101}, {EROFS, true, 150},
      {EIO, true, 160},    {EIO, false, 161},   {EBADF, false, 9},   {EISDIR, false, 21},
      {EPIPE, true, 32},   {EAGAIN, false, 11}, {300, false, 100},   {300, true, 101},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(host::failureCodeForErrno(row.error, row.writing), row.code)
        << "errno " << row.error << (row.writing ? " writing" : " reading");
  }
}

// Makes `fd` the standard stream `target` for the life of the object.
class StandardStream {
 public:
  StandardStream(int target, int fd) : target_(target), saved_(dup(target)) { dup2(fd, target); }
  ~StandardStream() {
    dup2(saved_, target_);
    close(saved_);
  }

 private:
  int target_;
  int saved_;
};

struct StandardOutput : StandardStream {
  explicit StandardOutput(int fd) : StandardStream(STDOUT_FILENO, fd) {}
};

struct StandardInput : StandardStream {
  explicit StandardInput(int fd) : StandardStream(STDIN_FILENO, fd) {}
};

// A pipe whose ends are closed with the object.
struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe(ends), 0); }
  ~Pipe() {
    close(ends[0]);
    close(ends[1]);
  }
  int readEnd() const { return ends[0]; }
  int writeEnd() const { return ends[1]; }
};

void makeNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Long enough that the other side of a pipe is sure to wait for it first.
void pauseAMoment() {
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST(HostPosix, CharacterDevicesAreDevicesAndFilesAndPipesAreNot) {
  const int null = open("/dev/null", O_WRONLY);
  {
    StandardOutput output(null);
    EXPECT_TRUE(host::outputIsCharacterDevice());
  }
  close(null);

  char name[] = "/tmp/tessevar-host-XXXXXX";
  const int file = mkstemp(name);
  unlink(name);
  {
    StandardOutput output(file);
    EXPECT_FALSE(host::outputIsCharacterDevice());
  }
  close(file);

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    StandardOutput output(ends[1]);
    EXPECT_FALSE(host::outputIsCharacterDevice());
  }
  close(ends[0]);
  close(ends[1]);
}

// Some shells and terminal tools leave a standard stream non-blocking; the host waits for it
// instead of taking EAGAIN for a failure.
TEST(HostPosix, NonBlockingInputIsWaitedFor) {
  Pipe input;
  makeNonBlocking(input.readEnd());
  const std::string line = "abc\r\n";
  std::thread slowWriter([&] {
    pauseAMoment();
    EXPECT_EQ(write(input.writeEnd(), line.data(), line.size()), ssize_t(line.size()));
  });
  unsigned char block[128];
  host::Transfer got{};
  {
    StandardInput standardInput(input.readEnd());
    got = host::readInput(block, sizeof block);
  }
  slowWriter.join();
  EXPECT_EQ(got.failure, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), got.count), line);
}

TEST(HostPosix, NonBlockingOutputIsWaitedFor) {
  Pipe output;
  makeNonBlocking(output.writeEnd());
  // Fill the pipe to the last byte, so that the next write meets EAGAIN.
  std::size_t filled = 0;
  const std::string page(4096, 'x');
  for (std::size_t size : {page.size(), std::size_t{1}}) {
    while (write(output.writeEnd(), page.data(), size) == ssize_t(size)) {
      filled += size;
    }
  }
  ASSERT_EQ(errno, EAGAIN);
  const std::string text(128, 'y');
  std::string received;
  std::thread slowReader([&] {
    pauseAMoment();
    char bytes[4096];
    while (received.size() < filled + text.size()) {
      const ssize_t got = read(output.readEnd(), bytes, sizeof bytes);
      if (got <= 0) {
        break;
      }
      received.append(bytes, static_cast<std::size_t>(got));
    }
  });
  host::Transfer put{};
  {
    StandardOutput standardOutput(output.writeEnd());
    put = host::writeOutput(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  }
  slowReader.join();
  EXPECT_EQ(put.failure, 0);
  EXPECT_EQ(put.count, text.size());
  EXPECT_EQ(received.substr(filled), text);
}

// The key pressed while the host waits for a pipe whose writer says nothing, in a read and in
// the wait that a non-blocking pipe needs.
TEST(HostPosix, InterruptEndsTheWaitForAQuietPipe) {
  host::watchInterrupt();
  for (const bool nonBlocking : {false, true}) {
    Pipe input;
    if (nonBlocking) {
      makeNonBlocking(input.readEnd());
    }
    const pthread_t filterThread = pthread_self();
    std::thread key([&] {
      pauseAMoment();
      pthread_kill(filterThread, SIGINT);
    });
    unsigned char block[128];
    host::Transfer got{};
    {
      StandardInput standardInput(input.readEnd());
      got = host::readInput(block, sizeof block);
    }
    key.join();
    host::clearInterrupt();
    EXPECT_EQ(got.failure, host::kInterrupted) << (nonBlocking ? "non-blocking" : "blocking");
  }
}

// Once the key has been pressed, neither stream is asked for anything: a read takes no byte
// that is waiting, and a write moves none, so the stream knows exactly what is still held back.
TEST(HostPosix, AfterTheKeyNoByteMoves) {
  host::watchInterrupt();
  Pipe input;
  Pipe output;
  ASSERT_EQ(write(input.writeEnd(), "waiting", 7), 7);
  unsigned char block[128] = {'x'};
  host::Transfer got{};
  host::Transfer put{};
  {
    StandardInput standardInput(input.readEnd());
    StandardOutput standardOutput(output.writeEnd());
    raise(SIGINT);
    got = host::readInput(block, sizeof block);
    put = host::writeOutput(block, 1);
  }
  host::clearInterrupt();
  EXPECT_EQ(got.failure, host::kInterrupted);
  EXPECT_EQ(got.count, 0u);
  EXPECT_EQ(put.failure, host::kInterrupted);
  EXPECT_EQ(put.count, 0u);
  makeNonBlocking(input.readEnd());
  makeNonBlocking(output.readEnd());
  char left[16];
  EXPECT_EQ(read(input.readEnd(), left, sizeof left), 7) << "the waiting bytes stay unread";
  EXPECT_EQ(read(output.readEnd(), left, sizeof left), -1) << "nothing was written";
}

}  // namespace
}  // namespace tessevar
