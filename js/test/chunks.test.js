// A text cut anywhere gives the same bytes as the text whole, at both modules.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { hostileCorpus, modules, random, repoFile } from './support.js';

function inPieces(normalizer, text, cuts) {
  const state = new normalizer.TextNormalizer();
  const parts = [];
  let from = 0;
  for (const cut of [...cuts, text.length]) {
    parts.push(state.push(text.subarray(from, cut)));
    from = cut;
  }
  parts.push(state.finish());
  return Buffer.concat(parts);
}

// Every kind of line end and the end mark right at the cuts; the sample for ordinary text.
const edges = Buffer.from(
  'H3Y\r\n\r\r\nlone\nLF\r' + 'x'.repeat(300) + '\r\n' + '|-|3LL0\r' + 'u\r\n\x1aafter the end\r\n',
  'latin1',
);

test('a text cut in two at every place gives the text whole', () => {
  for (const normalizer of modules) {
    for (const text of [edges, repoFile('examples/sample.txt')]) {
      const whole = Buffer.from(normalizer.normalizeText(text));
      for (let cut = 0; cut <= text.length; ++cut) {
        const got = inPieces(normalizer, text, [cut]);
        if (!got.equals(whole)) {
          assert.fail(`${normalizer.kind}: cut at ${cut} of ${JSON.stringify(text.toString('latin1'))}`);
        }
      }
    }
  }
});

test('a text in random chunks of 1 to 4096 bytes gives the text whole', () => {
  const text = hostileCorpus();
  const pick = random(12345n);
  for (const normalizer of modules) {
    const whole = Buffer.from(normalizer.normalizeText(text));
    for (let round = 0; round < 20; ++round) {
      const cuts = [];
      for (let at = pick.below(4096) + 1; at < text.length; at += pick.below(4096) + 1) {
        cuts.push(at);
      }
      assert.ok(inPieces(normalizer, text, cuts).equals(whole), `${normalizer.kind}, round ${round}`);
    }
  }
});
