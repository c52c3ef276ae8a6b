#include <algorithm>
#include <array>

#include "frame/driver.h"
#include "frame/program.h"

namespace {

// The banner as the driver writes it, then the line end that writeLine adds after it.
constexpr auto kOpening = [] {
  std::array<char, tessevar::kBanner.size() + 2> opening{};
  std::copy(tessevar::kBanner.begin(), tessevar::kBanner.end(), opening.begin());
  opening[tessevar::kBanner.size()] = '\r';
  opening[tessevar::kBanner.size() + 1] = '\n';
  return opening;
}();

}  // namespace

extern "C" void tessevar_run_program(void) {
  tessevar::runFilter();
}

extern "C" const char* tessevar_program_opening(size_t* length) {
  *length = kOpening.size();
  return kOpening.data();
}
