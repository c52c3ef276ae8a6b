#include "frame/line_stream.h"

#include <cstring>

#include "frame/byte_scan.h"
#include "frame/host.h"

namespace tessevar {

LineReader lineReader;
LineWriter lineWriter;
int pendingIoError = 0;

namespace {

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;

constexpr std::size_t kLineCapacity = kMaxLineLength;

// The code for a write to a regular file or a pipe that stored fewer bytes than asked.
constexpr int kMediumFull = 101;

// The interrupt key ends the process with this status and no report.
constexpr int kInterruptStatus = 255;

[[noreturn]] void stopOnInterrupt() {
  lineWriter.stopping = true;
  host::clearInterrupt();
  finishStreams();
  host::endProcess(kInterruptStatus);
}

// Replaces the input block by one read request. A failure leaves the block empty, as at the
// end of the input, with the code pending.
void refill() {
  LineReader& in = lineReader;
  in.position = 0;
  in.end = 0;
  if (in.exhausted) {
    return;
  }
  const host::Transfer got = host::readInput(in.block, kBlockSize);
  if (got.failure == host::kInterrupted) {
    stopOnInterrupt();
  }
  if (got.failure != 0) {
    pendingIoError = got.failure;
    return;
  }
  in.end = got.count;
  in.exhausted = got.count == 0;
  // The LF of a typed CR LF that came in a read of its own belongs to the line before.
  if (in.lfMayFollow) {
    in.lfMayFollow = false;
    if (in.end > 0 && in.block[0] == kLf) {
      in.position = 1;
    }
  }
}

// True when the next byte is there to look at, reading a block when the current one is used
// up; false at the end of the input and after a failed read.
bool nextByteReady() {
  while (lineReader.position == lineReader.end) {
    refill();
    if (lineReader.end == 0) {
      return false;
    }
  }
  return true;
}

// Empties the output block by one write request, or, on a device, by as many as it takes. The
// block is emptied whatever the outcome: a block whose write failed is never written again.
void writeBlock() {
  LineWriter& out = lineWriter;
  const std::size_t size = out.count;
  out.count = 0;
  std::size_t done = 0;
  while (done < size) {
    const host::Transfer put = host::writeOutput(out.block + done, size - done);
    done += put.count;
    if (put.failure == host::kInterrupted) {
      if (out.stopping) {
        return;
      }
      // Keep what the key kept from being written, so that it goes out on the way out.
      std::memmove(out.block, out.block + done, size - done);
      out.count = size - done;
      stopOnInterrupt();
    }
    if (put.failure != 0) {
      pendingIoError = put.failure;
      return;
    }
    if (done < size && (!out.outputIsDevice || put.count == 0)) {
      // A file or a pipe that stores less than it was given is full. A device may take a
      // block in parts, but one that takes nothing at all would never finish.
      pendingIoError = kMediumFull;
      return;
    }
  }
}

// Copies bytes into the output block, writing the block out each time it fills.
void copyOut(std::string_view text) {
  LineWriter& out = lineWriter;
  while (!text.empty()) {
    const std::size_t take = std::min(text.size(), kBlockSize - out.count);
    bytes::copy(out.block + out.count, reinterpret_cast<const unsigned char*>(text.data()), take);
    out.count += take;
    text.remove_prefix(take);
    if (out.count == kBlockSize) {
      writeBlock();
    }
  }
}

// Consumes what is left of the current line, its line end included, and no more: an end mark
// stays, and a byte after a lone CR begins the next line.
void skipRestOfLine() {
  LineReader& in = lineReader;
  while (pendingIoError == 0 && nextByteReady()) {
    const unsigned char b = in.block[in.position];
    if (b == kEofMark) {
      return;
    }
    ++in.position;
    if (b == kCr) {
      // At a terminal the line is handed over at once; asking for the LF that may follow
      // would wait for the next typed line.
      if (in.typed && in.position == in.end) {
        in.lfMayFollow = true;
        return;
      }
      if (nextByteReady() && in.block[in.position] == kLf) {
        ++in.position;
      }
      return;
    }
    if (b == kLf && in.typed) {
      return;
    }
  }
}

}  // namespace

void openStreams() {
  lineReader.end = 0;
  lineReader.position = 0;
  lineReader.exhausted = false;
  lineReader.typed = host::inputIsTerminal();
  lineReader.lfMayFollow = false;
  lineWriter.count = 0;
  lineWriter.outputIsDevice = host::outputIsCharacterDevice();
  lineWriter.stopping = false;
  pendingIoError = 0;
  host::watchInterrupt();
}

bool atEndOfInput() {
  if (pendingIoError != 0 || !nextByteReady()) {
    return true;
  }
  return lineReader.block[lineReader.position] == kEofMark;
}

void readLine(LineBuffer& line) {
  LineReader& in = lineReader;
  // The line is copied straight into the buffer's cells; its length is set when it is whole.
  unsigned char* cells = line.data();
  std::size_t n = 0;
  while (pendingIoError == 0 && n < kLineCapacity && nextByteReady()) {
    const std::size_t limit = std::min(in.end, in.position + (kLineCapacity - n));
    const std::size_t stop = bytes::findLineStop(in.block, in.position, limit, in.typed);
    bytes::copy(cells + n, in.block + in.position, stop - in.position);
    n += stop - in.position;
    in.position = stop;
    if (stop < limit) {
      break;
    }
  }
  line.setLength(static_cast<int>(n));
  if (pendingIoError == 0) {
    skipRestOfLine();
  }
}

void writeLine(std::string_view text) {
  if (pendingIoError != 0) {
    return;
  }
  copyOut(text);
  if (pendingIoError == 0) {
    copyOut(kLineEnd);
    if (lineWriter.outputIsDevice && lineWriter.count > 0) {
      writeBlock();
    }
  }
}

void checkIo(ErrorLocation where) {
  if (pendingIoError != 0) {
    stopWithError(pendingIoError, where);
  }
}

void stopWithError(int code, ErrorLocation where) {
  lineWriter.stopping = true;
  finishStreams();

  // "Runtime error 006 at 0000:0030." CR LF, written past the output block.
  static constexpr char kHex[] = "0123456789ABCDEF";
  unsigned char report[] = "Runtime error 000 at 0000:0000.\r\n";
  report[14] = static_cast<unsigned char>('0' + code / 100 % 10);
  report[15] = static_cast<unsigned char>('0' + code / 10 % 10);
  report[16] = static_cast<unsigned char>('0' + code % 10);
  for (int digit = 0; digit < 4; ++digit) {
    const int shift = 12 - 4 * digit;
    report[21 + digit] = static_cast<unsigned char>(kHex[(where.segment >> shift) & 0xF]);
    report[26 + digit] = static_cast<unsigned char>(kHex[(where.offset >> shift) & 0xF]);
  }
  host::writeOutput(report, sizeof report - 1);
  host::endProcess(code);
}

void finishStreams() {
  if (lineWriter.count > 0) {
    writeBlock();
  }
}

}  // namespace tessevar
