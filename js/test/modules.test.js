// The SIMD and the plain module against each other and against the native program.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { OPENING, hostileCorpus, nativeMissing, plain, runNative, simd } from './support.js';

const corpus = hostileCorpus(3000);

test('both modules give the native program\'s output over the corpus', { skip: nativeMissing }, () => {
  const native = runNative(corpus);
  assert.equal(native.status, 0);
  for (const normalizer of [simd, plain]) {
    const got = Buffer.concat([OPENING, normalizer.normalizeText(corpus)]);
    assert.ok(got.equals(native.output), `${normalizer.kind} differs from the native program`);
  }
});

test('both modules normalise each line of the corpus alike, as the native program does', { skip: nativeMissing }, () => {
  // The corpus's lines without their ends; the native program reads each as one line.
  const lines = corpus
    .toString('latin1')
    .split(/\r\n|\r/)
    .map((line) => Buffer.from(line, 'latin1'));
  const native = runNative(Buffer.concat(lines.flatMap((line) => [line, Buffer.from('\r\n')])));
  const expected = native.output.subarray(OPENING.length).toString('latin1').split('\r\n');
  for (let i = 0; i < lines.length; ++i) {
    const a = Buffer.from(simd.normalize(lines[i]));
    const b = Buffer.from(plain.normalize(lines[i]));
    assert.ok(a.equals(b), `line ${i}: simd ${a} plain ${b}`);
    assert.equal(a.toString('latin1'), expected[i], `line ${i}`);
  }
});
