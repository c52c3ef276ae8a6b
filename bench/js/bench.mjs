// The npm package's speed in one node process, beside two JavaScript leetspeak tools from npm,
// installed into this folder alone: MB/s of the corpus one call per line and one call over the
// whole text, every candidate in turn in each round, medians of the rounds; then the start-up,
// from the import to the first result, in fresh processes. bench/js/run.sh pins it to one core.
//
//   node bench/js/bench.mjs CORPUS [ROUNDS]
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

import { leettranslate } from 'leettranslate';
import {
  collapseDuplicatesTransformer,
  resolveLeetSpeakTransformer,
  toAsciiLowerCaseTransformer,
} from 'obscenity';

import { loadNormalizer } from '../../js/src/load.js';

const [corpusPath, roundsArgument] = process.argv.slice(2);
const rounds = Number(roundsArgument || 21);
const corpus = readFileSync(corpusPath);
const text = corpus.toString('latin1');
const lines = text.split('\r\n');
const megabytes = corpus.length / 1e6;

const simd = loadNormalizer('simd');
const plain = loadNormalizer('plain');

// obscenity has no call that returns a normalised text: its matcher runs its transformers over
// each character of the text. These are its leetspeak, lower-case and repeated-character
// transformers, run the same way, with the characters they keep joined into the result.
const leet = resolveLeetSpeakTransformer().transform;
const lower = toAsciiLowerCaseTransformer().transform;
const collapse = collapseDuplicatesTransformer();

function obscenityNormalize(line) {
  const repeats = collapse.factory();
  let out = '';
  for (let i = 0; i < line.length; ++i) {
    let c = lower(leet(line.charCodeAt(i)));
    c = c === undefined ? undefined : repeats.transform(c);
    if (c !== undefined) {
      out += String.fromCharCode(c);
    }
  }
  return out;
}

const perLine = (normalize) => () => {
  let bytes = 0;
  for (const line of lines) {
    bytes += normalize(line).length;
  }
  return bytes;
};

const candidates = [
  { name: 'tessevar simd, per line (string)', run: perLine(simd.normalize) },
  { name: 'tessevar plain, per line (string)', run: perLine(plain.normalize) },
  { name: 'tessevar simd, whole text (bytes)', run: () => simd.normalizeText(corpus).length },
  { name: 'tessevar plain, whole text (bytes)', run: () => plain.normalizeText(corpus).length },
  { name: 'tessevar simd, whole text (string)', run: () => simd.normalizeText(text).length },
  { name: 'obscenity, per line', run: perLine(obscenityNormalize) },
  { name: 'obscenity, whole text', run: () => obscenityNormalize(text).length },
  { name: 'leettranslate, per line', run: perLine((line) => leettranslate.totext(line)) },
  { name: 'leettranslate, whole text', run: () => leettranslate.totext(text).length },
];

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// One warm-up pass each, so that every candidate is compiled before it is timed.
for (const candidate of candidates) {
  candidate.run();
  candidate.seconds = [];
}
// The garbage of the candidate before is collected first, untimed (run.sh gives node
// --expose-gc), so that no candidate pays for another's: the peers leave many strings, and a
// whole text leaves a result of 4 MB.
for (let round = 0; round < rounds; ++round) {
  for (const candidate of candidates) {
    globalThis.gc?.();
    const start = process.hrtime.bigint();
    candidate.sink = candidate.run();
    candidate.seconds.push(Number(process.hrtime.bigint() - start) / 1e9);
  }
}

console.log(`corpus ${corpusPath}: ${megabytes.toFixed(1)} MB, ${lines.length} lines; ${rounds} rounds`);
for (const candidate of candidates) {
  candidate.rate = megabytes / median(candidate.seconds);
  console.log(`${candidate.name.padEnd(38)} ${candidate.rate.toFixed(1).padStart(8)} MB/s`);
}
const rate = (name) => candidates.find((c) => c.name === name).rate;
for (const mode of ['per line', 'whole text']) {
  const peer = Math.max(rate(`obscenity, ${mode}`), rate(`leettranslate, ${mode}`));
  const ours = mode === 'per line' ? rate('tessevar simd, per line (string)') : rate('tessevar simd, whole text (bytes)');
  console.log(`${mode}: tessevar simd / the faster peer = ${(ours / peer).toFixed(1)}x`);
}

// Start-up: a fresh node for each, from the import to the first result, in turn.
const here = fileURLToPath(new URL('.', import.meta.url));
const starts = {
  tessevar: `import('${fileURLToPath(new URL('../../js/src/node.js', import.meta.url))}').then((m) => m.normalize('H3Y'))`,
  obscenity: `import('obscenity').then((m) => m.resolveLeetSpeakTransformer().transform(51))`,
  leettranslate: `import('leettranslate').then((m) => m.leettranslate.totext('H3Y'))`,
};
const startup = Object.fromEntries(Object.keys(starts).map((name) => [name, []]));
for (let round = 0; round < rounds; ++round) {
  for (const [name, code] of Object.entries(starts)) {
    const script = `const t = performance.now(); ${code}.then(() => console.log(performance.now() - t));`;
    startup[name].push(Number(execFileSync(process.execPath, ['--input-type=module', '-e', script], { cwd: here })));
  }
}
for (const [name, values] of Object.entries(startup)) {
  console.log(`start-up, import to first result, ${name.padEnd(14)} ${median(values).toFixed(2).padStart(7)} ms`);
}
