#include "normalize/stages.h"

namespace tessevar {

// Stages 1, 3 and 4 only write marks, so positions hold still until trimLeading; the line that
// leaves removeMarks holds no mark, and the phrase table works on plain lower-case text.
void normalizeLine(LineBuffer& line) {
  decodeGlyphs(line);
  filterCharacters(line);
  markRepeatedSymbols(line);
  thinTriples(line);
  trimLeading(line);
  prefixYou(line);
  removeMarks(line);
  applySubstitutions(line);
}

}  // namespace tessevar
