"""Normalises a short text through the C text entry point of the shared library, in chunks
that cut its lines anywhere, and prints the lines with Unix line ends. The library is found as
the system finds it (LD_LIBRARY_PATH, then the system's own folders), or at the path given as
the first argument.

    python3 examples/embed/embed.py [path/to/libtessevar.so.0]
"""

import ctypes
import sys

# The most bytes of a line, in and out: TESSEVAR_MAX_LINE in tessevar/normalize/tessevar.h.
MAX_LINE = 255


def out_max(length):
    """The room one call needs: TESSEVAR_TEXT_OUT_MAX in the same header."""
    return 3 * length + MAX_LINE + 2


library = ctypes.CDLL(sys.argv[1] if len(sys.argv) > 1 else "libtessevar.so.0")
library.tessevar_text_size.restype = ctypes.c_size_t
library.tessevar_text_begin.argtypes = [ctypes.c_void_p]
library.tessevar_normalize_text.argtypes = [
    ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p]
library.tessevar_normalize_text.restype = ctypes.c_size_t
library.tessevar_text_finish.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
library.tessevar_text_finish.restype = ctypes.c_size_t

# The state is the caller's: the library says how large it is.
state = ctypes.create_string_buffer(library.tessevar_text_size())
library.tessevar_text_begin(state)

text = b"H3Y D00D, |-|0W R U?\r\nu r s0 k3wl!!!\r7HRU 7H3 5K00L"
CHUNK = 7
out = ctypes.create_string_buffer(out_max(CHUNK))
result = b""
for at in range(0, len(text), CHUNK):
    piece = text[at:at + CHUNK]
    written = library.tessevar_normalize_text(state, piece, len(piece), out)
    result += out.raw[:written]
written = library.tessevar_text_finish(state, out)
result += out.raw[:written]
sys.stdout.buffer.write(result.replace(b"\r\n", b"\n"))
