// tessevar-parallel-ssh: the ssh command that tessevar-parallel gives GNU parallel. For a part
// (PARALLEL_SEQ set by GNU parallel in the job's environment) it feeds the part's bytes, up to
// the first end mark, to the remote command's standard input, writes its output into the work
// folder, and tells the filter's own status apart from a failure of the host or of the
// connection: the first is noted for tessevar-parallel and ends this process with 0, the
// second ends it with 255, so that GNU parallel runs the part again on another host.
// Anything else GNU parallel sends through here (its count of a host's processors) is passed
// to ssh as it is. Every call goes through the shared connection that tessevar-parallel opened.
//
//   tessevar-parallel-ssh SSH [OPTIONS] HOST -- WORDS...
//   tessevar-parallel-ssh --here here -- WORDS...      (this machine, without ssh)

#include <string>
#include <vector>

#include "tools/parallel/message.h"
#include "tools/parallel/plan.h"
#include "tools/parallel/system.h"

namespace tessevar::parallel {

namespace {

constexpr const char* kStatusNote = "tessevar-parallel-status ";

struct Feed {
  int input;
  Part part;
  int output;
  int otherEnd;  // the pipe's read end, which the feeder must not hold
  std::string endNote;
};

void feed(void* context) {
  Feed& what = *static_cast<Feed*>(context);
  // Were the read end open here too, a connection that dropped would leave the feeder
  // waiting for ever on a full pipe instead of failing its write.
  sys::closeFile(what.otherEnd);
  bool endMark = false;
  const int error = sys::feedPart(what.input, what.part, what.output, endMark);
  if (endMark) {
    sys::writeWhole(what.endNote, "");
  }
  if (error != 0) {
    complain("input", sys::reason(error));
    sys::endProcess(kToolFailure);
  }
}

// The status in the remote command's note on standard error, or -1 when there is none, as
// when ssh or the host failed before the command ended.
int noteOf(const std::string& errors, const std::string& part, std::string& rest) {
  int status = -1;
  std::size_t start = 0;
  while (start < errors.size()) {
    std::size_t end = errors.find('\n', start);
    if (end == std::string::npos) {
      end = errors.size();
    }
    const std::string line = errors.substr(start, end - start);
    const std::string note = kStatusNote;
    if (line.rfind(note, 0) == 0 && line.size() > note.size() &&
        line.substr(line.rfind(' ') + 1) == part) {
      status = std::stoi(line.substr(note.size()));
    } else if (!line.empty()) {
      rest += line + "\n";
    }
    start = end + 1;
  }
  return status;
}

// Waits for `pid`, and passes the interrupt key and termination on to it and to `other`.
sys::Exit waitPassingSignals(int pid, int other) {
  bool passed = false;
  for (;;) {
    int ended;
    sys::Exit exit;
    while (sys::reapAny(ended, exit)) {
      if (ended == pid) {
        return exit;
      }
      if (ended == other) {
        other = -1;
      }
    }
    if (sys::stopRequested() && !passed) {
      sys::sendSignal(pid, sys::kTerminateSignal);
      sys::sendSignal(other, sys::kTerminateSignal);
      passed = true;
    }
    sys::waitForEvent(-1, 1000);
  }
}

int run(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  std::size_t split = 0;
  while (split < words.size() && words[split] != "--") {
    ++split;
  }
  if (words.size() < 2 || split == 0 || split == words.size()) {
    tellUsage();
    return kToolFailure;
  }
  const bool here = words[0] == "--here";
  const std::string work = sys::environment("TESSEVAR_PARALLEL_WORK");
  std::vector<std::string> command;
  if (here) {
    std::string line;
    for (std::size_t i = split + 1; i < words.size(); ++i) {
      line += (line.empty() ? "" : " ") + words[i];
    }
    command = {"/bin/sh", "-c", line};
    // GNU parallel's worker runs the job with $SHELL, which sshd sets on another host from
    // the login's own shell. Here nothing does: with none set, or one that is no POSIX shell
    // (/bin/false for a service account), the worker would end at once without running it.
    sys::setEnvironment("SHELL", "/bin/sh");
  } else {
    command = {words[0], "-o", "ControlMaster=no", "-o", "ControlPath=" + work + "/%C"};
    command.insert(command.end(), words.begin() + 1, words.end());
  }
  const std::string host = here ? ":" : words[split - 1];
  const std::string seq = sys::environment("PARALLEL_SEQ");
  sys::watchSignals();
  if (seq.empty() || work.empty()) {
    const int pid = sys::startProgram(command, -1, -1, -1);
    if (pid < 0) {
      return 255;
    }
    const sys::Exit exit = waitPassingSignals(pid, -1);
    return exit.signalled ? 255 : exit.code;
  }

  const std::string name = work + "/" + seq;
  if (sys::exists(work + "/stop")) {
    return 0;
  }
  std::string table, inputPath;
  sys::readWhole(work + "/parts", table);
  sys::readWhole(work + "/input", inputPath);
  const unsigned long index = std::stoul(seq);
  std::size_t line = 0;
  for (unsigned long i = 1; i < index && line != std::string::npos; ++i) {
    line = table.find('\n', line);
    line = line == std::string::npos ? line : line + 1;
  }
  if (line == std::string::npos || line >= table.size()) {
    complain("part " + seq, "is not in the table of parts");
    return kToolFailure;
  }
  Part part;
  std::size_t used = 0;
  part.from = std::stoull(table.substr(line), &used);
  part.to = std::stoull(table.substr(line + used));

  Feed what = {sys::openForReading(inputPath.c_str()), part, -1, -1, name + ".end"};
  int ends[2];
  if (what.input < 0 || sys::makePipe(ends) != 0) {
    complain("part " + seq, "cannot be read");
    return kToolFailure;
  }
  what.output = ends[1];
  what.otherEnd = ends[0];
  const int feeder = sys::startChild(feed, &what);
  sys::closeFile(ends[1]);
  const int output = sys::openForWriting(name + ".out");
  const int errors = sys::openForWriting(name + ".err");
  const int pid = sys::startProgram(command, ends[0], output, errors);
  sys::closeFile(ends[0]);
  sys::closeFile(output);
  sys::closeFile(errors);
  if (feeder < 0 || pid < 0) {
    complain("part " + seq, "cannot be started");
    return kToolFailure;
  }
  const sys::Exit exit = waitPassingSignals(pid, feeder);
  sys::sendSignal(feeder, sys::kTerminateSignal);
  sys::Exit fed;
  sys::waitFor(feeder, fed);

  std::string text, rest;
  sys::readWhole(name + ".err", text);
  const int status = noteOf(text, seq, rest);
  if (status >= 0 && !exit.signalled) {
    sys::writeWhole(name + ".status", std::to_string(status) + "\n");
    sys::writeWhole(work + "/done", seq + "\n", true);
    return 0;
  }
  // The host or the connection failed: GNU parallel tries the part again elsewhere.
  const std::string why = !rest.empty() ? rest.substr(0, rest.size() - 1)
                                        : std::string(here ? "the job's shell" : "ssh") +
                                              " ended with status " + std::to_string(exit.code) +
                                              " before the filter's status was known";
  sys::writeWhole(name + ".failed", host + ": " + why + "\n", true);
  return 255;
}

}  // namespace

}  // namespace tessevar::parallel

int main(int argc, char** argv) {
  tessevar::parallel::sys::endProcess(tessevar::parallel::run(argc, argv));
}
