// The POSIX host layer on real descriptors, and its table of failure codes.

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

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

// Makes `fd` standard output for the life of the object.
class StandardOutput {
 public:
  explicit StandardOutput(int fd) : saved_(dup(STDOUT_FILENO)) { dup2(fd, STDOUT_FILENO); }
  ~StandardOutput() {
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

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

}  // namespace
}  // namespace tessevar
