// The vector passes with the 256-bit registers of AVX2. The build gives this file those
// instructions alone; the dispatch calls it only where the processor has them.

#include "normalize/fast/kernels-inl.h"

namespace tessevar::fast {

const Kernels kKernelsAvx2 = {HWY_NAMESPACE::cleanCells, HWY_NAMESPACE::markPatternLeads};

}  // namespace tessevar::fast
