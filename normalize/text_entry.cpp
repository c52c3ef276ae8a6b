#include <algorithm>
#include <cstring>

#include "frame/byte_scan.h"
#include "normalize/stages.h"
#include "normalize/tessevar.h"

// The library's text entry: the program's line rules over chunks that may cut a line, or a CR
// LF, anywhere. A line that lies whole inside one chunk is normalised straight from it; only
// a line that a chunk leaves unfinished is kept in the caller's state.
namespace {

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kEofMark = 0x1A;

// Normalises one line and writes it, with CR LF, at `out`; returns the bytes written.
std::size_t emitLine(const unsigned char* text, std::size_t length, unsigned char* out) {
  tessevar::LineBuffer line;
  line.assign({reinterpret_cast<const char*>(text), length});
  tessevar::normalizeLine(line);
  const std::size_t size = static_cast<std::size_t>(line.length());
  std::memcpy(out, line.data(), size);
  out[size] = kCr;
  out[size + 1] = kLf;
  return size + 2;
}

// Adds bytes to the unfinished line; those past the line's capacity are dropped.
void hold(tessevar_text& state, const unsigned char* from, std::size_t count) {
  const std::size_t take = std::min<std::size_t>(count, TESSEVAR_MAX_LINE - state.length);
  std::memcpy(state.line + state.length, from, take);
  state.length = static_cast<unsigned short>(state.length + take);
}

}  // namespace

extern "C" size_t tessevar_text_size(void) {
  return sizeof(tessevar_text);
}

extern "C" void tessevar_text_begin(tessevar_text* state) {
  state->length = 0;
  state->after_cr = 0;
  state->ended = 0;
}

extern "C" size_t tessevar_normalize_text(tessevar_text* state, const char* chunk, size_t length,
                                          char* out) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(chunk);
  auto* to = reinterpret_cast<unsigned char*>(out);
  std::size_t written = 0;
  std::size_t at = 0;
  if (state->ended != 0) {
    return 0;
  }
  // A CR LF cut between two chunks is one line end.
  if (state->after_cr != 0 && length > 0) {
    state->after_cr = 0;
    at = bytes[0] == kLf ? 1 : 0;
  }
  while (at < length) {
    const std::size_t stop = tessevar::bytes::findLineStop(bytes, at, length, false);
    const unsigned char* text = bytes + at;
    std::size_t count = stop - at;
    if (state->length > 0 || stop == length) {
      // The line began in an earlier chunk, or goes on into the next one.
      hold(*state, text, count);
      text = state->line;
      count = state->length;
    }
    if (stop == length) {
      break;
    }
    state->length = 0;
    if (count > 0 || bytes[stop] == kCr) {
      written += emitLine(text, count, to + written);
    }
    if (bytes[stop] == kEofMark) {
      state->ended = 1;
      break;
    }
    at = stop + 1;
    if (at == length) {
      state->after_cr = 1;
    } else if (bytes[at] == kLf) {
      ++at;
    }
  }
  return written;
}

extern "C" size_t tessevar_text_finish(tessevar_text* state, char* out) {
  std::size_t written = 0;
  if (state->ended == 0 && state->length > 0) {
    written = emitLine(state->line, state->length, reinterpret_cast<unsigned char*>(out));
  }
  state->length = 0;
  state->after_cr = 0;
  state->ended = 1;
  return written;
}

extern "C" int tessevar_text_ended(const tessevar_text* state) {
  return state->ended != 0;
}
