// The package in node: the normaliser, compiled from its WebAssembly module on import, and a
// stream.Transform over the text entry.
import { Transform } from 'node:stream';

import { loadNormalizer } from './load.js';

const normalizer = loadNormalizer();

// "simd" or "plain": the module this engine runs.
export const moduleKind = normalizer.kind;

export function normalize(text) {
  return normalizer.normalize(text);
}

export function normalizeText(text) {
  return normalizer.normalizeText(text);
}

export function createNormalizeStream() {
  const text = new normalizer.TextNormalizer();
  const asBuffer = (bytes) => Buffer.from(bytes.buffer, bytes.byteOffset, bytes.length);
  return new Transform({
    transform(chunk, encoding, done) {
      const bytes = typeof chunk === 'string' ? Buffer.from(chunk, encoding) : chunk;
      const out = text.push(bytes);
      done(null, out.length > 0 ? asBuffer(out) : undefined);
    },
    flush(done) {
      const out = text.finish();
      done(null, out.length > 0 ? asBuffer(out) : undefined);
    },
  });
}
