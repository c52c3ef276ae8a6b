#include "frame/line_buffer.h"
#include "normalize/fused_stages.h"
#include "normalize/stages.h"

#if defined(__SSE2__) && !defined(TESSEVAR_NO_VECTOR)
#include "normalize/chunked_cleanup.h"
#endif

namespace tessevar {

namespace {

void cleanLineInPasses(LineBuffer& line) {
  decodeAndFilter(line);
  thinRuns(line);
  trimAndRemoveMarks(line);
}

}  // namespace

#if defined(__SSE2__) && !defined(TESSEVAR_NO_VECTOR)

#if defined(TESSEVAR_SSSE3_CLEANUP)
// line_cleanup_ssse3.cpp: the same chunks, built with the byte shuffles of SSSE3.
int cleanCellsWithShuffles(const unsigned char* line, int n, unsigned char* out);
#endif
#if defined(TESSEVAR_AVX512)
// line_cleanup_avx512.cpp: 64-byte chunks, built with AVX-512.
int cleanCellsWithAvx512(const unsigned char* line, int n, unsigned char* out);
#endif

namespace {

using CleanCells = int (*)(const unsigned char* line, int n, unsigned char* out);

// `out` is a buffer of kRoom cells for the 16-byte passes, or the line's own cells for a pass
// that reads the whole line before it writes any of it.
void cleanLineWith(CleanCells clean, LineBuffer& line, unsigned char* out) {
  const int length = clean(line.data(), line.length(), out);
  if (length < 0) {
    // The line gains "yo" at its start while the marks are still in it, and may be cut at 255
    // with them: rare enough to leave to the stages themselves.
    if (out != line.data()) {
      std::memcpy(line.data(), out, static_cast<std::size_t>(line.length()));
    }
    trimLeading(line);
    prefixYou(line);
    removeMarks(line);
    return;
  }
  if (out != line.data()) {
    // A whole buffer is copied: a copy of a fixed size costs a few moves.
    std::memcpy(line.data(), out, kMaxLineLength);
  }
  line.setLength(length);
}

// The 16-byte passes, through a buffer with room for their last chunk.
void cleanLineInChunks(CleanCells clean, LineBuffer& line) {
  alignas(kChunk) unsigned char out[kRoom];
  cleanLineWith(clean, line, out);
}

}  // namespace

// Tests of words that the compiler's support library fills in as the program starts: asked
// each time they cost a few loads, and need no guarded static, which would bring in the C++
// runtime library.
bool processorRuns(VectorBuild build) {
  switch (build) {
    case VectorBuild::kPlain:
    case VectorBuild::kSse2:
      return true;
    case VectorBuild::kSsse3:
#if defined(TESSEVAR_SSSE3_CLEANUP)
      return __builtin_cpu_supports("ssse3");
#else
      return false;
#endif
    case VectorBuild::kAvx512:
#if defined(TESSEVAR_AVX512)
      return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
             __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2") &&
             __builtin_cpu_supports("popcnt");
#else
      return false;
#endif
  }
  return false;
}

void cleanLineBy(VectorBuild build, LineBuffer& line) {
  switch (build) {
    case VectorBuild::kPlain:
      cleanLineInPasses(line);
      return;
    case VectorBuild::kSse2:
      cleanLineInChunks(cleanCells, line);
      return;
    case VectorBuild::kSsse3:
#if defined(TESSEVAR_SSSE3_CLEANUP)
      cleanLineInChunks(cleanCellsWithShuffles, line);
      return;
#else
      break;
#endif
    case VectorBuild::kAvx512:
#if defined(TESSEVAR_AVX512)
      cleanLineWith(cleanCellsWithAvx512, line, line.data());
      return;
#else
      break;
#endif
  }
  cleanLineInChunks(cleanCells, line);
}

void cleanLine(LineBuffer& line) {
  const VectorBuild fastest = processorRuns(VectorBuild::kAvx512)  ? VectorBuild::kAvx512
                              : processorRuns(VectorBuild::kSsse3) ? VectorBuild::kSsse3
                                                                   : VectorBuild::kSse2;
  cleanLineBy(fastest, line);
}

#else

bool processorRuns(VectorBuild build) {
  return build == VectorBuild::kPlain;
}

void cleanLineBy(VectorBuild, LineBuffer& line) {
  cleanLineInPasses(line);
}

void cleanLine(LineBuffer& line) {
  cleanLineInPasses(line);
}

#endif

}  // namespace tessevar
