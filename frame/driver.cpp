#include "frame/driver.h"

#include "frame/host.h"
#include "normalize/stages.h"

namespace tessevar {

void runFilter() {
  // Owned here for the whole run and lent to each stage in turn; readLine replaces its
  // content whole, so no line ever sees what an earlier one left behind.
  LineBuffer line;

  openStreams();
  writeLine(kBanner);
  checkIo(kAfterBanner);
  for (;;) {
    const bool atEnd = atEndOfInput();
    checkIo(kAfterEndTest);
    if (atEnd) {
      break;
    }
    readLine(line);
    checkIo(kAfterRead);
    normalizeLine(line);
    writeLine(line.text());
    checkIo(kAfterWrite);
  }
  // The last block is part of the output: if it cannot be written, the run has failed.
  finishStreams();
  checkIo(kAfterFinish);
  host::endProcess(0);
}

}  // namespace tessevar
