"""Tessevar: leetspeak turned into plain lower-case English, line by line.

The normaliser of the Tessevar program as a C extension. Texts follow the program's MS-DOS
line rules: a line ends at CR or CR LF, a lone LF is a character of the line, the first 0x1A
ends the text, and a line holds at most 255 bytes. Read files in binary (``open(path, "rb")``)
or with ``newline=""``: Python's universal newlines turn CR LF into LF, which these rules read
as a character of the line.

- ``normalize(line)``: one line, str or bytes-like, the same kind back.
- ``normalize_text(text)``: a whole text, every line followed by CR LF, without the banner.
- ``Normalizer``: a text in chunks of any size, ``feed(chunk)`` then ``finish()``.
- ``python -m tessevar``: the program itself, on standard input and output.
- ``tessevar.dask``: one large input normalised on a Dask cluster or in threads.
"""

from ._tessevar import BANNER, MAX_LINE, Normalizer, __version__, normalize, normalize_text

__all__ = ["BANNER", "MAX_LINE", "Normalizer", "__version__", "normalize", "normalize_text"]
