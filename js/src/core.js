// The package's API over one instance of the WebAssembly module, the same in node and in
// browsers. The module shares one fixed area of its memory with this file: a chunk of text in,
// what the library writes for it, and the state of the text being worked on (see
// wasm/module_area.cpp). Its memory never grows, so the views made here stay valid.

// The line entry reads this many bytes of a line at most; the rest is ignored.
const MAX_LINE = 255;

// A string of more UTF-16 units than this is cut before it is encoded for the line entry: each
// unit gives at least one byte, so the first MAX_LINE bytes are the same either way.
const LINE_UNITS = 1024;

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// The normaliser's output is made of the bytes it keeps, all of them ASCII, so a line is turned
// into a string a byte a unit, faster than a decoder does it for a few bytes. Node's loader
// passes a faster way of its own (`asciiReader`).
function fromCharCodes(memory) {
  return (start, end) => String.fromCharCode.apply(null, memory.subarray(start, end));
}

export function createNormalizer(instance, kind, asciiReader = fromCharCodes) {
  const wasm = instance.exports;
  wasm._initialize();
  const memory = new Uint8Array(wasm.memory.buffer);
  const asciiString = asciiReader(memory);
  const chunkSize = wasm.tessevar_area_chunk();
  const statePtr = wasm.tessevar_area_state();
  const stateSize = wasm.tessevar_text_size();
  const inputPtr = wasm.tessevar_area_input();
  const outputPtr = wasm.tessevar_area_output();
  const input = memory.subarray(inputPtr, inputPtr + chunkSize);

  // The text whose state the area holds now: a text's state is copied in only when another
  // text has used the area since its last call.
  let holder = null;

  function normalizeLineBytes(bytes) {
    const length = Math.min(bytes.length, MAX_LINE);
    memory.set(bytes.subarray(0, length), inputPtr);
    const written = wasm.tessevar_normalize_line(inputPtr, length, outputPtr);
    return memory.slice(outputPtr, outputPtr + written);
  }

  function normalizeLineString(text) {
    const { written: encoded } = encoder.encodeInto(
      text.length > LINE_UNITS ? text.slice(0, LINE_UNITS) : text,
      input,
    );
    const length = Math.min(encoded, MAX_LINE);
    const written = wasm.tessevar_normalize_line(inputPtr, length, outputPtr);
    return asciiString(outputPtr, outputPtr + written);
  }

  // One text in chunks of any size, as tessevar_normalize_text takes it.
  class TextNormalizer {
    constructor() {
      this.state = new Uint8Array(stateSize);
      this.claim(false);
      wasm.tessevar_text_begin(statePtr);
    }

    // Makes the area hold this text's state.
    claim(restore = true) {
      if (holder === this) {
        return;
      }
      if (holder !== null) {
        holder.state.set(memory.subarray(statePtr, statePtr + stateSize));
      }
      if (restore) {
        memory.set(this.state, statePtr);
      }
      holder = this;
    }

    // The bytes of every line that `bytes` ends, each with CR LF, as one new Uint8Array.
    push(bytes) {
      const out = new Output(bytes.length);
      this.pushInto(bytes, out);
      return out.bytes();
    }

    pushInto(bytes, out) {
      this.claim();
      for (let at = 0; at < bytes.length && !wasm.tessevar_text_ended(statePtr); ) {
        const take = Math.min(chunkSize, bytes.length - at);
        memory.set(bytes.subarray(at, at + take), inputPtr);
        out.add(memory, outputPtr, wasm.tessevar_normalize_text(statePtr, inputPtr, take, outputPtr));
        at += take;
      }
    }

    // The text's last line, when it had no line end, with CR LF; empty otherwise.
    finish() {
      const out = new Output(0);
      this.finishInto(out);
      return out.bytes();
    }

    finishInto(out) {
      this.claim();
      out.add(memory, outputPtr, wasm.tessevar_text_finish(statePtr, outputPtr));
    }

    // True once the text has met its 0x1A: what follows is ignored.
    get ended() {
      this.claim();
      return wasm.tessevar_text_ended(statePtr) !== 0;
    }

    // True while a line has begun without its end, or a CR ended one and its LF may follow.
    get inLine() {
      this.claim();
      return wasm.tessevar_area_in_line() !== 0;
    }
  }

  function normalizeTextBytes(bytes) {
    const text = new TextNormalizer();
    const out = new Output(bytes.length);
    text.pushInto(bytes, out);
    text.finishInto(out);
    return out.bytes();
  }

  return {
    kind,
    TextNormalizer,

    normalize(text) {
      if (typeof text === 'string') {
        return normalizeLineString(text);
      }
      if (text instanceof Uint8Array) {
        return normalizeLineBytes(text);
      }
      throw new TypeError('normalize() takes a string or a Uint8Array');
    },

    normalizeText(text) {
      if (typeof text === 'string') {
        return decoder.decode(normalizeTextBytes(encoder.encode(text)));
      }
      if (text instanceof Uint8Array) {
        return normalizeTextBytes(text);
      }
      throw new TypeError('normalizeText() takes a string or a Uint8Array');
    },
  };
}

// Output gathered straight from the module's memory into one buffer, which grows when a text
// comes out longer than it went in (" u " becomes " you "), as few do.
class Output {
  constructor(expected) {
    this.buffer = new Uint8Array(expected + 1024);
    this.length = 0;
  }

  add(memory, from, count) {
    if (this.length + count > this.buffer.length) {
      const grown = new Uint8Array(Math.max(2 * this.buffer.length, this.length + count));
      grown.set(this.buffer.subarray(0, this.length));
      this.buffer = grown;
    }
    this.buffer.set(memory.subarray(from, from + count), this.length);
    this.length += count;
  }

  // A view of the buffer, or a copy when most of it would go unused.
  bytes() {
    const view = this.buffer.subarray(0, this.length);
    return this.length < this.buffer.length / 2 ? view.slice() : view;
  }
}
