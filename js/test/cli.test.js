// The tessevar command against the native program. .ci/run also runs the native program's own
// end-to-end suite on the command (js/ci.sh).
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { OPENING, hostileCorpus, nativeMissing, repoFile, runNative } from './support.js';

const command = fileURLToPath(new URL('../bin/tessevar.js', import.meta.url));

function runCommand(input, options = {}) {
  const run = spawnSync(process.execPath, [command], { input, maxBuffer: 1 << 28, ...options });
  return { status: run.status, output: run.stdout };
}

test('the command gives the native program\'s bytes and status', { skip: nativeMissing }, () => {
  const inputs = {
    empty: Buffer.alloc(0),
    sample: repoFile('examples/sample.txt'),
    corpus: hostileCorpus(),
    'end mark inside a line': Buffer.from('first\r\nsec\x1aond\r\n', 'latin1'),
    'last line without its end': Buffer.from('l4st l1n3', 'latin1'),
    'a megabyte line': Buffer.alloc(1 << 20, '|-|'),
  };
  for (const [name, input] of Object.entries(inputs)) {
    const native = runNative(input);
    const ours = runCommand(input);
    assert.equal(ours.status, native.status, name);
    assert.ok(ours.output.equals(native.output), name);
  }
});

test('the interrupt key writes out what is held back, and ends with 255 and no report', async () => {
  const child = spawn(process.execPath, [command], { stdio: ['pipe', 'pipe', 'inherit'] });
  const chunks = [];
  // The first block goes out at once; the rest of this line's output is held back.
  const line = 'L1N3 0F 7H3 |\\|PU7 '.repeat(8) + '\r\n';
  const firstBlock = new Promise((resolve) => {
    child.stdout.on('data', (chunk) => {
      chunks.push(chunk);
      resolve();
    });
  });
  child.stdin.write(line);
  await firstBlock;
  assert.equal(Buffer.concat(chunks).length, 128);
  child.kill('SIGINT');
  const status = await new Promise((resolve) => child.on('close', (code) => resolve(code)));
  assert.equal(status, 255);
  const expected = Buffer.concat([OPENING, Buffer.from(runCommand(line).output.subarray(OPENING.length))]);
  assert.ok(Buffer.concat(chunks).equals(expected));
});
