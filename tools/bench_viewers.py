#!/usr/bin/env python3
"""Times text viewers in a pseudo-terminal of 80x25: the time until the first page shows the
text's first words, the time from the end key until the last words show, and the time from a
key that scrolls one line back until the viewer's redraw is all written; then the viewer's peak
memory. Usage: bench_viewers.py FILE NAME=COMMAND... where COMMAND holds {} for the file."""
import os
import pty
import select
import shlex
import signal
import struct
import sys
import time
import fcntl
import termios

END_KEYS = {"feuilloir": b"\x1b[F", "less": b"G", "vim": b"G", "nano": b"\x1b/"}
# One line back at the end of the text: the view scrolls (vim's Ctrl+Y; nano moves its cursor).
STEP_KEYS = {"feuilloir": b"\x1b[A", "less": b"k", "vim": b"\x19", "nano": b"\x1b[A"}
QUIET = 0.15  # a redraw is written once the viewer has been silent this long
QUIT_KEYS = {"feuilloir": b"\x1b", "less": b"q", "vim": b":q!\r", "nano": b"\x18"}


def wait_for(fd, marker, deadline):
    seen = b""
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return False
        if not chunk:
            return False
        seen = (seen + chunk)[-4096:]
        if marker in seen:
            return True
    return False


def last_output(fd, deadline):
    """The time of the last output before QUIET seconds of silence, or None without output."""
    last = None
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], QUIET)
        if not ready:
            break
        try:
            if not os.read(fd, 65536):
                break
        except OSError:
            break
        last = time.monotonic()
    return last


def peak_memory_mb(pid):
    """The viewer's peak resident memory so far (its own, not the forking Python's)."""
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return None


def drain(fd):
    time.sleep(0.3)
    while select.select([fd], [], [], 0.05)[0]:
        os.read(fd, 65536)


def measure(name, command, path):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        # Short names, so that no viewer's opening message wraps into a "press Enter" prompt.
        os.chdir(os.path.dirname(os.path.abspath(path)))
        argv = [a.replace("{}", os.path.basename(path)) for a in shlex.split(command)]
        os.execvp(argv[0], argv)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    start = time.monotonic()
    first = wait_for(fd, b"DEBUT-DU-TEXTE", start + 20)
    t_first = time.monotonic() - start
    t_end = t_step = None
    if first:
        drain(fd)
        sent = time.monotonic()
        os.write(fd, END_KEYS.get(name, b"G"))
        if wait_for(fd, b"FIN-DU-TEXTE", sent + 20):
            t_end = time.monotonic() - sent
            drain(fd)
            sent = time.monotonic()
            os.write(fd, STEP_KEYS.get(name, b"k"))
            last = last_output(fd, sent + 5)
            if last is not None:
                t_step = last - sent
    peak_mb = peak_memory_mb(pid)
    os.write(fd, QUIT_KEYS.get(name, b"q"))
    time.sleep(0.2)
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)
    os.close(fd)
    return (t_first if first else None), t_end, t_step, peak_mb


def main():
    path = sys.argv[1]
    for viewer in sys.argv[2:]:
        name, command = viewer.split("=", 1)
        first, end, step, peak_mb = measure(name, command, path)
        fmt = lambda t: "-" if t is None else "%.1f ms" % (t * 1000)
        memory = "-" if peak_mb is None else "%.1f MB" % peak_mb
        print("  %-10s first page %-10s end %-9s step %-9s peak memory %s"
              % (name, fmt(first), fmt(end), fmt(step), memory))


if __name__ == "__main__":
    main()
