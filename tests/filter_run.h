#pragma once

#include <string>

#include "frame/driver.h"
#include "tests/fake_host.h"

namespace tessevar::testing {

struct FilterRun {
  int status;
  std::string output;
};

// Runs the whole filter over the fake host as the test has set it up.
inline FilterRun runFilterOnFake() {
  try {
    runFilter();
  } catch (const ProcessEnded& ended) {
    return {ended.status, fakeHost.output};
  }
}

// The banner line and the empty line that open every run's output.
inline const std::string kOpening = std::string(kBanner) + "\r\n";

}  // namespace tessevar::testing
