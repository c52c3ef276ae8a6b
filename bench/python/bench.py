"""The Python package's speed, one measurement a call, for bench/python/run.sh.

    python bench.py lines LINES_FILE    # normalize() per line: MB/s
    python bench.py text LINES_FILE     # normalize_text() over the whole buffer: MB/s
    python bench.py pandas LINES_FILE   # Series.map(normalize) over the lines: MB/s, seconds
    python bench.py files INPUT ROUNDS  # one large file: one process, 4 threads, Dask
    python bench.py make-lines CORPUS COUNT WIDTH > LINES_FILE
    python bench.py make-mixed CORPUS > INPUT

LINES_FILE holds lines of equal width, each ended by CR LF. Throughput counts the bytes of the
input lines without their line ends, as bench/normalize_bench.cpp does. Each measurement runs
once to warm up and is then timed once; the rounds and medians are run.sh's.
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

import tessevar


def line_bytes(data):
    return len(data) - 2 * data.count(b"\r\n")


def timed(function):
    function()
    start = time.perf_counter()
    function()
    return time.perf_counter() - start


def lines_mode(path):
    data = open(path, "rb").read()
    lines = data.split(b"\r\n")[:-1]
    normalize = tessevar.normalize

    def run():
        for line in lines:
            normalize(line)

    print(f"{line_bytes(data) / timed(run) / 1e6:.1f}")


def text_mode(path):
    data = open(path, "rb").read()
    print(f"{line_bytes(data) / timed(lambda: tessevar.normalize_text(data)) / 1e6:.1f}")


def pandas_mode(path):
    import pandas

    data = open(path, "rb").read()
    series = pandas.Series(data.decode("utf-8", "surrogateescape").split("\r\n")[:-1])
    seconds = timed(lambda: series.map(tessevar.normalize))
    lower = timed(lambda: series.str.lower())
    print(f"{line_bytes(data) / seconds / 1e6:.1f} {seconds:.3f} {lower:.3f}")


def one_process(source, destination):
    normalizer = tessevar.Normalizer()
    with open(source, "rb") as inp, open(destination, "wb") as out:
        out.write(tessevar.BANNER)
        while not normalizer.ended:
            chunk = inp.read(1 << 20)
            if not chunk:
                break
            out.write(normalizer.feed(chunk))
        out.write(normalizer.finish())


def files_mode(source, rounds, native):
    from concurrent.futures import ThreadPoolExecutor

    import distributed

    from tessevar.dask import normalize_file

    work = tempfile.mkdtemp(prefix="tessevar-bench-", dir=os.path.dirname(os.path.abspath(source)))
    outputs = {name: os.path.join(work, name) for name in ("native", "one", "threads", "dask")}
    size = os.path.getsize(source)
    # Four blocks a worker, so that the first parts are joined while the last still run.
    block = -(-size // 16)
    with distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client, ThreadPoolExecutor(4) as threads:
        def run_native():
            with open(source, "rb") as inp, open(outputs["native"], "wb") as out:
                subprocess.run([native], stdin=inp, stdout=out, check=True)

        ways = {
            "native": run_native,
            "one": lambda: one_process(source, outputs["one"]),
            "threads": lambda: normalize_file(threads, source, outputs["threads"],
                                              block_size=block),
            "dask": lambda: normalize_file(client, source, outputs["dask"], block_size=block),
        }
        times = {name: [] for name in ways}
        for round_number in range(rounds + 1):
            for name, way in ways.items():
                start = time.perf_counter()
                way()
                if round_number:
                    times[name].append(time.perf_counter() - start)
    expected = open(outputs["native"], "rb").read()
    for name in ("one", "threads", "dask"):
        same = open(outputs[name], "rb").read() == expected
        if not same:
            raise SystemExit(f"{name}: output differs from the native program's")
    for path in outputs.values():
        os.remove(path)
    os.rmdir(work)
    medians = {name: statistics.median(values) for name, values in times.items()}
    print(f"input {size / 1e6:.0f} MB, {rounds} rounds, medians in seconds:")
    for name, value in medians.items():
        print(f"  {name:8} {value:.3f}  (one process / this: {medians['one'] / value:.2f})")
    print(f"  dask against four threads: {medians['threads'] / medians['dask']:.2f}")


def make_lines(corpus, count, width):
    """Lines of `width` bytes cut from the corpus's text, its line ends taken out."""
    text = open(corpus, "rb").read().replace(b"\r\n", b" ")
    needed = count * width
    text = (text * (needed // len(text) + 1))[:needed]
    out = sys.stdout.buffer
    for at in range(0, needed, width):
        out.write(text[at:at + width] + b"\r\n")


def make_mixed(corpus):
    """The corpus with mixed line ends, a line over 255 bytes in fifty, and a 0x1A at 95%."""
    lines = open(corpus, "rb").read().split(b"\r\n")
    ends = [b"\r\n", b"\r", b"\r\n", b"\r\r\n"]
    pieces = []
    for number, line in enumerate(lines):
        if number % 50 == 7:
            line = line * 4
        if number % 11 == 3:
            line = line.replace(b" ", b"\n", 1)
        pieces.append(line + ends[number % 4])
    data = b"".join(pieces)
    mark = len(data) * 95 // 100
    sys.stdout.buffer.write(data[:mark] + b"\x1a" + data[mark:])


if __name__ == "__main__":
    mode, *arguments = sys.argv[1:]
    if mode == "lines":
        lines_mode(*arguments)
    elif mode == "text":
        text_mode(*arguments)
    elif mode == "pandas":
        pandas_mode(*arguments)
    elif mode == "files":
        files_mode(arguments[0], int(arguments[1]), arguments[2])
    elif mode == "make-lines":
        make_lines(arguments[0], int(arguments[1]), int(arguments[2]))
    elif mode == "make-mixed":
        make_mixed(arguments[0])
    else:
        raise SystemExit(__doc__)
