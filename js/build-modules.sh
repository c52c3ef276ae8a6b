#!/bin/sh
# Builds the package's two WebAssembly modules with the wasm and wasm-plain presets and puts
# them in js/wasm/, where the package looks for them. npm pack runs it first (prepack); the
# modules are made from the sources, never kept in the repository.
set -eu
cd "$(dirname "$0")/.."
for preset in wasm wasm-plain; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target tessevar_module >/dev/null
done
mkdir -p js/wasm
cp build/wasm/wasm/tessevar-simd.wasm build/wasm-plain/wasm/tessevar-plain.wasm js/wasm/
