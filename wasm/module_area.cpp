// The memory that the JavaScript package shares with the WebAssembly module: one fixed area for
// a chunk of text in, what the library writes for it, and the state of the text being worked
// on. A stream's state lives in JavaScript between calls and is copied into the area's state for
// each call and back after it, so that any number of streams can run at once in a module that
// never allocates and whose memory never grows (its views in JavaScript then never go stale).

#include <cstddef>

#include "normalize/tessevar.h"

namespace {

// A chunk of this many bytes at most per call.
constexpr std::size_t kChunk = 64 * 1024;

struct Area {
  tessevar_text state;
  char input[kChunk];
  char output[TESSEVAR_TEXT_OUT_MAX(kChunk)];
};

Area area;

}  // namespace

extern "C" {

// The most bytes the caller may put at tessevar_area_input() for one call.
size_t tessevar_area_chunk(void) {
  return kChunk;
}

tessevar_text* tessevar_area_state(void) {
  return &area.state;
}

char* tessevar_area_input(void) {
  return area.input;
}

// Room for TESSEVAR_TEXT_OUT_MAX(tessevar_area_chunk()) bytes.
char* tessevar_area_output(void) {
  return area.output;
}

// Nonzero while the text in the area's state is inside a line: bytes of a line have come
// without its end, or a CR has ended one and the LF that may follow it has not come yet. The
// command uses it to say where a failed read stopped it, as the program does.
int tessevar_area_in_line(void) {
  return area.state.length > 0 || area.state.after_cr != 0;
}

}  // extern "C"
