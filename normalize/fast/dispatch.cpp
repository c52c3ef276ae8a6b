#include "normalize/fast/dispatch.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "normalize/fast/kernels.h"
#include "normalize/fast/widths.h"
#include "normalize/fused_stages.h"
#include "normalize/stages.h"

// The widest width the program may choose: a build option, so that the figures of every width
// can be taken on one machine. Every width that is built stays open to the tests.
#if !defined(TESSEVAR_WIDEST_WIDTH)
#define TESSEVAR_WIDEST_WIDTH kAvx512Vbmi2
#endif

namespace tessevar::fast {

namespace {

void cleanLineInPasses(LineBuffer& line) {
  decodeAndFilter(line);
  thinRuns(line);
  trimAndRemoveMarks(line);
}

void substitutePhrasesPlain(LineBuffer& line) {
  substitutePhrasesWith(markPatternLeadsPlain, line);
}

[[maybe_unused]] void cleanLineBy(const Kernels& kernels, LineBuffer& line) {
  const int length = kernels.cleanCells(line.data(), line.length());
  if (length < 0) {
    // The line gains "yo" at its start while the marks are still in it, and may be cut at 255
    // with them: rare enough to leave to the stages themselves.
    trimLeading(line);
    prefixYou(line);
    removeMarks(line);
    return;
  }
  line.setLength(length);
}

template <const Kernels& kKernels>
void cleanLineAs(LineBuffer& line) {
  cleanLineBy(kKernels, line);
}

template <const Kernels& kKernels>
void substitutePhrasesAs(LineBuffer& line) {
  substitutePhrasesWith(kKernels.markPatternLeads, line);
}

struct Path {
  Width width;
  void (*cleanLine)(LineBuffer& line);
  void (*substitutePhrases)(LineBuffer& line);
};

// The widths built into this program, from the plainest.
constexpr Path kPaths[] = {
    {Width::kPlain, cleanLineInPasses, substitutePhrasesPlain},
#if defined(TESSEVAR_WIDTH_128)
    {Width::k128, cleanLineAs<kKernels128>, substitutePhrasesAs<kKernels128>},
#endif
#if defined(TESSEVAR_WIDTH_AVX2)
    {Width::kAvx2, cleanLineAs<kKernelsAvx2>, substitutePhrasesAs<kKernelsAvx2>},
#endif
#if defined(TESSEVAR_WIDTH_AVX512)
    {Width::kAvx512, cleanLineAs<kKernelsAvx512>, substitutePhrasesAs<kKernelsAvx512>},
#endif
#if defined(TESSEVAR_WIDTH_AVX512_VBMI2)
    {Width::kAvx512Vbmi2, cleanLineAs<kKernelsAvx512Vbmi2>,
     substitutePhrasesAs<kKernelsAvx512Vbmi2>},
#endif
};

const Path* pathOf(Width width) {
  for (const Path& path : kPaths) {
    if (path.width == width) {
      return &path;
    }
  }
  return nullptr;
}

#if defined(__x86_64__) || defined(__i386__)
// The conversions of half floats, which not every compiler's support library names.
bool hasF16c() {
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_F16C) != 0;
}

// AVX-512 with every extension that Highway's AVX3_DL target turns on for the width's code
// (cmake/vector_widths.cmake says why not the VEX form of VNNI), asked of the processor itself:
// not every compiler's support library names them all. The system must save the state of the
// mask registers and of all 32 registers of 512 bits (XCR0 bits 5 to 7) besides that of SSE and
// AVX (bits 1 and 2), or the registers would not survive a switch between threads.
bool hasAvx512Vbmi2() {
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0) {
    return false;
  }
  unsigned savedLow = 0;
  unsigned savedHigh = 0;
  __asm__("xgetbv" : "=a"(savedLow), "=d"(savedHigh) : "c"(0));
  constexpr unsigned kSavedState = 1U << 1 | 1U << 2 | 1U << 5 | 1U << 6 | 1U << 7;
  if ((savedLow & kSavedState) != kSavedState) {
    return false;
  }
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
    return false;
  }
  constexpr unsigned kBase = bit_AVX512F | bit_AVX512DQ | bit_AVX512BW | bit_AVX512VL;
  constexpr unsigned kBytes = bit_AVX512VBMI | bit_AVX512VBMI2 | bit_AVX512BITALG |
                              bit_AVX512VPOPCNTDQ | bit_VAES | bit_VPCLMULQDQ;
  return (ebx & kBase) == kBase && (ecx & kBytes) == kBytes;
}
#endif

// The instructions each width's file is built with, as the compiler's support library reports
// them (it also asks the system whether it saves the wider registers).
bool processorHas([[maybe_unused]] Width width) {
#if defined(__x86_64__) || defined(__i386__)
  const bool avx2 = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1") &&
                    __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("pclmul") &&
                    __builtin_cpu_supports("aes") && __builtin_cpu_supports("avx") &&
                    __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                    __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma") && hasF16c() &&
                    __builtin_cpu_supports("popcnt");
  switch (width) {
    case Width::kPlain:
      return true;
    case Width::k128:
      return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    case Width::kAvx2:
      return avx2;
    case Width::kAvx512:
      return avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    case Width::kAvx512Vbmi2:
      return processorHas(Width::kAvx512) && hasAvx512Vbmi2();
  }
  return false;
#else
  // Every aarch64 processor has NEON, and an engine that runs the WebAssembly module with
  // SIMD128 has SIMD128; no other width is built there.
  return true;
#endif
}

Width chooseWidth() {
  Width chosen = Width::kPlain;
  for (const Path& path : kPaths) {
    if (path.width <= Width::TESSEVAR_WIDEST_WIDTH && processorHas(path.width)) {
      chosen = path.width;
    }
  }
  return chosen;
}

const Path* resolve();

void cleanLineFirst(LineBuffer& line) {
  resolve()->cleanLine(line);
}

void substitutePhrasesFirst(LineBuffer& line) {
  resolve()->substitutePhrases(line);
}

// The path in use: until the first line, one whose entries choose the width, put its path in
// place of their own, and go on through it. From then on every line costs one load and an
// indirect call. No guarded static: it would bring in the C++ runtime library. A program that
// calls the normaliser from several threads may choose twice, and both times the same.
constexpr Path kChoosing = {Width::kPlain, cleanLineFirst, substitutePhrasesFirst};
const Path* active = &kChoosing;

const Path* resolve() {
  const Path* chosen = pathOf(chooseWidth());
  __atomic_store_n(&active, chosen, __ATOMIC_RELAXED);
  return chosen;
}

const Path& activePath() {
  return *__atomic_load_n(&active, __ATOMIC_RELAXED);
}

}  // namespace

const char* widthName(Width width) {
  switch (width) {
    case Width::kPlain:
      return "plain";
    case Width::k128:
#if defined(__x86_64__) || defined(__i386__)
      return "128-bit SSSE3";
#elif defined(__wasm__)
      return "128-bit SIMD128";
#else
      return "128-bit NEON";
#endif
    case Width::kAvx2:
      return "AVX2";
    case Width::kAvx512:
      return "AVX-512";
    case Width::kAvx512Vbmi2:
      return "AVX-512 VBMI2";
  }
  return "?";
}

bool widthRuns(Width width) {
  return pathOf(width) != nullptr && processorHas(width);
}

Width activeWidth() {
  const Path* path = &activePath();
  return path == &kChoosing ? resolve()->width : path->width;
}

void useWidth(Width width) {
  __atomic_store_n(&active, pathOf(width), __ATOMIC_RELAXED);
}

void cleanLineAt(Width width, LineBuffer& line) {
  pathOf(width)->cleanLine(line);
}

void substitutePhrasesAt(Width width, LineBuffer& line) {
  pathOf(width)->substitutePhrases(line);
}

void normalizeLineAt(Width width, LineBuffer& line) {
  const Path* path = pathOf(width);
  path->cleanLine(line);
  path->substitutePhrases(line);
}

}  // namespace tessevar::fast

namespace tessevar {

void cleanLine(LineBuffer& line) {
  fast::activePath().cleanLine(line);
}

void substitutePhrases(LineBuffer& line) {
  fast::activePath().substitutePhrases(line);
}

}  // namespace tessevar
