"""Normalises a few lines through the C entry point of the shared library and prints them, one
a line. The library is found as the system finds it (LD_LIBRARY_PATH, then the system's own
folders), or at the path given as the first argument.

    python3 examples/embed/embed.py [path/to/libtessevar.so.0]
"""

import ctypes
import sys

# The most bytes of a line, in and out: TESSEVAR_MAX_LINE in tessevar/normalize/tessevar.h.
MAX_LINE = 255

library = ctypes.CDLL(sys.argv[1] if len(sys.argv) > 1 else "libtessevar.so.0")
normalize_line = library.tessevar_normalize_line
normalize_line.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p]
normalize_line.restype = ctypes.c_size_t

out = ctypes.create_string_buffer(MAX_LINE)
for text in (b"H3Y D00D, |-|0W R U?", b"u r s0 k3wl!!!", b"7HRU 7H3 5K00L"):
    length = normalize_line(text, len(text), out)
    sys.stdout.buffer.write(out.raw[:length] + b"\n")
