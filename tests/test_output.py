"""The diagnostic lines of the sweeps and of print_derivatives on standard output.

They go to file descriptor 1 directly, not through sys.stdout; sys.stdout is flushed before the
first line of a call, so that the lines keep their place among what Python printed; each line
is written as soon as it is known, with the interpreter lock released for the write itself, so
that a Python thread that drains a pipe on descriptor 1 (as a notebook kernel does) can run.
Most cases run in a child process whose descriptor 1 the test sets up.
"""

from __future__ import annotations

import json
import math
import os
import subprocess
import sys
import textwrap

import pytest

import quorvanel as qv
from fuzz_client import SANITIZED

# Blocking writes to a full pipe, signals to a process and fork() are POSIX; Windows runs the
# rest of this file.
POSIX_ONLY = pytest.mark.skipif(sys.platform == "win32", reason="POSIX pipes, signals and fork()")

SO2 = (2.8611, 2.6826, 205.35)
LINE_500 = "vec_ps::t_flash diverge in 500 K\n"  # SO2 is supercritical at 500 K


def run_child(code, *args, timeout=300, stdout=subprocess.PIPE):
    proc = subprocess.run([sys.executable, "-c", textwrap.dedent(code), *args], stdout=stdout,
                          stderr=subprocess.PIPE, text=True, timeout=timeout)
    assert proc.returncode == 0, proc.stderr
    return proc


PIPE_DRAINED_BY_A_THREAD = r"""
    import json, os, sys, threading
    import quorvanel as qv

    report = os.fdopen(os.dup(1), "w")
    read_end, write_end = os.pipe()  # 64 KiB: about 2000 of the lines
    os.dup2(write_end, 1)
    os.close(write_end)
    fluid = qv.PcSaftPure(2.8611, 2.6826, 205.35)
    other = qv.PcSaftPure(2.8611, 2.6826, 205.35)
    chunks, seen = [], {}

    def drain():
        while chunk := os.read(read_end, 65536):
            if not chunks:
                # The sweep is still writing: its fluid is in use, any other fluid is free.
                for name, call in (("T", fluid.T), ("tp_flash", lambda: fluid.tp_flash(300.0, 1e5)),
                                   ("other", lambda: other.tp_flash(300.0, 1e5))):
                    try:
                        call()
                        seen[name] = "ok"
                    except RuntimeError as exc:
                        seen[name] = str(exc)
            chunks.append(chunk)

    reader = threading.Thread(target=drain)
    reader.start()
    result = fluid.vec_ps([500.0] * int(sys.argv[1]))
    os.dup2(os.open(os.devnull, os.O_WRONLY), 1)  # the pipe's last write end: the reader sees its end
    reader.join()
    report.write(json.dumps({"text": b"".join(chunks).decode(), "nan": all(v != v for v in result),
                             "seen": seen}))
"""


@POSIX_ONLY
def test_a_pipe_drained_by_a_python_thread_takes_a_long_sweep():
    # Holding the lock in a blocked write would leave the draining thread waiting for the lock
    # and the writer waiting for the reader: a hang once the pipe is full.
    report = json.loads(run_child(PIPE_DRAINED_BY_A_THREAD, "5000", timeout=120).stdout)
    assert report["text"] == LINE_500 * 5000
    assert report["nan"]
    assert report["seen"] == {"T": "Already mutably borrowed", "tp_flash": "Already borrowed", "other": "ok"}


SIGINT_IN_A_BLOCKED_WRITE = r"""
    import os, signal, subprocess, sys, time
    import quorvanel as qv

    read_end, write_end = os.pipe()  # nobody reads: the sweep's writes block once it is full
    os.dup2(write_end, 1)
    fluid = qv.PcSaftPure(2.8611, 2.6826, 205.35)
    fluid.tp_flash(300.0, 1e5)
    before = fluid.__reduce__()
    helper = subprocess.Popen(
        [sys.executable, "-c", "import os, signal, sys, time\ntime.sleep(0.5)\nsent = time.monotonic()\n"
         "os.kill(int(sys.argv[1]), signal.SIGINT)\nprint(sent)", str(os.getpid())],
        stdout=subprocess.PIPE, text=True)
    try:
        fluid.vec_ps([500.0] * 5000)
        outcome = "finished"
    except KeyboardInterrupt:
        outcome = "KeyboardInterrupt"
    latency = time.monotonic() - float(helper.communicate()[0])
    print(outcome, latency, fluid.__reduce__() == before, file=sys.stderr)
"""


@POSIX_ONLY
def test_ctrl_c_stops_a_call_blocked_writing_to_a_full_pipe():
    outcome, latency, unchanged = run_child(SIGINT_IN_A_BLOCKED_WRITE, timeout=120).stderr.split()
    assert outcome == "KeyboardInterrupt"
    assert float(latency) < 0.2
    assert unchanged == "True"


DAEMON_AT_SHUTDOWN = r"""
    import gc, os, sys, threading, time
    import quorvanel as qv

    read_end, write_end = os.pipe()
    os.dup2(write_end, 1)
    os.close(write_end)
    fluid = qv.PcSaftPure(2.8611, 2.6826, 205.35)
    threading.Thread(target=lambda: fluid.vec_ps([500.0] * 100000), daemon=True).start()
    time.sleep(0.5)  # the pipe is full: the sweep is blocked in a write
    if os.fork() == 0:  # drains the pipe once the interpreter is shutting down
        os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
        time.sleep(0.3)
        while os.read(read_end, 1 << 16):
            pass
        os._exit(0)
    os.close(read_end)


    class SlowToFinalize:
        def __del__(self, sleep=time.sleep):
            sleep(1.0)  # the write returns meanwhile, and the interpreter ends the daemon thread


    gc.disable()
    cycle = SlowToFinalize()
    cycle.self = cycle  # collected only by the interpreter's last collection, while it shuts down
    del cycle
"""


@pytest.mark.skipif(SANITIZED, reason="AddressSanitizer's own stack unpoisoning fails on a thread that "
                    "pthread_exit unwinds through instrumented frames (a CHECK in its sigaltstack interceptor)")
@POSIX_ONLY
def test_a_daemon_thread_writing_a_line_while_python_shuts_down_ends_quietly():
    # Taking the lock back then ends the thread by unwinding its stack through the extension,
    # which must let the unwinding pass.
    proc = subprocess.run([sys.executable, "-c", textwrap.dedent(DAEMON_AT_SHUTDOWN)], stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, timeout=60)
    assert proc.returncode == 0, proc.stderr


ORDER = r"""
    import quorvanel as qv
    fluid = qv.PcSaftPure(2.8611, 2.6826, 205.35)
    print("before")
    fluid.vec_ps([100.0])
    print("between")
    fluid.tp_flash(298.15, 1e5)
    fluid.print_derivatives()
    print("after")
"""


def test_lines_keep_their_place_among_what_python_printed(tmp_path):
    # Redirected to a file, sys.stdout is block-buffered: without the flush the library's lines
    # would come before "before".
    path = tmp_path / "out.txt"
    with open(path, "w") as out:
        run_child(ORDER, stdout=out)
    lines = path.read_text().splitlines()
    assert lines[:3] == ["before", "vec_ps::t_flash diverge in 100 K", "between"]
    assert lines[3].startswith("[t0d0 == t0d0] t0d0 =") and len(lines) == 3 + 25 + 1
    assert lines[-1] == "after"


class CountingStdout:
    def __init__(self, flush=None):
        self.flushes = 0
        self.on_flush = flush

    def write(self, text):
        return len(text)

    def flush(self):
        self.flushes += 1
        if self.on_flush is not None:
            self.on_flush()


@pytest.mark.parametrize(
    "call, lines",
    [
        (lambda f: f.vec_ps([100.0, 298.15, 90.0, 80.0]), 3),
        (lambda f: f.print_derivatives(), 25),
        (lambda f: f.vec_tp_rho([300.0, 310.0], [1e5, 1e5]), 0),
    ],
    ids=["vec_ps", "print_derivatives", "no-lines"],
)
def test_sys_stdout_is_flushed_once_before_the_first_line_of_a_call(monkeypatch, capfd, call, lines):
    stdout = CountingStdout()
    monkeypatch.setattr(sys, "stdout", stdout)
    call(qv.PcSaftPure(*SO2))
    assert stdout.flushes == (1 if lines else 0)
    assert capfd.readouterr().out.count("\n") == lines


@pytest.mark.parametrize("stdout", [None, object()], ids=["None", "no-flush"])
def test_a_sys_stdout_that_cannot_be_flushed_is_left_alone(monkeypatch, capfd, stdout):
    monkeypatch.setattr(sys, "stdout", stdout)
    got = qv.PcSaftPure(*SO2).vec_ps([100.0])
    monkeypatch.undo()
    assert math.isnan(got[0])
    assert capfd.readouterr().out == "vec_ps::t_flash diverge in 100 K\n"


def test_an_exception_from_the_flush_abandons_the_call(monkeypatch, capfd):
    fluid = qv.PcSaftPure(*SO2)
    fluid.tp_flash(300.0, 1e5)
    before = fluid.__reduce__()
    seen = {}

    def flush():
        try:
            fluid.T()  # the fluid is in use by the sweep
        except RuntimeError as exc:
            seen["T"] = str(exc)
        raise ValueError("I/O operation on closed file.")

    monkeypatch.setattr(sys, "stdout", CountingStdout(flush))
    with pytest.raises(ValueError, match="closed file"):
        fluid.vec_ps([298.15, 100.0, 250.0])
    monkeypatch.undo()
    assert seen == {"T": "Already mutably borrowed"}
    assert fluid.__reduce__() == before
    assert capfd.readouterr().out == ""


def _writes_of_this_thread():
    with open("/proc/thread-self/io") as f:
        return int(next(line for line in f if line.startswith("syscw")).split()[1])


@pytest.mark.skipif(not os.path.exists("/proc/thread-self/io"), reason="needs Linux's per-thread I/O counters")
@pytest.mark.parametrize("fluid, lines", [(qv.PcSaftPure(*SO2), 25),
                                          (qv.PcSaftMix2([0.5, 0.5], [1.0, 1.6069], [3.7039, 3.5206],
                                                         [150.03, 191.42], 0.0), 15)],
                         ids=["pure", "mixture"])
def test_print_derivatives_writes_each_line_as_it_is_computed(fluid, lines, capfd):
    fluid.td_unchecked(300.0, 1000.0)
    sys.stdout.flush()
    start = _writes_of_this_thread()
    fluid.print_derivatives()
    assert _writes_of_this_thread() - start == lines
    assert capfd.readouterr().out.count("\n") == lines
