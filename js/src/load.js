// Node's loader of the module: read from the package's own folder and compiled at once, so that
// the API is there as soon as the package is imported.
import { readFileSync } from 'node:fs';

import { createNormalizer } from './core.js';
import { moduleFileFor } from './probe.js';

// A line's bytes in the module's memory as a string: node's Buffer makes one-byte strings
// straight from memory, faster than String.fromCharCode.
function asciiReader(memory) {
  const view = Buffer.from(memory.buffer, memory.byteOffset, memory.length);
  return (start, end) => view.toString('latin1', start, end);
}

// The module of `kind` ("simd" or "plain"), or the one for this engine when none is named.
export function loadNormalizer(kind) {
  const chosen = moduleFileFor(kind);
  const bytes = readFileSync(new URL(`../wasm/${chosen.file}`, import.meta.url));
  const instance = new WebAssembly.Instance(new WebAssembly.Module(bytes), {});
  return createNormalizer(instance, chosen.kind, asciiReader);
}
