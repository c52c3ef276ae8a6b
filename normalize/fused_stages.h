#pragma once

#include "frame/line_buffer.h"

// The stages of normalizeLine run in fewer and faster passes over the line. Each function gives
// exactly the line that the stages it names give one after the other; the test suite holds
// each to that on random lines.
namespace tessevar {

// decodeGlyphs, then filterCharacters.
void decodeAndFilter(LineBuffer& line);

// markRepeatedSymbols, then thinTriples.
void thinRuns(LineBuffer& line);

// trimLeading, then prefixYou, then removeMarks.
void trimAndRemoveMarks(LineBuffer& line);

// decodeGlyphs to removeMarks: the first seven stages at once, by the fastest build of the
// pass that the processor runs.
void cleanLine(LineBuffer& line);

// The builds of the fast passes, from the plainest. For cleanLine: the three passes above one
// after the other, then 16-byte chunks with SSE2, the same with the byte shuffles of SSSE3,
// and 64-byte chunks with AVX-512. For substitutePhrases: 16 bytes at a time, or 64 with
// AVX-512. Each build gives the same line; the tests and the benchmark run each one that the
// processor has, and a build may be named only where processorRuns says so.
enum class VectorBuild { kPlain, kSse2, kSsse3, kAvx512 };
bool processorRuns(VectorBuild build);
void cleanLineBy(VectorBuild build, LineBuffer& line);

// applySubstitutions, by the fastest build that the processor runs, or by the one named.
void substitutePhrases(LineBuffer& line);
void substitutePhrasesBy(VectorBuild build, LineBuffer& line);

}  // namespace tessevar
