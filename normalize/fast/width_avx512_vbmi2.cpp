// The vector passes with the 512-bit registers of AVX-512 and its byte instructions (VBMI,
// VBMI2): Highway's AVX3_DL target. The build gives this file those instructions alone; the
// dispatch calls it only where the processor has them and the system saves their registers.

#include "normalize/fast/kernels-inl.h"

namespace tessevar::fast {

const Kernels kKernelsAvx512Vbmi2 = {HWY_NAMESPACE::cleanCells, HWY_NAMESPACE::markPatternLeads};

}  // namespace tessevar::fast
