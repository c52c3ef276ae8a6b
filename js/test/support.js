// What the tests share: both modules, the repository's files, the native program as the oracle,
// and a generator of hostile text.
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

import { loadNormalizer } from '../src/load.js';

export const root = fileURLToPath(new URL('../../', import.meta.url));
export const simd = loadNormalizer('simd');
export const plain = loadNormalizer('plain');
export const modules = [simd, plain];

export const OPENING = Buffer.from("Tessevar 0.11 beta -- qorbin '98\r\n\r\n", 'latin1');

export function repoFile(path) {
  return readFileSync(root + path);
}

// The native program, built by the release preset. Named in TESSEVAR_NATIVE (as js/ci.sh
// names it), it must be there; otherwise the tests that need it are skipped without it.
export const nativeProgram = process.env.TESSEVAR_NATIVE || `${root}build/release/tessevar`;
export const nativeMissing = existsSync(nativeProgram)
  ? false
  : `the native program ${nativeProgram} is not built (cmake --preset release)`;
if (nativeMissing && process.env.TESSEVAR_NATIVE) {
  throw new Error(nativeMissing);
}

export function runNative(input) {
  const run = spawnSync(nativeProgram, [], { input, maxBuffer: 1 << 28 });
  return { status: run.status, output: run.stdout };
}

// xorshift64*, so that every run cuts and builds the same texts.
export function random(seed = 0x7e55e7a2019c0ffen) {
  let state = seed;
  const next = () => {
    state ^= state >> 12n;
    state ^= (state << 25n) & 0xffffffffffffffffn;
    state ^= state >> 27n;
    return Number(((state * 0x2545f4914f6cdd1dn) & 0xffffffffffffffffn) >> 33n);
  };
  return { below: (bound) => next() % bound };
}

const PIECES = [
  '|-|', '|_|', '|\\/|', '/\\', '\\/\\/', '|<', '|3', '()', '0', '1', '3', '4', '5', '7', '@',
  '$', '!!!', '???', '...', 'u', ' u ', 'r', 'kewl', 'skool', 'thru', 'LOL', 'd00d', 'w00t',
  'pwn3d', 'h4x0r', 'teh', 'ph34r', 'sooooo', 'yesss', '`', ' ', '  ', '\t', 'é', '\u00ff',
];
const ENDS = ['\r\n', '\r\n', '\r\n', '\r', '\r\r\n', '\n'];

// Lines of glyphs, slang, stretched letters, random bytes and lines past 255 bytes, with every
// kind of line end, a lone LF inside lines, and the fuzz targets' seeds among them.
export function hostileCorpus(lines = 1500) {
  const pick = random();
  const parts = [];
  for (let i = 0; i < lines; ++i) {
    let line = '';
    const kind = pick.below(10);
    if (kind === 0) {
      const bytes = Buffer.alloc(pick.below(300));
      for (let k = 0; k < bytes.length; ++k) {
        bytes[k] = pick.below(256);
      }
      parts.push(Buffer.from(bytes.filter((b) => b !== 0x1a)));
    } else {
      const length = kind === 1 ? 240 + pick.below(60) : pick.below(120);
      while (line.length < length) {
        line += PIECES[pick.below(PIECES.length)];
      }
      parts.push(Buffer.from(line, 'utf8'));
    }
    parts.push(Buffer.from(ENDS[pick.below(ENDS.length)], 'latin1'));
  }
  for (const target of ['normalize', 'stream']) {
    const folder = `${root}fuzz/corpus/${target}/`;
    for (const name of readdirSync(folder).sort()) {
      parts.push(readFileSync(folder + name).filter((b) => b !== 0x1a), Buffer.from('\r\n'));
    }
  }
  return Buffer.concat(parts);
}
