/*
 * Builds each message as one string, newline included, and hands it to sys::tellError in a single
 * call.
 */
#include "tools/parallel/message.h"

#include "tools/parallel/system.h"

namespace tessevar::parallel {

void complain(const std::string& subject, const std::string& detail) {
  sys::tellError("tessevar-parallel: " + subject + ": " + detail + "\n");
}

void tellUsage() {
  sys::tellError(
      "usage: tessevar-parallel [-j JOBS] [-S [N/]HOST[,...]] [--sshloginfile FILE] [FILE]\n");
}

}  // namespace tessevar::parallel
