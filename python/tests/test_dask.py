"""tessevar.dask on a LocalCluster of four worker processes and on four threads, against one
run of the native program, on the inputs of tests/process/parallel_test.sh."""

import subprocess
from concurrent.futures import ThreadPoolExecutor

import pytest

from conftest import REPOSITORY, run_native
from tessevar.dask import normalize_file, normalize_files

# The generator of tests/process/parallel_test.sh, taken from the script itself, so that the
# inputs here are the ones that the tool over GNU parallel is tested on.
MAKE_INPUT = f"""
source <(sed -n '/^make_input() {{$/,/^}}$/p' {REPOSITORY}/tests/process/parallel_test.sh)
make_input "$1" "$2"
"""


def make_input(ends, count):
    data = subprocess.run(["bash", "-c", MAKE_INPUT, "make_input", ends, str(count)],
                          stdout=subprocess.PIPE, check=True).stdout
    assert data, "parallel_test.sh has no make_input function"
    return data


@pytest.fixture(scope="module")
def inputs():
    crlf = make_input("crlf", 20000)
    cr = make_input("cr", 20000)
    mixed = make_input("mixed", 20000)
    return {
        "crlf": crlf,
        "cr": cr,
        "mixed": mixed,
        "end-mark": mixed[:400000] + b"\x1a" + crlf,
        "open-end": mixed + b"L4S7 |_1N3",
        "no-line-end": mixed.replace(b"\r", b""),
        "empty": b"",
    }


@pytest.fixture(scope="module")
def client():
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None) as cluster:
        with distributed.Client(cluster) as connected:
            yield connected


@pytest.fixture(scope="module")
def threads():
    with ThreadPoolExecutor(4) as executor:
        yield executor


NAMES = ["crlf", "cr", "mixed", "end-mark", "open-end", "no-line-end", "empty"]


@pytest.mark.parametrize("name", NAMES)
@pytest.mark.parametrize("block_size", [4093, 65536, 1 << 30])
def test_one_file_on_the_cluster_is_one_run(client, inputs, tmp_path, name, block_size):
    source = tmp_path / name
    source.write_bytes(inputs[name])
    written = normalize_file(client, source, tmp_path / "out", block_size=block_size)
    expected = run_native(inputs[name])
    assert (tmp_path / "out").read_bytes() == expected
    assert written == len(expected)
    assert not any(path.name.startswith(".tessevar-parts-") for path in tmp_path.iterdir())


def test_many_files_are_one_input(client, inputs, tmp_path):
    # Cut inside a CR LF, inside a line and at a line end, with an empty file among them.
    data = inputs["mixed"] + inputs["end-mark"]
    cr_lf = data.index(b"\r\n", 5000) + 1
    cuts = [0, cr_lf, cr_lf, data.index(b" ", 300000), data.index(b"\r", 600000) + 1, len(data)]
    sources = []
    for number, (begin, end) in enumerate(zip(cuts, cuts[1:])):
        sources.append(tmp_path / f"part{number}")
        sources[-1].write_bytes(data[begin:end])
    normalize_files(client, sources, tmp_path / "out", block_size=10007)
    assert (tmp_path / "out").read_bytes() == run_native(data)


@pytest.mark.parametrize("name", NAMES)
def test_threads_give_one_run(threads, inputs, tmp_path, name):
    source = tmp_path / name
    source.write_bytes(inputs[name])
    normalize_file(threads, source, tmp_path / "out", block_size=8191)
    assert (tmp_path / "out").read_bytes() == run_native(inputs[name])


def test_blocks_cut_at_every_place(threads, tmp_path):
    # A short input with every kind of line end, cut at every block size up to its length,
    # so that a block begins at every byte that one may begin at.
    data = (b"a\r\nb\rc\r\r\nd\n\re\r\n\r\n|_\r\n\n\r" + b"k" * 300 + b"\rf\x1ag\r\n")
    expected = run_native(data)
    source = tmp_path / "input"
    source.write_bytes(data)
    for block_size in range(1, len(data) + 2):
        normalize_file(threads, source, tmp_path / "out", block_size=block_size)
        assert (tmp_path / "out").read_bytes() == expected, block_size


def test_failure_of_a_block_leaves_no_output(client, tmp_path):
    # A folder in place of a file fails in the worker that reads it, after the destination
    # has been opened.
    (tmp_path / "folder").mkdir()
    (tmp_path / "out").write_bytes(b"an earlier output")
    with pytest.raises(IsADirectoryError):
        normalize_file(client, tmp_path / "folder", tmp_path / "out")
    assert sorted(path.name for path in tmp_path.iterdir()) == ["folder"]
