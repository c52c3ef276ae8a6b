#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/parallel/plan.h"

// The two ways of running the parts: here, each in a filter started by this process, or over
// the hosts, with GNU parallel. Both write the outputs in order, the first whole and the others
// without their banner, each as soon as it and those before it are done, and stop after the
// part that holds the first end mark or whose filter failed.
namespace tessevar::parallel {

// The input as a regular file that every part can be read from.
struct Input {
  int fd;
  std::uint64_t begin;  // where the input starts in it
  std::uint64_t end;    // where the input ends in it
};

// The outcome, as the tool's exit status: 0, a failed filter's status, kToolFailure after a
// message, or kInterruptedStatus.
int runHere(const Input& input, const std::vector<Part>& parts, unsigned slots,
            std::uint64_t bannerLength);

// `logins` in GNU parallel's form ([N/]sshlogin, ":" for this machine), `jobs` 0 for GNU
// parallel's own choice. `banner` is what the local filter writes for an empty input.
int runOnHosts(const Input& input, const std::vector<Part>& parts,
               const std::vector<std::string>& logins, unsigned jobs, const std::string& banner,
               const std::string& work);

}  // namespace tessevar::parallel
