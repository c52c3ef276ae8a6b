#include "normalize/stages.h"
#include "normalize/substitution_table.h"

namespace tessevar {

// Each row in turn replaces the first occurrence of its pattern for as long as that first
// occurrence lies beyond the fence, the first position after the text the row last inserted.
// So separate occurrences are all replaced, but one that starts right at the fence ends the
// row: "kewlkewl" becomes "coolkewl". A replacement that does not fit is cut at the end of the
// line, and the fence still counts its full length.
void applySubstitutions(LineBuffer& line) {
  for (const SubstitutionRule& rule : kSubstitutionTable) {
    const int patternLength = static_cast<int>(rule.pattern.size());
    const int replacementLength = static_cast<int>(rule.replacement.size());
    int fence = 0;
    for (;;) {
      const int found = line.findFirst(rule.pattern);
      if (found <= fence) {
        break;
      }
      line.deleteAt(found, patternLength);
      line.insertAt(rule.replacement, found);
      fence = found + replacementLength;
    }
  }
}

}  // namespace tessevar
