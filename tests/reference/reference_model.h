#pragma once

// A second, deliberately plain implementation of what the filter must do, written straight
// from the rules and sharing no code with the program. It exists only to check the program
// against: every step is the slowest obvious one.

#include <string>
#include <string_view>
#include <vector>

namespace tessevar::reference {

// The lines that the filter reads from `input` (not a terminal), in order.
std::vector<std::string> splitLines(std::string_view input);

// One line turned from leetspeak into plain text.
std::string normalize(std::string_view line);

// Everything the filter writes for `input` when no read or write fails.
std::string filterOutput(std::string_view input);

}  // namespace tessevar::reference
