#pragma once

#include <string_view>

#include "frame/line_stream.h"

namespace tessevar {

// The first output line; the line end that writeLine adds after it gives the empty line.
inline constexpr std::string_view kBanner = "Tessevar 0.11 beta -- qorbin '98\r\n";

// Where the driver checks its stream calls. The failure report names the one that failed;
// the values are part of the program's interface and do not change between builds.
inline constexpr ErrorLocation kAfterBanner = {0x0000, 0x0010};
inline constexpr ErrorLocation kAfterEndTest = {0x0000, 0x0020};
inline constexpr ErrorLocation kAfterRead = {0x0000, 0x0030};
inline constexpr ErrorLocation kAfterWrite = {0x0000, 0x0040};
inline constexpr ErrorLocation kAfterFinish = {0x0000, 0x0050};

// The whole program: the banner, then one normalised output line per input line, then the
// end of the process with status 0, or earlier through the stream's failure stop.
[[noreturn]] void runFilter();

}  // namespace tessevar
