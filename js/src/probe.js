// An engine without SIMD128 refuses a module that holds a single vector instruction, so the
// package ships two modules and asks the engine, before loading either, whether it takes this
// one: a function that returns a v128 constant.
const SIMD_PROBE = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, // "\0asm", version 1
  0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b, // one type: no parameters, one v128 result
  0x03, 0x02, 0x01, 0x00, // one function of that type
  0x0a, 0x16, 0x01, 0x14, 0x00, 0xfd, 0x0c, // its body: no locals, v128.const
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  0x0b, // end
]);

// The file name of the module for this engine: the one with SIMD128 where the engine takes it.
export function moduleFileFor(kind) {
  const simd = kind === undefined ? WebAssembly.validate(SIMD_PROBE) : kind === 'simd';
  if (kind !== undefined && kind !== 'simd' && kind !== 'plain') {
    throw new RangeError(`no module of kind ${kind}: "simd" or "plain"`);
  }
  return simd ? { kind: 'simd', file: 'tessevar-simd.wasm' } : { kind: 'plain', file: 'tessevar-plain.wasm' };
}

export { SIMD_PROBE };
