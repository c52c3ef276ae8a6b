"""What the package's tests share: the native program they are held against, and inputs
biased towards what breaks the normaliser and the line rules."""

import os
import random
import subprocess
from pathlib import Path

import pytest

import tessevar

REPOSITORY = Path(__file__).resolve().parents[2]
# The program that the package must agree with, byte for byte.
NATIVE = os.environ.get("TESSEVAR_NATIVE", str(REPOSITORY / "build" / "release" / "tessevar"))


def pytest_configure(config):
    # The tests are of the installed wheel, never of the sources beside them.
    installed = Path(tessevar.__file__).resolve()
    if REPOSITORY / "python" / "src" in installed.parents:
        raise pytest.UsageError(f"tessevar is imported from the sources ({installed}), not a wheel")
    if not os.access(NATIVE, os.X_OK):
        raise pytest.UsageError(f"no native program at {NATIVE}: build the release preset first")


def run_native(data, **options):
    """The native program's output for `data` on a pipe."""
    return subprocess.run([NATIVE], input=data, stdout=subprocess.PIPE, check=True, **options).stdout


def without_opening(output):
    assert output.startswith(tessevar.BANNER)
    return output[len(tessevar.BANNER):]


# Pieces that the stages treat apart: glyphs drawn with bars and slashes and their broken
# forms, look-alike digits, the phrase table's spellings, runs that are thinned, and bytes
# outside the kept set.
PIECES = [
    b"|\\/|", b"|\\|", b"|-|", b"|_", b"|/\\|", b"\\/", b"|", b"|\\", b"|-", b"|/", b"4", b"@",
    b"0", b"7", b"1", b"3", b"2", b"5", b"6", b"9", b"8", b"kewl", b"k3wl", b"skool", b"5K00L",
    b"thru", b"7HRU", b"u ", b" u ", b" u,", b"ur", b" ur", b"da", b" da ", b"iz", b"iziz", b"rz",
    b"koz", b"cuz", b"phun", b"fon", b"ko", b"ka", b"kr", b"dzt", b"kewlkewl", b"!!!", b"...",
    b"   ", b"`", b"sooooo", b"cooool", b"\t", b"\n", b"\x80", b"\xff", b"'", b'"', b"(", b")",
    b",", b"-", b"H3Y", b"D00D", b"|-|0W", b"R", b"U",
]
LENGTHS = [0, 1, 2, 5, 40, 93, 254, 255, 256, 300, 600]


def random_line(rng):
    """A line without a line end or 0x1A: pieces and bytes of every other value."""
    wanted = rng.choice(LENGTHS) if rng.random() < 0.5 else rng.randrange(0, 120)
    line = bytearray()
    while len(line) < wanted:
        if rng.random() < 0.75:
            line += rng.choice(PIECES)
        else:
            byte = rng.randrange(256)
            if byte not in (0x0D, 0x1A):
                line.append(byte)
    return bytes(line[:wanted])


LINE_ENDS = [b"\r\n", b"\r", b"\r\r\n", b"\r\n\r\n", b"\r\n\n"]


def random_text(rng, lines):
    """Lines ended at random by every kind of line end, sometimes with a last line that has
    none, and sometimes with a 0x1A at the start, in the middle or at the end."""
    pieces = [random_line(rng) + rng.choice(LINE_ENDS) for _ in range(lines)]
    if rng.random() < 0.3:
        pieces.append(random_line(rng))
    if rng.random() < 0.3:
        pieces.insert(rng.randrange(len(pieces) + 1), b"\x1a" + random_line(rng))
    return b"".join(pieces)


@pytest.fixture(scope="session")
def lines():
    rng = random.Random(20261225)
    return [random_line(rng) for _ in range(20000)]


@pytest.fixture(scope="session")
def texts():
    """Whole texts: a few fixed edge cases, then seeded random ones."""
    fixed = [
        b"",
        b"\x1a",
        b"\x1aH3Y\r\n",
        b"H3Y\x1a D00D\r\n",
        b"H3Y D00D\r\n\x1a",
        b"no line end",
        b"\r",
        b"\n",
        b"\r\n",
        b"\r\r\n",
        b"\n\r\n",
        b"a\nb\rc\r\nd",
        bytes(range(256)) + b"\r\n",
        b"x" * 254 + b"\r" + b"y" * 255 + b"\r" + b"z" * 256 + b"\r" + b"u " * 300 + b"\r\n",
    ]
    rng = random.Random(1998)
    return fixed + [random_text(rng, rng.randrange(1, 60)) for _ in range(300)]
