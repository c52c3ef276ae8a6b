import assert from 'node:assert/strict';
import { Readable } from 'node:stream';
import { test } from 'node:test';
import { text as streamText } from 'node:stream/consumers';

import { createNormalizeStream, moduleKind, normalize, normalizeText } from '../src/node.js';
import { OPENING, repoFile } from './support.js';

test('the sample gives its expected output after the opening', () => {
  const expected = repoFile('examples/sample.expected');
  const sample = repoFile('examples/sample.txt');
  assert.deepEqual(Buffer.concat([OPENING, normalizeText(sample)]), expected);
  assert.equal(OPENING.toString('latin1') + normalizeText(sample.toString('latin1')), expected.toString('latin1'));
});

test('normalize gives the kind it is given', () => {
  assert.equal(normalize('H3Y D00D, |-|0W R U?'), 'hey dood, how r you.');
  const bytes = normalize(new TextEncoder().encode('u r s0 k3wl!!!'));
  assert.ok(bytes instanceof Uint8Array);
  assert.equal(new TextDecoder().decode(bytes), 'you r so cool.');
  assert.equal(normalizeText('u  x\r\n\r\nu'), 'u x\r\n\r\nu\r\n');
  assert.throws(() => normalize(42), TypeError);
  assert.throws(() => normalizeText(null), TypeError);
  assert.ok(moduleKind === 'simd', 'node 18 and later have SIMD128');
});

test('the 255 limit of a line counts UTF-8 bytes, not characters', () => {
  const cases = [
    'é'.repeat(200), // a character cut in two at byte 255
    'a'.repeat(254) + 'é', // the same, at the line's last byte
    'h3ll0 '.repeat(100),
    '\u{1f600}'.repeat(70) + 'x'.repeat(5000), // surrogate pairs, then more than the units cut
  ];
  for (const line of cases) {
    const bytes = new TextEncoder().encode(line);
    const expected = new TextDecoder().decode(normalize(bytes.subarray(0, 255)));
    assert.equal(normalize(line), expected);
    assert.deepEqual(normalize(bytes), normalize(bytes.subarray(0, 255)));
  }
  assert.equal(normalize('x'.repeat(255) + 'LOL'), normalize('x'.repeat(255)));
});

test('a stream gives what normalizeText gives, strings and buffers alike', async () => {
  const sample = repoFile('examples/sample.txt');
  const pieces = [sample.subarray(0, 7).toString('latin1'), sample.subarray(7, 100), sample.subarray(100)];
  const out = await streamText(Readable.from(pieces).pipe(createNormalizeStream()));
  assert.equal(out, Buffer.from(normalizeText(sample)).toString());
});

test('two streams at once keep their own unfinished lines', async () => {
  const a = createNormalizeStream();
  const b = createNormalizeStream();
  const got = { a: [], b: [] };
  a.on('data', (chunk) => got.a.push(chunk));
  b.on('data', (chunk) => got.b.push(chunk));
  const first = 'H3Y D00D, |-|0W R U?\r\nwh4t5 '.split('');
  const second = 'u r s0 k3wl!!!\r\nLOL th'.split('');
  for (let i = 0; i < Math.max(first.length, second.length); ++i) {
    if (i < first.length) a.write(first[i]);
    if (i < second.length) b.write(second[i]);
  }
  a.end('up\r\n');
  b.end('ru');
  await Promise.all([new Promise((r) => a.on('end', r)), new Promise((r) => b.on('end', r))]);
  assert.equal(Buffer.concat(got.a).toString(), normalizeText('H3Y D00D, |-|0W R U?\r\nwh4t5 up\r\n'));
  assert.equal(Buffer.concat(got.b).toString(), normalizeText('u r s0 k3wl!!!\r\nLOL thru'));
});
