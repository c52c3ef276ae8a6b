"""Normalizer over texts cut at every chunk size, and the package from several threads."""

import threading

import pytest

import tessevar
from conftest import random_text, run_native, without_opening


@pytest.fixture(scope="module")
def long_text(texts):
    # Long lines, every line end and the bytes around them, so that the chunks' edges fall
    # everywhere; the 0x1A cases are in texts, which end at their first one.
    return b"".join(text for text in texts if b"\x1a" not in text)[:30000]


def normalized_in_chunks(text, size):
    normalizer = tessevar.Normalizer()
    pieces = [normalizer.feed(text[at:at + size]) for at in range(0, len(text), size)]
    pieces.append(normalizer.finish())
    return b"".join(pieces)


def test_every_chunk_size_gives_the_programs_output(long_text):
    expected = without_opening(run_native(long_text))
    for size in range(1, 301):
        assert normalized_in_chunks(long_text, size) == expected, f"chunks of {size}"


def test_chunks_of_texts_with_an_end_mark(texts):
    for text in texts:
        expected = without_opening(run_native(text))
        for size in (1, 2, 3, 7, 128):
            assert normalized_in_chunks(text, size) == expected, (size, text)


def test_end_mark_ends_the_text():
    normalizer = tessevar.Normalizer()
    assert normalizer.feed(b"H3Y\r\nD00D") == b"hey\r\n"
    assert not normalizer.ended
    # The 0x1A ends the unfinished line too; nothing after it counts.
    assert normalizer.feed(b" D00D\x1akewl\r\n") == b"dood dood\r\n"
    assert normalizer.ended
    assert normalizer.feed(b"more\r\n") == b""
    assert normalizer.finish() == b""


def test_finish_ends_the_normalizer():
    normalizer = tessevar.Normalizer()
    assert normalizer.feed(b"k3wl") == b""
    assert normalizer.finish() == b"cool\r\n"
    assert normalizer.finish() == b""
    with pytest.raises(ValueError, match="after finish"):
        normalizer.feed(b"x\r")


@pytest.mark.parametrize("wrong", ["text", None, 3])
def test_feed_takes_bytes_only(wrong):
    with pytest.raises(TypeError, match="bytes-like object"):
        tessevar.Normalizer().feed(wrong)


def test_threads_give_what_one_thread_gives():
    import random

    rng = random.Random(424242)
    # Texts well above the size from which the interpreter's lock is released.
    inputs = [random_text(rng, 3000).replace(b"\x1a", b"") for _ in range(8)]
    expected = [without_opening(run_native(text)) for text in inputs]
    results = {}

    def work(index):
        text = inputs[index]
        whole = [tessevar.normalize_text(text) for _ in range(5)]
        normalizer = tessevar.Normalizer()
        pieces = [normalizer.feed(text[at:at + 100003]) for at in range(0, len(text), 100003)]
        results[index] = whole + [b"".join(pieces) + normalizer.finish()]

    threads = [threading.Thread(target=work, args=(index,)) for index in range(len(inputs))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for index, want in enumerate(expected):
        assert results[index] == [want] * 6, index
