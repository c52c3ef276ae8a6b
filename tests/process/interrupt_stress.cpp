// Presses the interrupt key at random moments in thousands of runs of the program: while it
// waits for a quiet pipe, while it reads a terminal, and while it writes to a full pipe whose
// reader is slow. Every run must end with exit status 255 within a second of the key (the slow
// reader keeps reading meanwhile), with no report and with the output held back written. A
// key that meets the program between its look at the interrupt flag and its next read, where
// a design with a gap loses it, comes only rarely at random; interrupt_window_test.cpp places
// it there on purpose. This holds the program to the rules wherever else the key may come.
//
// tessevar_interrupt_stress PROGRAM [RUNS_PER_SITUATION [WORKERS [SEED]]]

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/reference/reference_model.h"
#include "tests/support/escaped.h"

namespace tessevar {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// How long a run may take from the key to its end.
constexpr auto kExitBound = std::chrono::seconds(1);

const char* program = nullptr;

enum Situation { kQuietPipe, kTerminal, kFullPipe, kSituations };
const char* const kSituationNames[] = {"quiet pipe", "terminal", "full pipe"};

struct Tally {
  int runs = 0;
  int failures = 0;
  long long slowestMicroseconds = 0;
};

// A run that could not be set up as meant counts as failed too.
void setupFailed(Tally& tally, Situation situation, int run, const char* what) {
  ++tally.failures;
  std::printf("FAILED: %s, run %d: %s\n", kSituationNames[situation], run, what);
}

// The banner line and the empty line after it, as the program's users see them.
const std::string kOpening = "Tessevar 0.11 beta -- qorbin '98\r\n\r\n";

// What the program must write for these lines, as the reference model makes them.
std::string expectedOutputFor(const std::vector<std::string>& lines) {
  std::string output = kOpening;
  for (const std::string& text : lines) {
    output += tessevar::reference::normalize(text) + "\r\n";
  }
  return output;
}

std::string readProcFile(pid_t pid, const char* name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// True once the program has its handler for the interrupt in place; a key pressed before that
// ends it as it ends any program.
bool catchesInterrupt(pid_t pid, int) {
  const std::string status = readProcFile(pid, "status");
  const std::size_t at = status.find("SigCgt:");
  if (at == std::string::npos) {
    return false;
  }
  const unsigned long long mask = std::strtoull(status.c_str() + at + 7, nullptr, 16);
  return (mask >> (SIGINT - 1) & 1) != 0;
}

bool waitsInRead(pid_t pid) {
  return readProcFile(pid, "syscall").rfind(std::to_string(SYS_read) + " 0x0 ", 0) == 0;
}

int pendingBytes(int fd) {
  int pending = -1;
  ioctl(fd, FIONREAD, &pending);
  return pending;
}

// Waits until the program has taken all of the input that `fd` holds and sleeps in a read.
bool idle(pid_t pid, int fd) {
  return pendingBytes(fd) == 0 && waitsInRead(pid);
}

bool waitFor(bool (*ready)(pid_t, int), pid_t pid, int fd = -1) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!ready(pid, fd)) {
    if (Clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(microseconds(100));
  }
  return true;
}

// Sleeps or spins for up to `most` microseconds. Lines fed a few microseconds apart keep the
// program going round its cycle of reading, normalising and reading again, and a key that
// follows the last of them by a few microseconds lands anywhere in that cycle, now and then
// between the look at the flag and the read.
void pause(std::mt19937_64& random, int most) {
  const int wait = std::uniform_int_distribution<int>(0, most)(random);
  if (wait < 50) {
    const auto until = Clock::now() + microseconds(wait);
    while (Clock::now() < until) {
    }
  } else {
    std::this_thread::sleep_for(microseconds(wait));
  }
}

// Spins until the program has taken all that `fd` holds, then for up to five microseconds
// more: the time it takes to go from the read that took the line through the line to the next
// read, so that the key lands at a random point of that path.
void aimAtTheNextRead(std::mt19937_64& random, int fd) {
  const auto giveUp = Clock::now() + milliseconds(2);
  while (pendingBytes(fd) != 0 && Clock::now() < giveUp) {
  }
  const auto until =
      Clock::now() + std::chrono::nanoseconds(std::uniform_int_distribution<int>(0, 5000)(random));
  while (Clock::now() < until) {
  }
}

std::string randomLine(std::mt19937_64& random, int longest) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz 0134578|\\/_()!.,?";
  const int length = std::uniform_int_distribution<int>(0, longest)(random);
  std::string line;
  for (int i = 0; i < length; ++i) {
    line += kLetters[std::uniform_int_distribution<std::size_t>(0, sizeof kLetters - 2)(random)];
  }
  return line;
}

// The program's end as one run saw it.
struct Ending {
  bool exited = false;
  int status = -1;
  long long microsecondsAfterKey = -1;
  std::string output;
};

// Reads `output` until the program ends and its output is drained, taking at most `chunk`
// bytes at a time with `pauseMicroseconds` between reads. Kills a program that is still there
// a second after the key, and says so.
Ending awaitEnd(pid_t pid, int output, Clock::time_point key, std::size_t chunk,
                int pauseMicroseconds, std::string earlier) {
  Ending ending;
  ending.output = std::move(earlier);
  bool reaped = false;
  bool open = true;
  bool killed = false;
  while (!reaped || open) {
    if (open) {
      pollfd watched = {output, POLLIN, 0};
      if (poll(&watched, 1, reaped ? 0 : 1) > 0) {
        char bytes[65536];
        const ssize_t got = read(output, bytes, std::min(sizeof bytes, chunk));
        if (got > 0) {
          ending.output.append(bytes, static_cast<std::size_t>(got));
          if (pauseMicroseconds > 0) {
            std::this_thread::sleep_for(microseconds(pauseMicroseconds));
          }
        } else {
          open = false;  // EOF on a pipe, EIO on a terminal whose last user has gone
        }
      } else if (reaped) {
        open = false;
      }
    } else {
      std::this_thread::sleep_for(microseconds(100));
    }
    if (!reaped) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        reaped = true;
        ending.exited = WIFEXITED(status) && !killed;
        ending.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        ending.microsecondsAfterKey =
            std::chrono::duration_cast<microseconds>(Clock::now() - key).count();
      } else if (!killed && Clock::now() - key > kExitBound) {
        kill(pid, SIGKILL);
        killed = true;
      }
    }
  }
  return ending;
}

// Holds one run to the rules; prints what went wrong and returns false when it breaks one.
// With `whole` set, the key came when every line had been answered, so the output must be all
// of `expected`; otherwise it must be the start of it, the opening at least.
bool judge(Situation situation, int run, const Ending& ending, const std::string& expected,
           bool whole, Tally& tally) {
  ++tally.runs;
  tally.slowestMicroseconds = std::max(tally.slowestMicroseconds, ending.microsecondsAfterKey);
  std::string fault;
  const std::size_t opening = kOpening.size();
  if (!ending.exited) {
    fault = "still running a second after the key, or ended by a signal";
  } else if (ending.status != 255) {
    fault = "exit status " + std::to_string(ending.status);
  } else if (ending.microsecondsAfterKey > std::chrono::microseconds(kExitBound).count()) {
    fault = "ended " + std::to_string(ending.microsecondsAfterKey) + " us after the key";
  } else if (whole && ending.output != expected) {
    fault = "not all the output held back was written";
  } else if (ending.output.size() < opening || ending.output.size() > expected.size() ||
             expected.compare(0, ending.output.size(), ending.output) != 0) {
    fault = "the output is not the start of the expected output";
  }
  if (fault.empty()) {
    return true;
  }
  ++tally.failures;
  std::size_t first = 0;
  while (first < ending.output.size() && first < expected.size() &&
         ending.output[first] == expected[first]) {
    ++first;
  }
  const std::size_t from = first > 60 ? first - 60 : 0;
  std::printf("FAILED: %s, run %d: %s\n  byte %zu of %zu, expected %zu:\n  got  %s\n  want %s\n",
              kSituationNames[situation], run, fault.c_str(), first, ending.output.size(),
              expected.size(), testing::escaped(ending.output.substr(from, 120)).c_str(),
              testing::escaped(expected.substr(from, 120)).c_str());
  return false;
}

void closeAll(std::initializer_list<int> fds) {
  for (const int fd : fds) {
    if (fd >= 0) {
      close(fd);
    }
  }
}

[[noreturn]] void execProgram() {
  // The key's default, however the stress was started (see tests/support/process.cpp).
  signal(SIGINT, SIG_DFL);
  execl(program, program, static_cast<char*>(nullptr));
  _exit(126);
}

// The program reads a pipe that is fed a line at a time and then falls quiet with its write
// end still open, so that only the key can end the read.
void quietPipe(std::mt19937_64& random, int run, Tally& tally) {
  int in[2];
  int out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    std::abort();
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    execProgram();
  }
  // The read end stays open here too, to see how much of the input the program has taken.
  close(out[1]);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  const bool whole = run % 4 == 0;
  const int lines = std::uniform_int_distribution<int>(1, 40)(random);
  const int keyAfter = std::uniform_int_distribution<int>(1, lines)(random);
  std::vector<std::string> fed;
  std::string output;
  if (!waitFor(catchesInterrupt, pid)) {
    setupFailed(tally, kQuietPipe, run, "no handler for the interrupt");
  }
  for (int i = 0; i < (whole ? lines : keyAfter); ++i) {
    fed.push_back(randomLine(random, 200));
    const std::string bytes = fed.back() + "\r\n";
    if (write(in[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      std::abort();
    }
    if (!whole && i + 1 == keyAfter) {
      aimAtTheNextRead(random, in[0]);
    } else {
      pause(random, whole ? 300 : 30);
    }
  }
  if (whole && !waitFor(idle, pid, in[0])) {
    setupFailed(tally, kQuietPipe, run, "the input was not all taken");
  }
  const Clock::time_point key = Clock::now();
  kill(pid, SIGINT);
  const Ending ending = awaitEnd(pid, out[0], key, 65536, 0, output);
  judge(kQuietPipe, run, ending, expectedOutputFor(fed), whole, tally);
  closeAll({in[0], in[1], out[0]});
}

// The program reads lines typed at a terminal and answers each on it; the key is typed too,
// and the terminal sends the interrupt.
void terminal(std::mt19937_64& random, int run, Tally& tally) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::abort();
  }
  const std::string slaveName = ptsname(master);
  const int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  // Line editing, the interrupt key and CR to LF as a terminal has them; no echo and no
  // output processing, so that what arrives is exactly what the program wrote, and no flush at
  // the key, which would throw away output that is still on its way to this side.
  termios settings = {};
  tcgetattr(slave, &settings);
  settings.c_lflag |= ICANON | ISIG | NOFLSH;
  settings.c_lflag &= ~(ECHO | ECHONL);
  settings.c_iflag |= ICRNL;
  settings.c_oflag &= ~OPOST;
  settings.c_cc[VINTR] = 0x03;
  tcsetattr(slave, TCSANOW, &settings);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int controlling = open(slaveName.c_str(), O_RDWR);
    dup2(controlling, STDIN_FILENO);
    dup2(controlling, STDOUT_FILENO);
    execProgram();
  }
  fcntl(master, F_SETFL, O_NONBLOCK);
  const bool whole = run % 4 == 0;
  const int lines = std::uniform_int_distribution<int>(1, 30)(random);
  const int keyAfter = std::uniform_int_distribution<int>(1, lines)(random);
  std::vector<std::string> typed;
  std::string screen;
  if (!waitFor(catchesInterrupt, pid)) {
    setupFailed(tally, kTerminal, run, "no handler for the interrupt");
  }
  // Now and then the key comes with the last line, in the same write: the terminal wakes the
  // program for the line and sends the interrupt a moment later.
  const bool keyWithLine = !whole && random() % 2 == 0;
  for (int i = 0; i < (whole ? lines : keyAfter); ++i) {
    typed.push_back(randomLine(random, 100));
    const std::string keys = typed.back() + (keyWithLine && i + 1 == keyAfter ? "\r\x03" : "\r");
    if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      std::abort();
    }
    pause(random, whole ? 300 : 30);
    char bytes[4096];
    for (ssize_t got; (got = read(master, bytes, sizeof bytes)) > 0;) {
      screen.append(bytes, static_cast<std::size_t>(got));
    }
  }
  // A terminal passes typed bytes on to the program's side a moment later, so the program
  // counts as idle when it has answered every line and waits in a read.
  const std::string expected = expectedOutputFor(typed);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (whole && screen.size() < expected.size() && Clock::now() < deadline) {
    pollfd watched = {master, POLLIN, 0};
    char bytes[4096];
    ssize_t got = 0;
    if (poll(&watched, 1, 1) > 0 && (got = read(master, bytes, sizeof bytes)) > 0) {
      screen.append(bytes, static_cast<std::size_t>(got));
    }
  }
  if (whole && !waitFor(idle, pid, slave)) {
    setupFailed(tally, kTerminal, run, "the typed lines were not all answered");
  }
  const Clock::time_point key = Clock::now();
  if (!keyWithLine && write(master, "\x03", 1) != 1) {
    std::abort();
  }
  // The program's end leaves the slave open here only, so the master reads on until it is
  // closed below.
  const Ending ending = awaitEnd(pid, master, key, 4096, 0, screen);
  judge(kTerminal, run, ending, expected, whole, tally);
  closeAll({slave, master});
}

struct FullPipeInput {
  std::string path;
  std::string expected;
};

// The program reads a file and writes to a pipe that is kept full: the reader takes a page at
// a time and pauses between reads.
void fullPipe(std::mt19937_64& random, int run, const FullPipeInput& input, Tally& tally) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    std::abort();
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int file = open(input.path.c_str(), O_RDONLY);
    dup2(file, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    execProgram();
  }
  close(out[1]);
  if (!waitFor(catchesInterrupt, pid)) {
    setupFailed(tally, kFullPipe, run, "no handler for the interrupt");
  }
  constexpr std::size_t kPage = 4096;
  constexpr int kReaderPause = 200;
  std::string output;
  const auto keyAt =
      Clock::now() + microseconds(std::uniform_int_distribution<int>(0, 20000)(random));
  while (Clock::now() < keyAt) {
    char bytes[kPage];
    const ssize_t got = read(out[0], bytes, sizeof bytes);
    if (got <= 0) {
      break;
    }
    output.append(bytes, static_cast<std::size_t>(got));
    pause(random, kReaderPause);
  }
  const Clock::time_point key = Clock::now();
  kill(pid, SIGINT);
  const Ending ending = awaitEnd(pid, out[0], key, kPage, kReaderPause, output);
  judge(kFullPipe, run, ending, input.expected, false, tally);
  close(out[0]);
}

// Input for the full pipe: enough lines that the program is still writing when the key comes.
FullPipeInput makeFullPipeInput(std::mt19937_64& random, int worker) {
  FullPipeInput input;
  input.path = "/tmp/tessevar-stress-" + std::to_string(getpid()) + "-" + std::to_string(worker);
  std::vector<std::string> lines;
  std::string bytes;
  while (bytes.size() < (4u << 20)) {
    lines.push_back(randomLine(random, 200));
    bytes += lines.back() + "\r\n";
  }
  std::ofstream(input.path, std::ios::binary) << bytes;
  input.expected = expectedOutputFor(lines);
  return input;
}

// One worker's share of the runs, the three situations in turn. Returns its tally per
// situation through `report`, one line each.
int work(int worker, int runsPerSituation, int workers, unsigned long long seed, int report) {
  std::mt19937_64 random(seed + static_cast<unsigned long long>(worker));
  const FullPipeInput input = makeFullPipeInput(random, worker);
  Tally tallies[kSituations];
  for (int run = worker; run < runsPerSituation * kSituations; run += workers) {
    const int each = run / kSituations;
    switch (run % kSituations) {
      case kQuietPipe:
        quietPipe(random, each, tallies[kQuietPipe]);
        break;
      case kTerminal:
        terminal(random, each, tallies[kTerminal]);
        break;
      default:
        fullPipe(random, each, input, tallies[kFullPipe]);
        break;
    }
  }
  unlink(input.path.c_str());
  for (const Tally& tally : tallies) {
    const std::string line = std::to_string(tally.runs) + " " + std::to_string(tally.failures) +
                             " " + std::to_string(tally.slowestMicroseconds) + "\n";
    if (write(report, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      return 1;
    }
  }
  return 0;
}

}  // namespace
}  // namespace tessevar

int main(int argc, char** argv) {
  using namespace tessevar;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [RUNS_PER_SITUATION [WORKERS [SEED]]]\n", argv[0]);
    return 2;
  }
  program = argv[1];
  const int runsPerSituation = argc > 2 ? std::atoi(argv[2]) : 1700;
  const int workers = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2;
  const unsigned long long seed =
      argc > 4 ? std::strtoull(argv[4], nullptr, 10)
               : static_cast<unsigned long long>(Clock::now().time_since_epoch().count());
  std::printf("interrupt stress: %d runs in each of %d situations, %d workers, seed %llu\n",
              runsPerSituation, static_cast<int>(kSituations), workers, seed);
  std::fflush(stdout);
  signal(SIGPIPE, SIG_IGN);

  std::vector<int> reports;
  std::vector<pid_t> pids;
  for (int worker = 0; worker < workers; ++worker) {
    int report[2];
    if (pipe(report) != 0) {
      return 1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      close(report[0]);
      const int status = work(worker, runsPerSituation, workers, seed, report[1]);
      std::fflush(stdout);
      std::_Exit(status);
    }
    close(report[1]);
    reports.push_back(report[0]);
    pids.push_back(pid);
  }

  Tally totals[kSituations];
  bool complete = true;
  for (std::size_t worker = 0; worker < pids.size(); ++worker) {
    std::string text;
    char bytes[256];
    for (ssize_t got; (got = read(reports[worker], bytes, sizeof bytes)) > 0;) {
      text.append(bytes, static_cast<std::size_t>(got));
    }
    int status = 0;
    waitpid(pids[worker], &status, 0);
    std::istringstream lines(text);
    for (Tally& total : totals) {
      Tally tally;
      if (!(lines >> tally.runs >> tally.failures >> tally.slowestMicroseconds)) {
        complete = false;
        break;
      }
      total.runs += tally.runs;
      total.failures += tally.failures;
      total.slowestMicroseconds = std::max(total.slowestMicroseconds, tally.slowestMicroseconds);
    }
    complete = complete && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  int runs = 0;
  int failures = 0;
  for (int situation = 0; situation < kSituations; ++situation) {
    const Tally& total = totals[situation];
    std::printf("%-10s: %d interrupts, %d failed, slowest end %.1f ms after the key\n",
                kSituationNames[situation], total.runs, total.failures,
                static_cast<double>(total.slowestMicroseconds) / 1000.0);
    runs += total.runs;
    failures += total.failures;
  }
  std::printf("interrupt stress: %d interrupts, %d failed\n", runs, failures);
  if (!complete) {
    std::printf("interrupt stress: a worker did not finish\n");
  }
  return failures == 0 && complete && runs >= runsPerSituation * kSituations ? 0 : 1;
}
