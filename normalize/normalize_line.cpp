#include "normalize/stages.h"

namespace tessevar {

// The stages are still to come; until then every line passes unchanged.
void normalizeLine(LineBuffer&) {}

}  // namespace tessevar
