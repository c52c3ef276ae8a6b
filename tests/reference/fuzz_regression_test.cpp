// The fuzz targets' checks on their seed corpus and on every input that ever failed them
// (kept in fuzz/regressions/<target>/), so that the ordinary suite keeps them fixed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "fuzz/fuzz_checks.h"

namespace tessevar {
namespace {

namespace fs = std::filesystem;

int checkEveryCase(const std::string& target,
                   const std::function<std::string(std::string_view)>& check) {
  int cases = 0;
  for (const char* folder : {"corpus", "regressions"}) {
    const fs::path dir = fs::path(TESSEVAR_FUZZ_DIR) / folder / target;
    if (!fs::is_directory(dir)) {
      continue;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      std::ifstream file(entry.path(), std::ios::binary);
      std::ostringstream content;
      content << file.rdbuf();
      EXPECT_EQ(check(content.str()), "") << entry.path();
      ++cases;
    }
  }
  return cases;
}

TEST(FuzzRegressions, Normalize) {
  EXPECT_GT(checkEveryCase("normalize", fuzzing::checkNormalize), 0) << "no seed corpus found";
}

TEST(FuzzRegressions, Stream) {
  EXPECT_GT(checkEveryCase("stream", fuzzing::checkStream), 0) << "no seed corpus found";
}

}  // namespace
}  // namespace tessevar
