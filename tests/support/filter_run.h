#pragma once

#include <string>

#include "frame/driver.h"
#include "tests/support/fake_host.h"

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

// `length` characters of text that the normaliser leaves as they are: no digit, no run, no
// phrase of the table.
inline std::string plainText(std::size_t length) {
  static const std::string kCycle = "abcdefghij ";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    text += kCycle[i % kCycle.size()];
  }
  return text;
}

}  // namespace tessevar::testing
