#pragma once

#include <string>

// Every message of tessevar-parallel and of its ssh helper is made here, so that each has the
// same shape: the tool's name, what it is about, and why.
namespace tessevar::parallel {

// "tessevar-parallel: SUBJECT: DETAIL" on standard error.
void complain(const std::string& subject, const std::string& detail);

// The usage line on standard error.
void tellUsage();

// The status of the tool's own failures: a wrong option, an input that cannot be read, a host
// that cannot take part, a part that could not run, an output that cannot be written.
inline constexpr int kToolFailure = 2;

// The status after the interrupt key, as the filter's own.
inline constexpr int kInterruptedStatus = 255;

}  // namespace tessevar::parallel
