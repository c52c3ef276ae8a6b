// The vector passes with 128-bit registers: SSSE3 on x86, NEON on ARM. The build gives this file
// those instructions alone; the dispatch calls it only where the processor has them.

#include "normalize/fast/kernels-inl.h"

namespace tessevar::fast {

const Kernels kKernels128 = {HWY_NAMESPACE::cleanCells, HWY_NAMESPACE::markPatternLeads};

}  // namespace tessevar::fast
