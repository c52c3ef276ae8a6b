#pragma once

// What each vector width provides: the passes built once from kernels-inl.h for each set of
// instructions, in files of their own, and named here by the tables of their entry points.

#include <cstdint>

#include "frame/line_buffer.h"

namespace tessevar::fast {

// The widest register of any width, in bytes.
inline constexpr int kWidestVector = 64;

// A line in a work buffer, with room after it for whole registers that start in its last
// bytes, or one and two bytes ahead of them.
inline constexpr int kRoom = kMaxLineLength + 1 + 2 * kWidestVector;

// How many zeros at least follow a line that markPatternLeads copies: enough for every pattern
// that begins in the line to be read whole, and for the phrase table's moves of 16 bytes.
inline constexpr int kZerosAfterLine = 16;

// One bit for each position of a line, 64 a word.
inline constexpr int kPositionWords = (kMaxLineLength + 64) / 64;

struct Kernels {
  // Stages 1 to 7 over the kMaxLineLength cells `line`, whose first n are the line, in place.
  // Returns the length of the result, or -1 for a line that begins "u " once its leading
  // blanks are gone: the n cells then hold the line as stage 4 leaves it, for the last three
  // stages to finish.
  int (*cleanCells)(unsigned char* line, int n);
  // Copies the line, `length` bytes of the kMaxLineLength cells at `line`, into `cells` (kRoom
  // bytes, aligned to kWidestVector) with at least kZerosAfterLine zeros after it, and sets in
  // `words` (kPositionWords, cleared by the caller) the bit of each position before `length`
  // where the byte and the two after it pass the phrase table's quick test. Returns whether
  // any position passes.
  bool (*markPatternLeads)(const unsigned char* line, int length, unsigned char* cells,
                           std::uint64_t* words);
};

// The widths built into this program, each defined by its own file (width_*.cpp).
extern const Kernels kKernels128;
extern const Kernels kKernelsAvx2;
extern const Kernels kKernelsAvx512;
extern const Kernels kKernelsAvx512Vbmi2;

}  // namespace tessevar::fast
