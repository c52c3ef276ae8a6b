/*
 * Hands each libFuzzer input to checkNormalize and turns a reported fault into a crash.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string fault =
      tessevar::fuzzing::checkNormalize({reinterpret_cast<const char*>(data), size});
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    // Aborting makes libFuzzer save the input.
    std::abort();
  }
  return 0;
}
