#!/usr/bin/env bash
# The npm package's part of .ci/run: both WebAssembly modules built by their presets, with the
# stage, stream and reference suites under node; the package's tests with node's runner
# (the browser entry in headless Chromium among them); the native program's end-to-end suite
# on the tessevar command; the declarations under tsc --strict; and the tarball of npm pack,
# installed into an empty folder and used from there. Needs build/release, which .ci/run has
# built before; takes about two minutes on 15 cores.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/prerequisites js
browser_need=()
command -v chromium >/dev/null || browser_need+=(chromium)
command -v chromedriver >/dev/null || browser_need+=(chromium-driver)
if [ ${#browser_need[@]} -gt 0 ]; then
  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y "${browser_need[@]}"
fi
[ -x build/release/tessevar ] || { cmake --preset release && cmake --build --preset release; }

for preset in wasm wasm-plain; do
  echo "+ $preset preset: the module, and the stage, stream and reference suites under node"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

# The modules that the package ships: standalone, with nothing to import, and small.
sh js/build-modules.sh
node --input-type=module -e '
  import { readFileSync } from "node:fs";
  for (const name of ["tessevar-simd", "tessevar-plain"]) {
    const bytes = readFileSync(`js/wasm/${name}.wasm`);
    const imports = WebAssembly.Module.imports(new WebAssembly.Module(bytes));
    console.log(`${name}.wasm: ${bytes.length} bytes, ${imports.length} imports`);
    if (imports.length > 0 || bytes.length >= 40 * 1024) process.exit(1);
  }'

echo "+ the package's tests"
(cd js && TESSEVAR_NATIVE="$PWD/../build/release/tessevar" TESSEVAR_REQUIRE_BROWSER=1 \
  node --test test/*.test.js)

echo "+ the native program's end-to-end suite on the tessevar command"
# Three tests watch the program wait in its own read call of standard input, which a node
# process makes on no thread that they can see; js/test/cli.test.js tests the interrupt key.
TESSEVAR_PROGRAM="$PWD/js/bin/tessevar.js" ctest --preset release -L end_to_end \
  -E 'InterruptWindow|InterruptKeyAtTheTerminal|InterruptKeyWithOutputInAFile'

echo "+ the declarations under tsc --strict"
# TypeScript in a folder of the build's own, never a dependency of the package.
dev=build/js-dev
if [ ! -x "$dev/node_modules/.bin/tsc" ]; then
  mkdir -p "$dev"
  npm install --prefix "$dev" --no-save --no-audit --no-fund typescript@5 @types/node@20
fi
"$dev/node_modules/.bin/tsc" -p js/test/types --typeRoots "$dev/node_modules/@types"
echo "tsc --strict: no errors"

echo "+ npm pack, installed into an empty folder and used from there"
pack=$(mktemp -d)
trap 'rm -rf "$pack"' EXIT
(cd js && npm pack --pack-destination "$pack" >/dev/null)
tarball=$(ls "$pack"/tessevar-*.tgz)
echo "$(basename "$tarball"): $(tar -tzf "$tarball" | tr '\n' ' ')"
mkdir "$pack/app"
(cd "$pack/app" && npm init -y >/dev/null && npm install --no-audit --no-fund "$tarball" >/dev/null)
(cd "$pack/app" && node --input-type=module -e '
  import { normalize, normalizeText, moduleKind } from "tessevar";
  if (normalize("H3Y D00D, |-|0W R U?") !== "hey dood, how r you.") process.exit(1);
  if (normalizeText("u r s0 k3wl!!!") !== "you r so cool.\r\n") process.exit(1);
  console.log(`imported from the installed tarball: the ${moduleKind} module`);')
(cd "$pack/app" && npx --no-install tessevar) <examples/sample.txt | cmp - examples/sample.expected
echo "npx tessevar < sample.txt from the installed tarball: the expected output"
