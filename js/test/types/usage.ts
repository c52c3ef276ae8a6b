// Compiled by tsc --strict against the package's declarations (js/ci.sh): each use of the API
// with the type it must have. Never run.
import { createNormalizeStream, moduleKind, normalize, normalizeText } from 'tessevar';
import type { Transform } from 'node:stream';

const line: string = normalize('H3Y D00D');
const bytes: Uint8Array = normalize(new Uint8Array([0x48, 0x33]));
const text: string = normalizeText('u r s0 k3wl!!!\r\n');
const textBytes: Uint8Array = normalizeText(new Uint8Array(0));
const stream: Transform = createNormalizeStream();
const kind: 'simd' | 'plain' = moduleKind;

// @ts-expect-error: a number is neither text nor bytes
normalize(42);

export { line, bytes, text, textBytes, stream, kind };
