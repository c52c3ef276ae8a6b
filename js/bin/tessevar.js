#!/usr/bin/env node
// The tessevar command of the npm package: the native program's bytes and exit status for any
// input, through the library's text entry in WebAssembly. Standard output is written through
// its descriptor, never through process.stdout, which would hold output back past the process's
// end and hide the failures of a write. Nothing is read from the command line or the
// environment.
import { fstatSync, readFileSync, readSync, readlinkSync, writeSync } from 'node:fs';
import { constants } from 'node:os';
import { isatty } from 'node:tty';

import { loadNormalizer } from '../src/load.js';

const BANNER = new TextEncoder().encode("Tessevar 0.11 beta -- qorbin '98\r\n\r\n");

// The places of the program's driver that its failure report names.
const AFTER_BANNER = '0000:0010';
const AFTER_END_TEST = '0000:0020';
const AFTER_READ = '0000:0030';
const AFTER_WRITE = '0000:0040';
const AFTER_FINISH = '0000:0050';

const MEDIUM_FULL = 101;
const INTERRUPTED = 255;

// The program writes to files and pipes in blocks of this size, so the same bytes go out
// before a failure here too.
const BLOCK = 128;
const CR = 0x0d;
const LF = 0x0a;

// The failure's number, as the program's host layer gives it.
function failureCode(error, writing) {
  switch (error.code) {
    case 'ENOSPC':
    case 'EFBIG':
    case 'EDQUOT':
      return MEDIUM_FULL;
    case 'EROFS':
      return 150;
    case 'EIO':
      return writing ? 160 : 161;
    default:
      break;
  }
  const number = constants.errno[error.code] ?? (typeof error.errno === 'number' ? -error.errno : 0);
  return number >= 1 && number <= 255 ? number : writing ? MEDIUM_FULL : 100;
}

class WriteFailure extends Error {
  constructor(code) {
    super(`write failed with ${code}`);
    this.failure = code;
  }
}

const pause = new Int32Array(new SharedArrayBuffer(4));

// Writes all of `bytes` to standard output. A descriptor that takes nothing, or fails, is a
// failed write; one left non-blocking by the program that started this one is waited for.
function writeAll(bytes) {
  let done = 0;
  while (done < bytes.length) {
    let put;
    try {
      if (outputClosed) {
        throw EBADF;
      }
      put = writeSync(1, bytes, done, bytes.length - done);
    } catch (error) {
      if (error.code === 'EAGAIN' || error.code === 'EINTR') {
        Atomics.wait(pause, 0, 0, 1);
        continue;
      }
      throw new WriteFailure(failureCode(error, true));
    }
    if (put === 0) {
      throw new WriteFailure(MEDIUM_FULL);
    }
    done += put;
  }
}

function isCharacterDevice(fd) {
  try {
    return fstatSync(fd).isCharacterDevice();
  } catch {
    return false;
  }
}

// Node opens /dev/null, for reading and writing, in place of a standard stream that the process
// was started without; the program would find that stream closed, and fail on it with EBADF.
// Linux tells how a descriptor was opened; a shell's redirection from or to /dev/null opens
// it one way only.
function closedAtStart(fd) {
  try {
    const flags = /^flags:\s*([0-7]+)/m.exec(readFileSync(`/proc/self/fdinfo/${fd}`, 'latin1'));
    return readlinkSync(`/proc/self/fd/${fd}`) === '/dev/null' && (parseInt(flags[1], 8) & 3) === 2;
  } catch {
    return false;
  }
}

const EBADF = { code: 'EBADF' };
const inputClosed = closedAtStart(0);
const outputClosed = closedAtStart(1);

const outputIsDevice = !outputClosed && isCharacterDevice(1);
// At a terminal, Enter ends a line with LF.
const typed = isatty(0);

const text = new (loadNormalizer().TextNormalizer)();

// Output not written yet: on a device nothing waits, elsewhere less than a block.
let held = new Uint8Array(0);

function hold(bytes) {
  if (held.length === 0) {
    held = bytes;
    return;
  }
  const both = new Uint8Array(held.length + bytes.length);
  both.set(held);
  both.set(bytes, held.length);
  held = both;
}

// Writes what is held, on a device all of it, elsewhere its whole blocks.
function writeHeld(all) {
  const size = all || outputIsDevice ? held.length : held.length - (held.length % BLOCK);
  if (size === 0) {
    return;
  }
  const out = held.subarray(0, size);
  held = held.subarray(size);
  writeAll(out);
}

// The one way out after a failure: the output still held back (a failure of that is
// ignored), the one-line report, and the failure's number as the exit status.
function stop(code, where) {
  try {
    writeHeld(true);
  } catch {
    // The report follows all the same.
  }
  const report = `Runtime error ${String(code).padStart(3, '0')} at ${where}.\r\n`;
  try {
    if (!outputClosed) {
      writeSync(1, new TextEncoder().encode(report));
    }
  } catch {
    // Nowhere left to say it.
  }
  process.exit(code);
}

// Writes, or holds, the output of one piece of the run; a failure stops at `where`.
function emit(bytes, where, all = false) {
  try {
    hold(bytes);
    writeHeld(all);
  } catch (error) {
    if (error instanceof WriteFailure) {
      stop(error.failure, where);
    }
    throw error;
  }
}

process.on('SIGINT', () => {
  try {
    writeHeld(true);
  } catch {
    // The key ends the run whatever the output does.
  }
  process.exit(INTERRUPTED);
});

// At a terminal a line ends at LF too: each LF that does not follow a CR becomes one, and a CR
// LF stays one line end.
let lastByte = 0;
function typedLineEnds(bytes) {
  for (let i = 0; i < bytes.length; ++i) {
    if (bytes[i] === LF && (i > 0 ? bytes[i - 1] : lastByte) !== CR) {
      bytes[i] = CR;
    }
  }
  lastByte = bytes[bytes.length - 1];
}

function finish() {
  emit(text.finish(), AFTER_FINISH, true);
  process.exit(0);
}

function take(bytes) {
  if (typed) {
    typedLineEnds(bytes);
  }
  emit(text.push(bytes), AFTER_WRITE);
  if (text.ended) {
    finish();
  }
}

function readFailed(error) {
  stop(failureCode(error, false), text.inLine ? AFTER_READ : AFTER_END_TEST);
}

// Files and directories are read here, as their reads never wait.
function readWhole() {
  const buffer = Buffer.alloc(64 * 1024);
  for (;;) {
    let count;
    try {
      count = readSync(0, buffer, 0, buffer.length, null);
    } catch (error) {
      if (error.code === 'EAGAIN' || error.code === 'EINTR') {
        continue;
      }
      readFailed(error);
    }
    if (count === 0) {
      finish();
    }
    take(buffer.subarray(0, count));
  }
}

function readInput() {
  if (inputClosed) {
    stop(failureCode(EBADF, false), AFTER_END_TEST);
  }
  let input;
  try {
    input = fstatSync(0);
  } catch (error) {
    readFailed(error);
  }
  if (input.isFile() || input.isDirectory() || input.isBlockDevice()) {
    readWhole();
  }
  // Node's own stream of standard input: a pipe or a terminal is read through the event loop,
  // where a read that waits keeps nothing from ending the process (a read waiting in node's
  // pool of threads would hold up the interrupt key's exit until a byte came), and node gives
  // the descriptor back as it found it when the process ends.
  process.stdin.on('data', take);
  process.stdin.on('end', finish);
  process.stdin.on('error', readFailed);
}

emit(BANNER, AFTER_BANNER);
readInput();
