#include <string>
#include <vector>

#include "tools/parallel/message.h"
#include "tools/parallel/run.h"
#include "tools/parallel/system.h"

namespace tessevar::parallel {

namespace {

// One login as GNU parallel takes it: [N/]sshlogin, where the sshlogin is a host, an ssh
// command with its options and the host last, or ":" for this machine.
struct Login {
  std::string cpus;              // N, or empty for GNU parallel's own count
  std::vector<std::string> ssh;  // the ssh command, its options and the host
  bool here = false;
  std::string host() const { return here ? ":" : ssh.back(); }
};

Login parseLogin(const std::string& text) {
  Login login;
  std::string rest = text;
  const std::size_t slash = rest.find('/');
  if (slash != std::string::npos && slash > 0 && rest.find_first_not_of("0123456789") == slash) {
    login.cpus = rest.substr(0, slash);
    rest = rest.substr(slash + 1);
  }
  if (rest.rfind("//", 0) == 0) {
    rest = rest.substr(1);  // "//usr/bin/myssh host": no count, then a command by its path
  }
  if (rest == ":") {
    login.here = true;
    return login;
  }
  std::size_t start = 0;
  while (start < rest.size()) {
    const std::size_t end = std::min(rest.find(' ', start), rest.size());
    if (end > start) {
      login.ssh.push_back(rest.substr(start, end - start));
    }
    start = end + 1;
  }
  if (login.ssh.size() == 1) {
    login.ssh.insert(login.ssh.begin(), "ssh");
  }
  return login;
}

// The login's ssh command with `extra` options right after the command's name: ssh takes the
// first value it is given for an option, so that these hold over the user's configuration,
// which they only add to.
std::vector<std::string> sshWith(const Login& login, std::vector<std::string> extra,
                                 const std::vector<std::string>& command) {
  std::vector<std::string> words = {login.ssh.front()};
  words.insert(words.end(), extra.begin(), extra.end());
  words.insert(words.end(), login.ssh.begin() + 1, login.ssh.end());
  words.insert(words.end(), command.begin(), command.end());
  return words;
}

// The number that `text` begins with, 0 when it begins with none.
unsigned long leadingNumber(const std::string& text) {
  unsigned long number = 0;
  for (std::size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9' && i < 9; ++i) {
    number = number * 10 + static_cast<unsigned long>(text[i] - '0');
  }
  return number;
}

std::string lastLine(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) {
    --end;
  }
  const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1));
}

// Opens one connection to each host, which every part sent there then shares, and checks
// that the host's tessevar writes the local banner byte for byte. closeConnections ends them;
// should this process be killed before it can, each ends by itself after a minute unused. A
// part sent to a host whose connection has ended logs in again by itself.
bool checkHosts(const std::vector<Login>& logins, const std::string& banner,
                const std::string& work) {
  const std::string controlPath = "ControlPath=" + work + "/%C";
  const int nothing = sys::openForReading("/dev/null");
  std::vector<int> pids(logins.size(), -1);
  for (std::size_t i = 0; i < logins.size(); ++i) {
    if (logins[i].here) {
      continue;
    }
    const std::string name = work + "/check." + std::to_string(i);
    const int output = sys::openForWriting(name + ".out");
    const int errors = sys::openForWriting(name + ".err");
    pids[i] = sys::startProgram(
        sshWith(logins[i],
                {"-o", "ControlMaster=yes", "-o", "ControlPersist=60", "-o", controlPath},
                {"tessevar"}),
        nothing, output, errors);
    sys::closeFile(output);
    sys::closeFile(errors);
  }
  bool good = true;
  for (std::size_t i = 0; i < logins.size(); ++i) {
    if (logins[i].here) {
      continue;
    }
    sys::Exit exit = {true, 0};
    if (pids[i] > 0) {
      sys::waitFor(pids[i], exit);
    }
    const std::string name = work + "/check." + std::to_string(i);
    std::string written, errors;
    sys::readWhole(name + ".out", written);
    sys::readWhole(name + ".err", errors);
    if (exit.signalled || exit.code == 255) {
      complain(logins[i].host(), "ssh failed: " + lastLine(errors));
      good = false;
    } else if (exit.code != 0) {
      complain(logins[i].host(), "tessevar did not run there (status " + std::to_string(exit.code) +
                                     ")" + (errors.empty() ? "" : ": " + lastLine(errors)));
      good = false;
    } else if (written != banner) {
      complain(logins[i].host(), "its tessevar writes another banner than the one here");
      good = false;
    }
  }
  sys::closeFile(nothing);
  return good;
}

// Closes the connections that checkHosts opened.
void closeConnections(const std::vector<Login>& logins, const std::string& work) {
  const int nothing = sys::openForReading("/dev/null");
  std::vector<int> pids;
  for (const Login& login : logins) {
    if (!login.here) {
      pids.push_back(
          sys::startProgram(sshWith(login, {"-o", "ControlPath=" + work + "/%C", "-O", "exit"}, {}),
                            nothing, nothing, nothing));
    }
  }
  for (int pid : pids) {
    sys::Exit ignored;
    if (pid > 0) {
      sys::waitFor(pid, ignored);
    }
  }
  sys::closeFile(nothing);
}

// The ssh helper, beside this program in the build, or where it is installed.
std::string findHelper() {
  const std::string folder = sys::programFolder();
  for (const std::string& path :
       {folder + "/tessevar-parallel-ssh", folder + "/../libexec/tessevar/tessevar-parallel-ssh"}) {
    if (sys::exists(path)) {
      return path;
    }
  }
  return {};
}

// A login for GNU parallel with the helper as its ssh command; GNU parallel splits at commas.
std::string loginForParallel(const Login& login, const std::string& helper, unsigned jobs) {
  std::string text = (login.here && login.cpus.empty()) ? std::to_string(jobs) : login.cpus;
  text += "/" + helper;
  if (login.here) {
    return text + " --here here";
  }
  for (const std::string& word : login.ssh) {
    for (char c : " " + word) {
      text += c == ',' ? std::string(",,") : std::string(1, c);
    }
  }
  return text;
}

// Ends GNU parallel: it stops starting parts at once and ends those running, in the bounded
// time given here, after which it is killed.
void endParallel(int pid, bool interrupted) {
  sys::sendSignal(pid, interrupted ? sys::kInterruptSignal : sys::kTerminateSignal);
  sys::sendSignal(pid, sys::kTerminateSignal);
  for (int round = 0; round < 200; ++round) {
    int ended;
    sys::Exit exit;
    while (sys::reapAny(ended, exit)) {
      if (ended == pid) {
        return;
      }
    }
    sys::waitForEvent(-1, 50);
  }
  sys::sendSignal(pid, sys::kKillSignal);
  sys::Exit exit;
  sys::waitFor(pid, exit);
}

}  // namespace

int runOnHosts(const Input& input, const std::vector<Part>& parts,
               const std::vector<std::string>& loginTexts, unsigned jobs, const std::string& banner,
               const std::string& work) {
  std::vector<Login> logins;
  for (const std::string& text : loginTexts) {
    logins.push_back(parseLogin(text));
    if (!logins.back().here && logins.back().ssh.empty()) {
      complain(text, "is not a login of the form [N/]HOST or [N/]\"SSH OPTIONS HOST\"");
      return kToolFailure;
    }
  }
  const std::string helper = findHelper();
  if (helper.empty() || helper.find_first_of(" ,") != std::string::npos) {
    complain("tessevar-parallel-ssh", helper.empty()
                                          ? "is missing"
                                          : "lies in a folder whose name holds a space or a comma");
    return kToolFailure;
  }
  struct Connections {
    const std::vector<Login>& logins;
    const std::string& work;
    ~Connections() { closeConnections(logins, work); }
  } connections{logins, work};
  if (!checkHosts(logins, banner, work)) {
    return kToolFailure;
  }

  // What the helpers need: where each part lies, and the input, by a name that reaches this
  // process's own descriptor whatever the input was.
  std::string table;
  std::string list;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    table += std::to_string(parts[i].from) + " " + std::to_string(parts[i].to) + "\n";
    list += std::to_string(i + 1) + "\n";
  }
  const int done = sys::createFifo(work + "/done");
  if (!sys::writeWhole(work + "/parts", table) || !sys::writeWhole(work + "/list", list) ||
      !sys::writeWhole(work + "/input", "/proc/" + std::to_string(sys::processId()) + "/fd/" +
                                            std::to_string(input.fd)) ||
      done < 0) {
    complain(work, "cannot be written");
    return kToolFailure;
  }
  sys::setEnvironment("TESSEVAR_PARALLEL_WORK", work);
  sys::unsetEnvironment("PARALLEL_SEQ");

  // --plain: neither $PARALLEL nor ~/.parallel/config nor a profile can change the jobs. Each
  // part that fails on a host is tried again on another, once on each.
  const unsigned here = static_cast<unsigned>(sys::processors());
  std::vector<std::string> argv = {
      "parallel", "--plain", "--retries", std::to_string(logins.size() + 1), "-a", work + "/list"};
  if (jobs != 0) {
    argv.insert(argv.end(), {"-j", std::to_string(jobs)});
  }
  for (const Login& login : logins) {
    argv.insert(argv.end(), {"-S", loginForParallel(login, helper, jobs != 0 ? jobs : here)});
  }
  argv.push_back("tessevar; echo \"tessevar-parallel-status $? {}\" >&2");
  const int nothing = sys::openForReading("/dev/null");
  const int runner = sys::startProgram(argv, nothing, nothing, -1);
  sys::closeFile(nothing);
  if (runner < 0) {
    complain("parallel", sys::reason(-runner));
    return kToolFailure;
  }

  std::vector<bool> finished(parts.size(), false);
  std::string notes;
  std::size_t joined = 0;
  bool runnerEnded = false;
  int status = 0;
  while (joined < parts.size()) {
    notes += sys::readAvailable(done);
    for (std::size_t line; (line = notes.find('\n')) != std::string::npos;
         notes.erase(0, line + 1)) {
      const unsigned long part = leadingNumber(notes.substr(0, line));
      if (part >= 1 && part <= parts.size()) {
        finished[part - 1] = true;
      }
    }
    int ended;
    sys::Exit exit;
    while (sys::reapAny(ended, exit)) {
      runnerEnded = runnerEnded || ended == runner;
    }
    if (sys::stopRequested()) {
      status = kInterruptedStatus;
      break;
    }
    bool stop = false;
    while (joined < parts.size() && finished[joined]) {
      const std::string name = work + "/" + std::to_string(joined + 1);
      std::string code;
      sys::readWhole(name + ".status", code);
      const int output = sys::openForReading((name + ".out").c_str());
      bool readFailed = false;
      const int error =
          output < 0 ? -output
                     : sys::appendToOutput(output, joined == 0 ? 0 : banner.size(), readFailed);
      sys::closeFile(output);
      if (error != 0) {
        complain(
            output < 0 || readFailed ? "part " + std::to_string(joined + 1) : "standard output",
            sys::reason(error));
        status = kToolFailure;
        stop = true;
        break;
      }
      // A part that ran again after a host failed is whole, but the user should hear of
      // the host.
      std::string failures;
      sys::readWhole(name + ".failed", failures);
      for (std::size_t start = 0, end; (end = failures.find('\n', start)) != std::string::npos;
           start = end + 1) {
        const std::string line = failures.substr(start, end - start);
        const std::size_t colon = line.find(": ");
        complain(line.substr(0, colon),
                 "part " + std::to_string(joined + 1) +
                     " failed there and ran again on another host: " + line.substr(colon + 2));
      }
      ++joined;
      status = static_cast<int>(leadingNumber(code));
      if (status != 0 || sys::exists(name + ".end")) {
        stop = true;
        break;
      }
    }
    if (stop || joined == parts.size()) {
      break;
    }
    if (runnerEnded) {
      // GNU parallel is done, and the next part has no output: every host it was tried on
      // failed, as the helper noted.
      notes += sys::readAvailable(done);
      if (notes.find('\n') != std::string::npos) {
        continue;
      }
      std::string failures;
      sys::readWhole(work + "/" + std::to_string(joined + 1) + ".failed", failures);
      while (!failures.empty() && failures.back() == '\n') {
        failures.pop_back();
      }
      for (char& c : failures) {
        c = c == '\n' ? ';' : c;
      }
      complain("part " + std::to_string(joined + 1),
               "could not run on any host" + (failures.empty() ? std::string() : ": " + failures));
      status = kToolFailure;
      break;
    }
    sys::waitForEvent(done);
  }
  if (!runnerEnded) {
    sys::writeWhole(work + "/stop", "");
    endParallel(runner, status == kInterruptedStatus);
  }
  sys::closeFile(done);
  return status;
}

}  // namespace tessevar::parallel
