/// <reference types="node" />
import type { Transform } from 'node:stream';

/** The module this engine runs: with SIMD128 where the engine has it, plain otherwise. */
export declare const moduleKind: 'simd' | 'plain';

/**
 * Turns one line of leetspeak into plain lower-case text. A string is taken as UTF-8 and a
 * string comes back; a Uint8Array gives a new Uint8Array. Only the first 255 bytes count.
 */
export declare function normalize(text: string): string;
export declare function normalize(text: Uint8Array): Uint8Array;

/**
 * A whole text: CR or CR LF ends a line, a lone LF is a character, the first 0x1A ends the
 * text, and every line comes back normalised and followed by CR LF.
 */
export declare function normalizeText(text: string): string;
export declare function normalizeText(text: Uint8Array): Uint8Array;

/** normalizeText over a stream of bytes (or strings, taken as UTF-8) cut anywhere. */
export declare function createNormalizeStream(): Transform;
