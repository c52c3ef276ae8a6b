// tessevar-parallel: one large input through many filters at once, here or on other hosts,
// with exactly the output of one run of tessevar. See docs/tessevar-parallel.1.

#include <string>
#include <vector>

#include "tools/parallel/message.h"
#include "tools/parallel/plan.h"
#include "tools/parallel/run.h"
#include "tools/parallel/system.h"

namespace tessevar::parallel {

namespace {

struct Options {
  unsigned jobs = 0;  // 0: as many as there are processors
  std::vector<std::string> logins;
  const char* file = nullptr;
};

bool parseJobs(const std::string& text, unsigned& jobs) {
  if (text.empty() || text.size() > 6 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  jobs = static_cast<unsigned>(std::stoul(text));
  return jobs > 0;
}

// GNU parallel's list of logins: split at commas, where "\," and ",," stand for a comma.
void addLogins(const std::string& list, std::vector<std::string>& logins) {
  std::string login;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if ((list[i] == '\\' || list[i] == ',') && i + 1 < list.size() && list[i + 1] == ',') {
      login += ',';
      ++i;
    } else if (list[i] == ',' || list[i] == '\n') {
      if (!login.empty()) {
        logins.push_back(login);
      }
      login.clear();
    } else {
      login += list[i];
    }
  }
  if (!login.empty()) {
    logins.push_back(login);
  }
}

// A file of logins, one a line; empty lines and lines that begin with # are left out.
bool addLoginFile(const char* path, std::vector<std::string>& logins) {
  std::string text;
  if (!sys::readWhole(path, text)) {
    const int fd = sys::openForReading(path);
    complain(path, sys::reason(fd < 0 ? -fd : sys::kIsDirectory));
    sys::closeFile(fd);
    return false;
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    const std::string line = text.substr(start, end - start);
    if (!line.empty() && line[0] != '#') {
      logins.push_back(line);
    }
    start = end + 1;
  }
  return true;
}

// Returns -1 when the options are good, or the status to end with.
int parseOptions(int argc, char** argv, Options& options) {
  bool operands = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const char* value = nullptr;
    auto needValue = [&](std::size_t attached) {
      if (word.size() > attached) {
        value = argv[i] + attached;
      } else if (i + 1 < argc) {
        value = argv[++i];
      }
      return value != nullptr;
    };
    if (operands || word == "-" || word.empty() || word[0] != '-') {
      if (options.file != nullptr) {
        tellUsage();
        return kToolFailure;
      }
      options.file = argv[i];
    } else if (word == "--") {
      operands = true;
    } else if (word.rfind("-j", 0) == 0) {
      if (!needValue(2) || !parseJobs(value, options.jobs)) {
        tellUsage();
        return kToolFailure;
      }
    } else if (word.rfind("-S", 0) == 0 || word == "--sshlogin") {
      if (!needValue(word == "--sshlogin" ? word.size() : 2)) {
        tellUsage();
        return kToolFailure;
      }
      addLogins(value, options.logins);
    } else if (word == "--sshloginfile" || word == "--slf") {
      if (!needValue(word.size())) {
        tellUsage();
        return kToolFailure;
      }
      if (!addLoginFile(value, options.logins)) {
        return kToolFailure;
      }
    } else {
      tellUsage();
      return kToolFailure;
    }
  }
  for (const std::string& login : options.logins) {
    if (login == ".." || login == "-" || login[0] == '@') {
      complain(login,
               "logins from GNU parallel's own files, standard input or host groups "
               "are not taken here: give the hosts with -S or --sshloginfile");
      return kToolFailure;
    }
  }
  return -1;
}

// The input as a regular file: FILE or standard input as it is when it is one, otherwise
// copied into a file of the work folder first, up to its first end mark. Returns -1, or the
// status to end with after a message.
int openInput(const char* file, const std::string& work, Input& input) {
  const bool named = file != nullptr && std::string(file) != "-";
  const std::string name = named ? file : "standard input";
  int fd = sys::kStandardInput;
  if (named) {
    fd = sys::openForReading(file);
    if (fd < 0) {
      complain(name, sys::reason(-fd));
      return kToolFailure;
    }
  }
  sys::FileFacts facts;
  if (const int error = sys::describe(fd, facts)) {
    complain(name, sys::reason(error));
    return kToolFailure;
  }
  if (facts.directory) {
    complain(name, sys::reason(sys::kIsDirectory));
    return kToolFailure;
  }
  if (sys::isTerminal(fd)) {
    // Typed input comes a line at a time and is read by the filter's own rules for typed
    // lines, which one filter keeps best: it is given the terminal itself.
    sys::removeWorkFolder(work);
    const int error = sys::becomeProgram("tessevar", fd);
    complain("tessevar", sys::reason(error));
    return kToolFailure;
  }
  if (facts.regular) {
    // A file opened by its name is read from its start; standard input from where its
    // offset stands, as one run reads it.
    input = {fd, named ? 0 : facts.offset, facts.size};
    return -1;
  }
  const int spool = sys::unnamedFile(work);
  if (spool < 0) {
    complain(work, sys::reason(-spool));
    return kToolFailure;
  }
  bool readFailed = false;
  if (const int error = sys::spool(fd, spool, readFailed)) {
    if (sys::stopRequested()) {
      return kInterruptedStatus;
    }
    complain(readFailed ? name : work, sys::reason(error));
    return kToolFailure;
  }
  sys::closeFile(named ? fd : -1);
  sys::FileFacts spooled;
  sys::describe(spool, spooled);
  input = {spool, 0, spooled.size};
  return -1;
}

// What the local filter writes for an empty input: its banner. Empty when it cannot run.
bool localBanner(std::string& banner) {
  const int nothing = sys::openForReading("/dev/null");
  const int output = sys::memoryFile();
  if (nothing < 0 || output < 0) {
    complain("tessevar", sys::reason(nothing < 0 ? -nothing : -output));
    return false;
  }
  const int pid = sys::startProgram({"tessevar"}, nothing, output, -1);
  sys::Exit exit = {false, 127};
  if (pid < 0 || !sys::waitFor(pid, exit) || exit.signalled || exit.code != 0) {
    if (pid > 0 && exit.code != 127) {
      complain("tessevar", "did not run on an empty input");
    }
    return false;
  }
  unsigned char buffer[4096];
  int written = output;
  const long got = sys::readAt(&written, 0, buffer, sizeof buffer);
  banner.assign(reinterpret_cast<const char*>(buffer), got > 0 ? static_cast<std::size_t>(got) : 0);
  sys::closeFile(nothing);
  sys::closeFile(output);
  return true;
}

int run(int argc, char** argv) {
  Options options;
  if (const int status = parseOptions(argc, argv, options); status >= 0) {
    return status;
  }
  sys::watchSignals();
  std::string work;
  if (const int error = sys::makeWorkFolder(work)) {
    complain("TMPDIR", sys::reason(error));
    return kToolFailure;
  }
  struct Cleanup {
    const std::string& work;
    ~Cleanup() { sys::removeWorkFolder(work); }
  } cleanup{work};

  Input input;
  if (const int status = openInput(options.file, work, input); status >= 0) {
    return status;
  }
  std::string banner;
  if (!localBanner(banner)) {
    return kToolFailure;
  }
  const unsigned jobs = options.jobs != 0 ? options.jobs : static_cast<unsigned>(sys::processors());
  // Over hosts, the parts are planned for as many filters as there are hosts times the jobs
  // of each, which GNU parallel may choose itself; the plan needs only a rough count.
  unsigned slots = jobs;
  if (!options.logins.empty()) {
    slots = 0;
    for (const std::string& login : options.logins) {
      const std::size_t slash = login.find('/');
      unsigned given = 0;
      slots += options.jobs != 0 ? options.jobs
               : slash != std::string::npos && parseJobs(login.substr(0, slash), given) ? given
                                                                                        : jobs;
    }
  }
  std::vector<Part> parts;
  int error = 0;
  int fd = input.fd;
  const Sizes sizes = options.logins.empty() ? Sizes::kShrinking : Sizes::kEven;
  if (!planParts(input.begin, input.end, slots, sizes, sys::readAt, &fd, parts, error)) {
    complain(options.file != nullptr ? options.file : "standard input", sys::reason(error));
    return kToolFailure;
  }
  if (options.logins.empty()) {
    return runHere(input, parts, jobs, banner.size());
  }
  return runOnHosts(input, parts, options.logins, options.jobs, banner, work);
}

}  // namespace

}  // namespace tessevar::parallel

int main(int argc, char** argv) {
  tessevar::parallel::sys::endProcess(tessevar::parallel::run(argc, argv));
}
