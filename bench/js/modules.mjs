// Builds of the WebAssembly module side by side in one node process, for telling whether a
// change to the module or to js/src/core.js is faster: every module file named, in turn in each
// round, over the whole corpus as the package's normalizeText takes it (a Buffer in, bytes out),
// through the module alone (the corpus copied into the area a chunk at a time, nothing
// gathered), and one call per line (a string); medians of the rounds, after one warm-up pass
// each. The outputs of all the modules must be the same bytes. Pin it to one core, and let it
// collect the garbage before each timing, so that the collections that the whole texts' 4 MB
// results bring about fall on no candidate in particular:
//
//   taskset -c 9 node --expose-gc bench/js/modules.mjs build/bench/corpus-4.txt 21 \
//     old.wasm js/wasm/tessevar-simd.wasm
import { readFileSync } from 'node:fs';

import { createNormalizer } from '../../js/src/core.js';

const [corpusPath, roundsArgument, ...files] = process.argv.slice(2);
if (files.length === 0) {
  console.error('usage: node bench/js/modules.mjs CORPUS ROUNDS MODULE.wasm...');
  process.exit(2);
}
const rounds = Number(roundsArgument);
const corpus = readFileSync(corpusPath);
const lines = corpus.toString('latin1').split('\r\n');
const megabytes = corpus.length / 1e6;

// As node's loader reads a line's result (js/src/load.js).
function asciiReader(memory) {
  const view = Buffer.from(memory.buffer, memory.byteOffset, memory.length);
  return (start, end) => view.toString('latin1', start, end);
}

const candidates = [];
let first = null;
for (const file of files) {
  const instance = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(file)), {});
  const normalizer = createNormalizer(instance, file, asciiReader);
  const wasm = instance.exports;
  const memory = new Uint8Array(wasm.memory.buffer);
  const chunk = wasm.tessevar_area_chunk();
  const state = wasm.tessevar_area_state();
  const input = wasm.tessevar_area_input();
  const output = wasm.tessevar_area_output();
  const alone = () => {
    wasm.tessevar_text_begin(state);
    let written = 0;
    for (let at = 0; at < corpus.length; at += chunk) {
      const take = Math.min(chunk, corpus.length - at);
      memory.set(corpus.subarray(at, at + take), input);
      written += wasm.tessevar_normalize_text(state, input, take, output);
    }
    return written + wasm.tessevar_text_finish(state, output);
  };
  const out = Buffer.from(normalizer.normalizeText(corpus));
  first ??= out;
  if (!out.equals(first)) {
    console.error(`${file} gives other bytes than ${files[0]}`);
    process.exit(1);
  }
  candidates.push(
    { name: `${file}, whole text`, run: () => normalizer.normalizeText(corpus).length },
    { name: `${file}, module alone`, run: alone },
    {
      name: `${file}, per line`,
      run: () => lines.reduce((bytes, line) => bytes + normalizer.normalize(line).length, 0),
    },
  );
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

for (const candidate of candidates) {
  candidate.run();
  candidate.seconds = [];
}
for (let round = 0; round < rounds; ++round) {
  for (const candidate of candidates) {
    globalThis.gc?.();
    const start = process.hrtime.bigint();
    candidate.run();
    candidate.seconds.push(Number(process.hrtime.bigint() - start) / 1e9);
  }
}
console.log(`corpus ${corpusPath}: ${megabytes.toFixed(1)} MB, ${lines.length} lines; ${rounds} rounds`);
for (const candidate of candidates) {
  const rate = megabytes / median(candidate.seconds);
  console.log(`${candidate.name.padEnd(60)} ${rate.toFixed(1).padStart(8)} MB/s`);
}
