// The browser entry's declarations, compiled by tsc --strict with the DOM's types (js/ci.sh).
import { createNormalizeStream, normalize } from '../../types/browser.js';

const stream: TransformStream<Uint8Array, Uint8Array> = createNormalizeStream();
const line: string = normalize('|-|3LL0');

export { stream, line };
