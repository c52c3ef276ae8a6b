#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "frame/line_buffer.h"

// The line stream: standard input split into lines, standard output written line by line
// with CR LF, and the one way out of the process when a transfer fails or the interrupt key
// is pressed.
namespace tessevar {

// The size of the input block and of the output block, and the most bytes of one request.
inline constexpr std::size_t kBlockSize = 128;

// Ctrl-Z: the input ends before it. It is never consumed.
inline constexpr unsigned char kEofMark = 0x1A;

// Written after every output line.
inline constexpr std::string_view kLineEnd = "\r\n";

// The place in the driver that asked for a transfer, shown in the failure report as two
// groups of four hexadecimal digits.
struct ErrorLocation {
  std::uint16_t segment;
  std::uint16_t offset;
};

// Standard input. A refill happens only when position has reached end and another byte is
// needed; nothing is ever given back, and nothing is asked beyond the block that holds the
// next unread byte.
struct LineReader {
  unsigned char block[kBlockSize];
  std::size_t end;       // valid bytes in the block
  std::size_t position;  // the next unread byte
  bool exhausted;        // a refill received nothing: the input is over and is not asked again
  bool typed;            // standard input is a terminal, where LF is the line end of Enter
  bool lfMayFollow;      // a typed line ended at a CR that was the last byte of its read
};

// Standard output.
struct LineWriter {
  unsigned char block[kBlockSize];
  std::size_t count;    // bytes waiting in the block
  bool outputIsDevice;  // a character device gets every line as soon as it is complete
  bool stopping;        // the process is on its way out; a further interrupt is ignored
};

extern LineReader lineReader;
extern LineWriter lineWriter;

// 0, or the code (1 to 255) of the latest failed transfer. While it is set no further
// transfer starts; the driver's next checkIo ends the process.
extern int pendingIoError;

// Empties both blocks, clears pendingIoError and asks the host what the streams are.
void openStreams();

// True when the input is exhausted, a failure is pending, or the next byte is kEofMark.
// Consumes nothing but may read a block to answer.
bool atEndOfInput();

// Replaces `line` with the next input line, at most kMaxLineLength characters, and consumes
// the rest of that line with its line end: CR, CR LF, or LF from a terminal.
void readLine(LineBuffer& line);

// Appends `text` and kLineEnd to standard output; a device receives the line before this
// returns. After a failure while copying, the rest of `text` is still copied and no line end
// is appended.
void writeLine(std::string_view text);

// Ends the process through stopWithError when a failure is pending.
void checkIo(ErrorLocation where);

// Writes out what the output block holds, then the failure report, and exits with `code`.
[[noreturn]] void stopWithError(int code, ErrorLocation where);

// Writes out the bytes still waiting in the output block. A failure is recorded in
// pendingIoError like any other.
void finishStreams();

}  // namespace tessevar
