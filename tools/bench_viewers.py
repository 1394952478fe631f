#!/usr/bin/env python3
"""Times text viewers in a pseudo-terminal of 80x25: the time until the first page shows the
text's first words, then the time from the end key until the last words show. Usage:
bench_viewers.py FILE NAME=COMMAND... where COMMAND holds {} for the file."""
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
    t_end = None
    if first:
        time.sleep(0.3)
        while select.select([fd], [], [], 0.05)[0]:
            os.read(fd, 65536)
        sent = time.monotonic()
        os.write(fd, END_KEYS.get(name, b"G"))
        if wait_for(fd, b"FIN-DU-TEXTE", sent + 20):
            t_end = time.monotonic() - sent
    os.write(fd, QUIT_KEYS.get(name, b"q"))
    time.sleep(0.2)
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)
    os.close(fd)
    return (t_first if first else None), t_end


def main():
    path = sys.argv[1]
    for viewer in sys.argv[2:]:
        name, command = viewer.split("=", 1)
        first, end = measure(name, command, path)
        fmt = lambda t: "-" if t is None else "%.1f ms" % (t * 1000)
        print("  %-10s first page %-10s end %s" % (name, fmt(first), fmt(end)))


if __name__ == "__main__":
    main()
