#include "frame/line_buffer.h"
#include "normalize/fused_stages.h"
#include "normalize/stages.h"

#if defined(__SSE2__)
#include "normalize/chunked_cleanup.h"
#endif

namespace tessevar {

#if defined(__SSE2__)

#if defined(TESSEVAR_SSSE3_CLEANUP)
// line_cleanup_ssse3.cpp: the same, built with the byte shuffles of SSSE3.
int cleanCellsWithShuffles(const unsigned char* line, int n, unsigned char* out);
#endif

namespace {

using CleanCells = int (*)(const unsigned char* line, int n, unsigned char* out);

CleanCells cleanCellsHere() {
#if defined(TESSEVAR_SSSE3_CLEANUP)
  // A test of a word that the compiler's support library fills in as the program starts:
  // asked each time it costs a load, and needs no guarded static, which would bring in the
  // C++ runtime library.
  if (__builtin_cpu_supports("ssse3")) {
    return cleanCellsWithShuffles;
  }
#endif
  return cleanCells;
}

void cleanLineBy(LineBuffer& line, CleanCells clean) {
  alignas(kChunk) unsigned char out[kRoom];
  const int length = clean(line.data(), line.length(), out);
  if (length < 0) {
    // The line gains "yo" at its start while the marks are still in it, and may be cut at 255
    // with them: rare enough to leave to the stages themselves.
    std::memcpy(line.data(), out, static_cast<std::size_t>(line.length()));
    trimLeading(line);
    prefixYou(line);
    removeMarks(line);
    return;
  }
  // A whole buffer is copied: a copy of a fixed size costs a few moves.
  std::memcpy(line.data(), out, kMaxLineLength);
  line.setLength(length);
}

}  // namespace

void cleanLine(LineBuffer& line) {
  cleanLineBy(line, cleanCellsHere());
}

void cleanLineWithoutShuffles(LineBuffer& line) {
  cleanLineBy(line, cleanCells);
}

#else

void cleanLine(LineBuffer& line) {
  decodeAndFilter(line);
  thinRuns(line);
  trimAndRemoveMarks(line);
}

void cleanLineWithoutShuffles(LineBuffer& line) {
  cleanLine(line);
}

#endif

}  // namespace tessevar
