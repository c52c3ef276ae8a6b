"""python -m tessevar against the native program: the same bytes and the same exit status."""

import os
import signal
import subprocess
import sys
import time

import pytest

from conftest import NATIVE, REPOSITORY

PYTHON_CLI = [sys.executable, "-m", "tessevar"]


def run(command, stdin, stdout, args=()):
    """Runs `command` with the given standard streams; its exit status."""
    return subprocess.run(command + list(args), stdin=stdin, stdout=stdout).returncode


def both(tmp_path, setup):
    """The outputs and statuses of both programs under `setup(command, output_path)`."""
    results = []
    for name, command in (("native", [NATIVE]), ("python", PYTHON_CLI)):
        output = tmp_path / f"{name}.out"
        status = setup(command, output)
        results.append((output.read_bytes() if output.exists() else None, status))
    return results


def piped(data, args=()):
    def setup(command, output):
        with open(output, "wb") as out:
            return subprocess.run(command + list(args), input=data, stdout=out).returncode
    return setup


def test_sample_gives_its_expected_output(tmp_path):
    sample = REPOSITORY / "examples" / "sample.txt"
    with open(sample, "rb") as source:
        completed = subprocess.run(PYTHON_CLI, stdin=source, stdout=subprocess.PIPE)
    assert completed.returncode == 0
    assert completed.stdout == (REPOSITORY / "examples" / "sample.expected").read_bytes()


def test_texts_on_pipes_and_files(tmp_path, texts):
    for text in texts[:40]:
        native, python = both(tmp_path, piped(text))
        assert python == native, text
    # A file on standard input, read from where its offset stands, and one as output.
    source = tmp_path / "input"
    source.write_bytes(b"".join(texts[14:60]))

    def from_offset(command, output):
        with open(source, "rb") as stdin, open(output, "wb") as stdout:
            stdin.seek(1001)
            return run(command, stdin, stdout)

    native, python = both(tmp_path, from_offset)
    assert python == native and native[1] == 0


def test_operands_are_ignored(tmp_path):
    native, python = both(tmp_path, piped(b"H3Y\r\n", args=["-h", "--version", "nothing"]))
    assert python == native


@pytest.mark.parametrize("case", ["full device", "closed output", "closed input",
                                  "reader leaves early", "size limit"])
def test_failures_give_the_programs_report_and_status(tmp_path, case):
    data = b"".join(b"H3Y D00D |-|0W R U? %d\r\n" % n for n in range(20000))

    def setup(command, output):
        if case == "full device":
            with open("/dev/full", "wb") as stdout:
                return run(command, subprocess.DEVNULL, stdout)
        if case == "closed output":
            return subprocess.run(command, input=data, stdout=subprocess.DEVNULL,
                                  preexec_fn=lambda: os.close(1)).returncode
        if case == "closed input":
            with open(output, "wb") as stdout:
                return subprocess.run(command, stdout=stdout,
                                      preexec_fn=lambda: os.close(0)).returncode
        if case == "reader leaves early":
            source = tmp_path / "input"
            source.write_bytes(data)
            with open(source, "rb") as stdin:
                process = subprocess.Popen(command, stdin=stdin, stdout=subprocess.PIPE)
                process.stdout.read(10)
                process.stdout.close()
                return process.wait(timeout=60)
        if case == "size limit":
            import resource

            def limit():
                resource.setrlimit(resource.RLIMIT_FSIZE, (1000, 1000))
                signal.signal(signal.SIGXFSZ, signal.SIG_DFL)

            with open(output, "wb") as stdout:
                return subprocess.run(command, input=data, stdout=stdout,
                                      preexec_fn=limit).returncode
        raise AssertionError(case)

    native, python = both(tmp_path, setup)
    assert native[1] != 0
    assert python == native


def waits_in_a_read(pid):
    """True when the process sleeps in a read of its standard input."""
    with open(f"/proc/{pid}/syscall") as call:
        fields = call.read().split()
    return len(fields) > 1 and fields[0] == "0" and fields[1] == "0x0"


def test_interrupt_key_while_reading_gives_255(tmp_path):
    def interruptible():
        # A shell starts a command in the background with the key ignored, and a program keeps
        # what it inherits: the test must not depend on how it was started.
        signal.signal(signal.SIGINT, signal.SIG_DFL)

    def setup(command, output):
        with open(output, "wb") as stdout:
            process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=stdout,
                                       preexec_fn=interruptible)
            process.stdin.write(b"H3Y D00D\r\nk3wl")
            process.stdin.flush()
            deadline = time.monotonic() + 10
            while not waits_in_a_read(process.pid) and time.monotonic() < deadline:
                time.sleep(0.01)
            process.send_signal(signal.SIGINT)
            status = process.wait(timeout=10)
            process.stdin.close()
            return status

    native, python = both(tmp_path, setup)
    assert native[1] == 255
    assert python == native
