"""One large input normalised in blocks on many workers, with the output of one run.

The input (one file, or several files read one after another as one input) is cut into blocks
of about ``block_size`` bytes. A Dask cluster's workers, or the threads of a
``concurrent.futures`` executor, each normalise a block into a part file of their own; the
parts are then joined in order behind one banner, so that the result is byte for byte what one
run of the program writes for the whole input.

The block rules, which every block's worker applies alike:

- A block begins right after a CR: a line is never cut in two, and a lone LF, a character of
  its line, never ends a block.
- A block other than the first that begins with an LF leaves it out: it is the end of the CR
  LF that closes the block before.
- The first 0x1A ends the whole input: the block that holds it stops there, and the blocks
  after it are left out.

Every worker opens the input by its path and writes its part to ``parts_dir``: both must be
reachable under the same names from the workers and from the caller, as they are on a
``LocalCluster`` or on a shared file system. Dask itself is needed only for its client, which
the caller creates; this module does not import it.
"""

from __future__ import annotations

import bisect
import os
import shutil
import tempfile
from typing import Any, List, Optional, Sequence, Tuple, Union

from ._tessevar import BANNER, Normalizer

StrPath = Union[str, "os.PathLike[str]"]

#: The block size when none is given: large enough that a block's start-up is small beside
#: its work, small enough that a few workers share a file of a few hundred megabytes.
DEFAULT_BLOCK_SIZE = 32 << 20

# Bytes read and normalised at a time by a worker: the memory of one block's work.
_READ_SIZE = 1 << 20
# Bytes read at a time while looking for the CR after which a block begins.
_SCAN_SIZE = 1 << 16

_STOP_NAME = "stop"


class _Input:
    """The files read one after another as one input of bytes, by offset."""

    def __init__(self, paths: Sequence[str], sizes: Sequence[int]) -> None:
        self._paths = list(paths)
        self._sizes = list(sizes)
        self._starts: List[int] = []
        total = 0
        for size in self._sizes:
            self._starts.append(total)
            total += size
        self.size = total
        self._descriptors: dict = {}

    def __enter__(self) -> "_Input":
        return self

    def __exit__(self, *exception: Any) -> None:
        for descriptor in self._descriptors.values():
            os.close(descriptor)
        self._descriptors.clear()

    def read(self, offset: int, size: int) -> bytes:
        """The input's bytes from ``offset``, ``size`` of them or up to the input's end."""
        pieces = []
        size = min(size, self.size - offset)
        while size > 0:
            # The last file that begins at or before the offset: empty files are passed over.
            index = bisect.bisect_right(self._starts, offset) - 1
            within = offset - self._starts[index]
            wanted = min(size, self._sizes[index] - within)
            descriptor = self._descriptors.get(index)
            if descriptor is None:
                descriptor = os.open(self._paths[index], os.O_RDONLY)
                self._descriptors[index] = descriptor
            piece = os.pread(descriptor, wanted, within)
            if not piece:
                raise RuntimeError(f"{self._paths[index]} became shorter while it was read")
            pieces.append(piece)
            offset += len(piece)
            size -= len(piece)
        return pieces[0] if len(pieces) == 1 else b"".join(pieces)


def block_start(source: _Input, nominal: int) -> int:
    """Where the block that would begin at ``nominal`` begins: right after the first CR at
    or after the byte before it, or at the input's end when no CR follows."""
    if nominal <= 0:
        return 0
    at = nominal - 1
    while at < source.size:
        chunk = source.read(at, _SCAN_SIZE)
        found = chunk.find(b"\r")
        if found >= 0:
            return at + found + 1
        at += len(chunk)
    return source.size


def normalize_block(
    paths: Sequence[str], sizes: Sequence[int], index: int, block_size: int, part: str
) -> bool:
    """Normalises block ``index`` of the input into the file ``part``, without the banner;
    true when the block holds the input's first 0x1A (given that no block before holds one),
    so that the blocks after it are left out."""
    stop = os.path.join(os.path.dirname(part), _STOP_NAME)
    normalizer = Normalizer()
    with _Input(paths, sizes) as source, open(part, "wb") as out:
        begin = block_start(source, index * block_size)
        end = block_start(source, (index + 1) * block_size)
        at = begin
        while at < end and not normalizer.ended:
            # The caller has met a 0x1A in an earlier block: this block is not wanted.
            if os.path.exists(stop):
                return False
            wanted = min(_READ_SIZE, end - at)
            chunk = source.read(at, wanted)
            if at == begin and begin > 0 and chunk[:1] == b"\n":
                chunk = chunk[1:]
            at += wanted
            out.write(normalizer.feed(chunk))
        ended = normalizer.ended
        out.write(normalizer.finish())
    return ended


def _append(part: str, out: int) -> int:
    """Appends the file ``part`` to the open descriptor ``out``; returns its size."""
    with open(part, "rb") as source:
        size = os.fstat(source.fileno()).st_size
        copied = 0
        try:
            # Within the kernel, and on most file systems without reading the data at all.
            while copied < size:
                moved = os.copy_file_range(source.fileno(), out, size - copied)
                if moved == 0:
                    break
                copied += moved
        except (AttributeError, OSError):
            source.seek(copied)
            while True:
                data = source.read(_READ_SIZE)
                if not data:
                    break
                os.write(out, data)
                copied += len(data)
        if copied != size:
            raise RuntimeError(f"{part} could not be copied whole")
        return copied


def normalize_files(
    executor: Any,
    sources: Sequence[StrPath],
    destination: StrPath,
    *,
    block_size: int = DEFAULT_BLOCK_SIZE,
    parts_dir: Optional[StrPath] = None,
) -> int:
    """Normalises the files ``sources``, read one after another as one input, into the file
    ``destination``, which then holds exactly what one run of the program writes for that
    input: the banner, the empty line, then every line. Returns the bytes written.

    ``executor`` is a ``distributed.Client`` or a ``concurrent.futures.Executor``: each of
    its tasks normalises one block into a part file in a temporary folder made inside
    ``parts_dir`` (by default the destination's folder). A task's failure is raised here,
    after the destination has been removed.
    """
    if block_size < 1:
        raise ValueError("block_size must be at least 1")
    paths = [os.fspath(source) for source in sources]
    sizes = [os.stat(path).st_size for path in paths]
    total = sum(sizes)
    count = max(1, -(-total // block_size))
    destination = os.fspath(destination)
    if parts_dir is None:
        parts_dir = os.path.dirname(os.path.abspath(destination))
    parts = tempfile.mkdtemp(prefix=".tessevar-parts-", dir=os.fspath(parts_dir))
    futures: List[Any] = []
    written = 0
    try:
        futures = [
            executor.submit(
                normalize_block, paths, sizes, index, block_size,
                os.path.join(parts, f"{index:08d}"),
            )
            for index in range(count)
        ]
        out = os.open(destination, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o666)
        try:
            written = os.write(out, BANNER)
            for index, future in enumerate(futures):
                ended = future.result()
                part = os.path.join(parts, f"{index:08d}")
                written += _append(part, out)
                os.remove(part)
                if ended:
                    break
        finally:
            os.close(out)
    except BaseException:
        _settle(futures, parts)
        if os.path.exists(destination):
            os.remove(destination)
        raise
    _settle(futures, parts)
    return written


def normalize_file(
    executor: Any,
    source: StrPath,
    destination: StrPath,
    *,
    block_size: int = DEFAULT_BLOCK_SIZE,
    parts_dir: Optional[StrPath] = None,
) -> int:
    """``normalize_files`` of the one file ``source``."""
    return normalize_files(
        executor, [source], destination, block_size=block_size, parts_dir=parts_dir
    )


def _settle(futures: Sequence[Any], parts: str) -> None:
    """Stops the tasks still to run, waits for those running, and removes the parts."""
    open(os.path.join(parts, _STOP_NAME), "wb").close()
    for future in futures:
        future.cancel()
    for future in futures:
        try:
            future.result()
        except BaseException:  # a cancelled or failed task: its failure is not this one's
            pass
    shutil.rmtree(parts, ignore_errors=True)


__all__: Tuple[str, ...] = (
    "DEFAULT_BLOCK_SIZE",
    "block_start",
    "normalize_block",
    "normalize_file",
    "normalize_files",
)
