/*
 * Runs a program in a forked child with its standard input and output on a pipe, a file or closed,
 * and gathers its output and how it ended. The child sets up input, runs the test's hook, sets up
 * output and ends in execProgram, while the parent feeds and drains the pipes in one poll loop and
 * then waits for the child. A failed open, dup2 or exec ends the child with 126; a failed pipe,
 * fork or poll aborts the test.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace tessevar::testing {

const char* programPath() {
  const char* chosen = std::getenv("TESSEVAR_PROGRAM");
  return chosen != nullptr ? chosen : TESSEVAR_PROGRAM;
}

bool windowsTarget() {
  const char* target = std::getenv("TESSEVAR_TARGET");
  return target != nullptr && std::string(target) == "windows";
}

// The wrapper is split at whitespace with no quoting, so "valgrind -q" becomes two words with the
// program's path as the third. A wrapper set to an empty string adds no words and also overrides
// TESSEVAR_EMULATOR.
void execProgram() {
  std::vector<std::string> words;
  const char* wrapper = std::getenv("TESSEVAR_WRAPPER");
#if defined(TESSEVAR_EMULATOR)
  // A program built for another processor runs under the emulator that runs these tests.
  if (wrapper == nullptr) {
    wrapper = TESSEVAR_EMULATOR;
  }
#endif
  if (wrapper != nullptr) {
    std::istringstream split(wrapper);
    for (std::string word; split >> word;) {
      words.push_back(word);
    }
  }
  words.emplace_back(programPath());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  // The key's default, however the tests were started: a shell starts a command in the
  // background with the key ignored, and the program keeps what it inherits.
  signal(SIGINT, SIG_DFL);
  execvp(argv[0], argv.data());
  std::perror(argv[0]);
  _exit(126);
}

namespace {

[[noreturn]] void failInChild(const char* what) {
  std::perror(what);
  _exit(126);
}

// A descriptor already in place stays open, since closing it would lose the stream.
void moveTo(int fd, int target) {
  if (fd != target) {
    if (dup2(fd, target) < 0) {
      failInChild("dup2");
    }
    close(fd);
  }
}

}  // namespace

ProcessResult runProgram(const ProcessSetup& setup) {
  using Input = ProcessSetup::Input;
  using Output = ProcessSetup::Output;
  // A child that stops reading must not kill the test with SIGPIPE while it is being fed.
  signal(SIGPIPE, SIG_IGN);
  int toChild[2] = {-1, -1};
  int fromChild[2] = {-1, -1};
  // Without close-on-exec the program would inherit the write end of its own input and never see
  // that input end.
  if (setup.input == Input::kPipe && pipe2(toChild, O_CLOEXEC) != 0) {
    std::abort();
  }
  if ((setup.output == Output::kPipe || setup.output == Output::kPipeWithoutReader) &&
      pipe2(fromChild, O_CLOEXEC) != 0) {
    std::abort();
  }
  // With this end closed before the fork nobody can read, and -1 keeps the loop below from polling
  // it.
  if (setup.output == Output::kPipeWithoutReader) {
    close(fromChild[0]);
    fromChild[0] = -1;
  }

  const pid_t child = fork();
  if (child < 0) {
    std::abort();
  }
  if (child == 0) {
    // An ignored signal stays ignored across an exec, so the parent's setting is undone here.
    signal(SIGPIPE, SIG_DFL);
    switch (setup.input) {
      case Input::kPipe:
        // The copy from dup lacks close-on-exec, so it survives the exec even if it already has
        // the target's number.
        moveTo(dup(toChild[0]), STDIN_FILENO);
        if (setup.nonBlockingInput) {
          fcntl(STDIN_FILENO, F_SETFL, O_NONBLOCK);
        }
        break;
      case Input::kPath: {
        const int fd = open(setup.inputPath.c_str(), O_RDONLY);
        if (fd < 0) {
          failInChild(setup.inputPath.c_str());
        }
        moveTo(fd, STDIN_FILENO);
        break;
      }
      case Input::kClosed:
        close(STDIN_FILENO);
        break;
    }
    // Standard output is still the test's own here, so what the hook prints is not captured.
    if (setup.beforeStart) {
      setup.beforeStart();
    }
    switch (setup.output) {
      case Output::kPipe:
      case Output::kPipeWithoutReader:
        moveTo(dup(fromChild[1]), STDOUT_FILENO);
        if (setup.nonBlockingOutput) {
          fcntl(STDOUT_FILENO, F_SETFL, O_NONBLOCK);
        }
        break;
      case Output::kPath: {
        const int fd = open(setup.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) {
          failInChild(setup.outputPath.c_str());
        }
        moveTo(fd, STDOUT_FILENO);
        break;
      }
      case Output::kClosed:
        close(STDOUT_FILENO);
        break;
    }
    execProgram();
  }

  if (toChild[0] >= 0) {
    close(toChild[0]);
  }
  // If the parent kept this write end, its reads would never reach end of file and the loop would
  // not finish.
  if (fromChild[1] >= 0) {
    close(fromChild[1]);
  }

  // Feed the input and collect the output together, so that neither pipe can fill up and
  // stall the child.
  ProcessResult result;
  std::size_t fed = 0;
  int in = toChild[1];
  const int out = fromChild[0];
  if (in >= 0 && setup.inputBytes.empty()) {
    close(in);
    in = -1;
  }
  if (in >= 0) {
    // Room for some bytes is not room for a whole chunk: a blocking write could stall here while
    // the child waits for its output to be read.
    fcntl(in, F_SETFL, O_NONBLOCK);
  }
  bool outputOpen = out >= 0;
  while (in >= 0 || outputOpen) {
    pollfd watched[2];
    int count = 0;
    if (in >= 0) {
      watched[count++] = {in, POLLOUT, 0};
    }
    if (outputOpen) {
      watched[count++] = {out, POLLIN, 0};
    }
    if (poll(watched, static_cast<nfds_t>(count), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      std::abort();
    }
    for (int i = 0; i < count; ++i) {
      if (watched[i].revents == 0) {
        continue;
      }
      if (watched[i].fd == in) {
        if (setup.feedPauseMicroseconds > 0) {
          usleep(static_cast<useconds_t>(setup.feedPauseMicroseconds));
        }
        const ssize_t put = write(in, setup.inputBytes.data() + fed,
                                  std::min(setup.inputBytes.size() - fed, setup.feedChunk));
        if (put > 0) {
          fed += static_cast<std::size_t>(put);
        }
        if ((put < 0 && errno != EAGAIN) || fed == setup.inputBytes.size()) {
          close(in);  // the child stopped reading, or all was fed
          in = -1;
        }
      } else {
        char chunk[65536];
        if (setup.readPauseMicroseconds > 0) {
          usleep(static_cast<useconds_t>(setup.readPauseMicroseconds));
        }
        const ssize_t got = read(out, chunk, std::min(sizeof chunk, setup.readChunk));
        if (got > 0) {
          result.output.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
          outputOpen = false;
        }
      }
    }
  }
  if (out >= 0) {
    close(out);
  }

  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.exited = WIFEXITED(status);
  // A child killed by SIGKILL gives exited false and status 9.
  result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  return result;
}

}  // namespace tessevar::testing
