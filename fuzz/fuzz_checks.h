#pragma once

// What the fuzz targets hold the program to. The ordinary test suite runs the same checks on
// the seed corpus and on every input that ever failed, so a fixed fault stays fixed.

#include <string>
#include <string_view>

namespace tessevar::fuzzing {

// One line of up to 255 bytes through normalizeLine, and through each vector width that the
// processor runs: at most 255 characters come out, all of the final alphabet and no mark, and
// they equal the reference model's. Longer inputs are
// not lines and pass. Returns "" when the case holds, otherwise what went wrong.
std::string checkNormalize(std::string_view data);

// A whole run of the filter over the fake host, at each vector width that the processor runs.
// The first bytes choose the output kind, the
// read sizes and an optional failure or interrupt at a chosen read or write; the rest is the
// input. Without a failure the output must equal the reference model's for every chunking;
// with one, the output is what was written before it followed by the exact report, and the
// exit status is the failure's code. Returns "" when the case holds.
std::string checkStream(std::string_view data);

}  // namespace tessevar::fuzzing
