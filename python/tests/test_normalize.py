"""normalize() and normalize_text() against the native program, and the types they take."""

import array

import pytest

import tessevar
from conftest import run_native, without_opening


def test_lines_agree_with_the_program(lines):
    # CR LF ends each line unambiguously: the lines hold no CR, and an LF after CR LF is a
    # character of the next line.
    output = without_opening(run_native(b"".join(line + b"\r\n" for line in lines)))
    expected = output.split(b"\r\n")[:-1]
    assert len(expected) == len(lines)
    for line, want in zip(lines, expected):
        assert tessevar.normalize(line) == want, line


def test_str_lines_are_their_utf8_bytes(lines):
    for line in lines:
        text = line.decode("utf-8", "surrogateescape")
        result = tessevar.normalize(text)
        assert isinstance(result, str)
        assert result.encode("utf-8", "surrogateescape") == tessevar.normalize(line), line


def test_limit_counts_bytes_of_a_str():
    # 200 two-byte characters are 400 bytes: the line holds the first 255 of them, and the
    # half character at the cut becomes a full stop like any byte from 0x80 up.
    assert tessevar.normalize("é" * 200 + "abc") == "." * 1
    assert tessevar.normalize("a" * 254 + "é") == "a" * 2 + "."
    assert tessevar.normalize(b"k" * 250 + b"xyz") == tessevar.normalize(b"k" * 250 + b"xyzzzz")


@pytest.mark.parametrize("kind", [bytearray, memoryview, lambda b: array.array("B", b)])
def test_bytes_like_gives_bytes(kind):
    result = tessevar.normalize(kind(b"H3Y D00D"))
    assert type(result) is bytes and result == b"hey dood"
    assert tessevar.normalize_text(kind(b"H3Y D00D\r\n")) == b"hey dood\r\n"


@pytest.mark.parametrize("function", [tessevar.normalize, tessevar.normalize_text])
@pytest.mark.parametrize("wrong", [None, 5, 1.5, [b"a"], object()])
def test_neither_str_nor_bytes_is_a_type_error(function, wrong):
    with pytest.raises(TypeError, match="str or a bytes-like object"):
        function(wrong)


def test_texts_agree_with_the_program(texts):
    for text in texts:
        assert tessevar.normalize_text(text) == without_opening(run_native(text)), text


def test_str_text_is_its_utf8_bytes(texts):
    for text in texts:
        as_str = text.decode("utf-8", "surrogateescape")
        result = tessevar.normalize_text(as_str)
        assert isinstance(result, str)
        assert result.encode("utf-8", "surrogateescape") == tessevar.normalize_text(text)


def test_version_is_the_projects():
    from conftest import REPOSITORY
    import re

    declared = re.search(r"project\(\s*Tessevar\s+VERSION\s+([0-9.]+)",
                         (REPOSITORY / "CMakeLists.txt").read_text()).group(1)
    assert tessevar.__version__ == declared
    assert tessevar.BANNER == run_native(b"")
