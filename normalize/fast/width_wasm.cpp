// The vector passes with WebAssembly's 128-bit registers (SIMD128), as the 128-bit width of the
// WebAssembly build. An engine without SIMD128 refuses the whole module, so this width is only
// ever built into the module that the package loads where the engine has it; the other module
// holds no vector code at all.

#include "normalize/fast/wasm_operations.h"
// The operations above must be declared before the passes that call them.
#include "normalize/fast/kernels-inl.h"

namespace tessevar::fast {

const Kernels kKernels128 = {HWY_NAMESPACE::cleanCells, HWY_NAMESPACE::markPatternLeads};

}  // namespace tessevar::fast
