// The package in browsers: the module fetched from beside this file when the package is
// imported (a top-level await), and a web TransformStream over the text entry.
import { createNormalizer } from './core.js';
import { moduleFileFor } from './probe.js';

async function load() {
  const chosen = moduleFileFor();
  const url = new URL(`../wasm/${chosen.file}`, import.meta.url);
  const response = await fetch(url);
  if (!response.ok) {
    throw new Error(`tessevar: ${url} answered ${response.status}`);
  }
  // Compiled while it arrives, where the server names the file's type as WebAssembly.
  const { instance } =
    typeof WebAssembly.instantiateStreaming === 'function' &&
    response.headers.get('Content-Type') === 'application/wasm'
      ? await WebAssembly.instantiateStreaming(response, {})
      : await WebAssembly.instantiate(await response.arrayBuffer(), {});
  return createNormalizer(instance, chosen.kind);
}

const normalizer = await load();

// "simd" or "plain": the module this engine runs.
export const moduleKind = normalizer.kind;

export function normalize(text) {
  return normalizer.normalize(text);
}

export function normalizeText(text) {
  return normalizer.normalizeText(text);
}

// Bytes in, bytes out (pipe strings through a TextEncoderStream first), chunk boundaries
// anywhere.
export function createNormalizeStream() {
  const text = new normalizer.TextNormalizer();
  return new TransformStream({
    transform(chunk, controller) {
      if (!(chunk instanceof Uint8Array)) {
        throw new TypeError('the normalize stream takes Uint8Array chunks');
      }
      const out = text.push(chunk);
      if (out.length > 0) {
        controller.enqueue(out);
      }
    },
    flush(controller) {
      const out = text.finish();
      if (out.length > 0) {
        controller.enqueue(out);
      }
    },
  });
}
