// The vector passes with the 512-bit registers of AVX-512 (F, BW, DQ, VL). The build gives this
// file those instructions alone; the dispatch calls it only where the processor has them.

#include "normalize/fast/kernels-inl.h"

namespace tessevar::fast {

const Kernels kKernelsAvx512 = {HWY_NAMESPACE::cleanCells, HWY_NAMESPACE::markPatternLeads};

}  // namespace tessevar::fast
