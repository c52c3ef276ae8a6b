// Runs in the browser: the package's browser entry, loaded through fetch, on the sample and
// through its TransformStream in chunks of every size from 1 to 97 bytes.
import { createNormalizeStream, moduleKind, normalize, normalizeText } from 'tessevar';

async function bytesOf(path) {
  return new Uint8Array(await (await fetch(path)).arrayBuffer());
}

async function throughStream(bytes, size) {
  const input = new ReadableStream({
    start(controller) {
      for (let at = 0; at < bytes.length; at += size) {
        controller.enqueue(bytes.slice(at, at + size));
      }
      controller.close();
    },
  });
  const parts = [];
  const reader = input.pipeThrough(createNormalizeStream()).getReader();
  for (let part = await reader.read(); !part.done; part = await reader.read()) {
    parts.push(...part.value);
  }
  return new Uint8Array(parts);
}

function same(a, b) {
  return a.length === b.length && a.every((byte, i) => byte === b[i]);
}

async function run() {
  const sample = await bytesOf('/examples/sample.txt');
  const expected = await bytesOf('/examples/sample.expected');
  // The banner line and the empty line after it come from the command, not the text entry.
  const body = expected.subarray(expected.indexOf(0x0a, expected.indexOf(0x0a) + 1) + 1);
  const whole = normalizeText(sample);
  const sizesThatDiffer = [];
  for (let size = 1; size <= 97; ++size) {
    if (!same(await throughStream(sample, size), whole)) {
      sizesThatDiffer.push(size);
    }
  }
  return {
    moduleKind,
    line: normalize('H3Y D00D, |-|0W R U?'),
    bytesKind: normalize(new TextEncoder().encode('u r s0 k3wl!!!')).constructor.name,
    sampleMatches: same(whole, body),
    sizesThatDiffer,
  };
}

window.tessevarResult = run().then(
  (result) => result,
  (error) => ({ error: String(error && error.stack ? error.stack : error) }),
);
window.tessevarResult.then((result) => {
  document.getElementById('result').textContent = JSON.stringify(result, null, 2);
});
