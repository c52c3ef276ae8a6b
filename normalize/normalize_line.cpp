#include "normalize/fast/dispatch.h"
#include "normalize/stages.h"

namespace tessevar {

// The eight stages in their order: decodeGlyphs, filterCharacters, markRepeatedSymbols,
// thinTriples, trimLeading, prefixYou, removeMarks, applySubstitutions, run through the vector
// passes of fast/: the first seven at once, then the phrase table. Stages 1, 3 and 4 only
// write marks, so positions hold still until trimLeading; the line that leaves removeMarks holds
// no mark, and the phrase table works on plain lower-case text.
void normalizeLine(LineBuffer& line) {
  cleanLine(line);
  substitutePhrases(line);
}

}  // namespace tessevar
