#pragma once

// Each vector width by name, for the tests and the benchmark, which run every width that the
// processor has against the plain stages. The program itself only ever uses the one that the
// dispatch chooses.

#include "frame/line_buffer.h"

namespace tessevar::fast {

// From the plainest: the passes a byte at a time, then 128-bit registers (SSSE3 on x86, NEON on
// ARM, SIMD128 in WebAssembly), AVX2, AVX-512 (F, BW, DQ, VL), and AVX-512 with the byte
// instructions of VBMI and VBMI2 (Ice Lake and later, AMD Zen 4 and later).
enum class Width { kPlain, k128, kAvx2, kAvx512, kAvx512Vbmi2 };

inline constexpr Width kWidths[] = {Width::kPlain, Width::k128, Width::kAvx2, Width::kAvx512,
                                    Width::kAvx512Vbmi2};

const char* widthName(Width width);

// True when this build holds the width and the processor runs it.
bool widthRuns(Width width);

// The width that cleanLine and substitutePhrases use.
Width activeWidth();

// Makes cleanLine and substitutePhrases use `width`, which must run: for the tests that run the
// whole filter at each width.
void useWidth(Width width);

// The first seven stages, the phrase table, and all eight stages by `width`, which must run.
void cleanLineAt(Width width, LineBuffer& line);
void substitutePhrasesAt(Width width, LineBuffer& line);
void normalizeLineAt(Width width, LineBuffer& line);

}  // namespace tessevar::fast
