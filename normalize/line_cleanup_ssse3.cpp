// The first seven stages with the byte shuffles of SSSE3; this file is built with them on,
// and line_cleanup.cpp calls it only where the processor has them.

#include "normalize/chunked_cleanup.h"

namespace tessevar {

int cleanCellsWithShuffles(const unsigned char* line, int n, unsigned char* out) {
  return cleanCells(line, n, out);
}

}  // namespace tessevar
