#!/usr/bin/env python3
"""Times text viewers in a pseudo-terminal of 80x25: the time until the first page shows the
text's first words (and, for less, its prompt below them), the time from the end key until the last words show, and the time from a
key that scrolls one line back until the viewer's redraw is all written; then the viewer's peak
memory (the first page alone for a NAME without keys of its own here, such as the floor). The
viewers run in interleaved rounds (A, B, C, then B, C, A ...: each round starts one
further along), each figure is the median and the range over the rounds, and the first
viewer's first page is set against each other's (the ratio of the medians).
Usage: bench_viewers.py [--rounds N] [--rest SECONDS] [--cores LIST] [--idle SECONDS] FILE
NAME=COMMAND... where COMMAND holds {} for the file; --rest waits that long before each run
(the machine at rest), --cores runs every viewer under taskset -c LIST, --idle counts each
viewer's wake-ups (voluntary context switches) while it shows its first page untouched."""
import os
import pty
import select
import shlex
import signal
import struct
import statistics
import sys
import time
import fcntl
import termios

END_KEYS = {"feuilloir": b"\x1b[F", "less": b"G", "vim": b"G", "nano": b"\x1b/"}
# One line back at the end of the text: the view scrolls (vim's Ctrl+Y; nano moves its cursor).
STEP_KEYS = {"feuilloir": b"\x1b[A", "less": b"k", "vim": b"\x19", "nano": b"\x1b[A"}
QUIET = 0.15  # a redraw is written once the viewer has been silent this long
# What ends a viewer's full first page, after its first words: less writes its prompt (the
# file's name on the first page) after the text. The other viewers write their page at once.
PROMPTS = {"less": lambda path: os.path.basename(path).encode()}
QUIT_KEYS = {"feuilloir": b"\x1b", "less": b"q", "vim": b":q!\r", "nano": b"\x18"}


def answer(fd, chunk):
    """Answers a cursor position request as a terminal does (the cursor at the top left), so that
    a viewer that asks one never waits for the report."""
    if b"\x1b[6n" in chunk:
        os.write(fd, b"\x1b[1;1R")
    return chunk


def wait_for(fd, marker, deadline, then=None):
    """Reads until `marker` has come, and `then` after it when given; False at the deadline or at
    the end of the output."""
    seen = b""
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if not ready:
            continue
        try:
            chunk = answer(fd, os.read(fd, 65536))
        except OSError:
            return False
        if not chunk:
            return False
        seen = seen + chunk
        at = seen.find(marker)
        if at >= 0:
            if then is None:
                return True
            seen, marker, then = seen[at + len(marker):], then, None
            if marker in seen:
                return True
        seen = seen[-4096:]
    return False


def last_output(fd, deadline):
    """The time of the last output before QUIET seconds of silence, or None without output."""
    last = None
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], QUIET)
        if not ready:
            break
        try:
            if not answer(fd, os.read(fd, 65536)):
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
        answer(fd, os.read(fd, 65536))


def switches(pid):
    """The viewer's voluntary context switches so far: each is a wake-up from a wait."""
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("voluntary_ctxt_switches:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def measure(name, command, path, idle=0.0):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        # Short names, so that no viewer's opening message wraps into a "press Enter" prompt.
        os.chdir(os.path.dirname(os.path.abspath(path)))
        argv = [a.replace("{}", os.path.basename(path)) for a in shlex.split(command)]
        os.execvp(argv[0], argv)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    start = time.monotonic()
    prompt = PROMPTS.get(name)
    first = wait_for(fd, b"DEBUT-DU-TEXTE", start + 20, prompt(path) if prompt else None)
    t_first = time.monotonic() - start
    t_end = t_step = None
    if first and name in END_KEYS:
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
    wakes = None
    if first and idle:
        drain(fd)
        before = switches(pid)
        time.sleep(idle)
        after = switches(pid)
        if before is not None and after is not None:
            wakes = after - before
    os.write(fd, QUIT_KEYS.get(name, b"q"))
    time.sleep(0.2)
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)
    os.close(fd)
    return (t_first if first else None), t_end, t_step, peak_mb, wakes


def figure(values, scale=1000.0, unit="ms"):
    """The median and range of the values that were measured, e.g. "73 ms (70-100)"."""
    values = [v for v in values if v is not None]
    if not values:
        return "-"
    digits = 1 if max(values) * scale < 10 else 0
    f = lambda v: "%.*f" % (digits, v * scale)
    median = statistics.median(values)
    return "%s %s (%s-%s)" % (f(median), unit, f(min(values)), f(max(values)))


def main():
    args = sys.argv[1:]
    rounds, rest, cores, idle = 1, 0.0, None, 0.0
    while args and args[0].startswith("--"):
        option, value = args[0], args[1]
        args = args[2:]
        if option == "--rounds":
            rounds = int(value)
        elif option == "--rest":
            rest = float(value)
        elif option == "--cores":
            cores = value
        elif option == "--idle":
            idle = float(value)
    path, viewers = args[0], [v.split("=", 1) for v in args[1:]]
    results = {name: [] for name, _ in viewers}
    for r in range(rounds):
        order = viewers[r % len(viewers):] + viewers[:r % len(viewers)]
        for name, command in order:
            if rest:
                time.sleep(rest)
            if cores:
                command = "taskset -c %s %s" % (cores, command)
            results[name].append(measure(name, command, path, idle))
    first_name = viewers[0][0]
    first_median = statistics.median([m[0] for m in results[first_name] if m[0] is not None] or [0])
    for name, _ in viewers:
        runs = results[name]
        firsts = [m[0] for m in runs]
        known = [f for f in firsts if f is not None]
        ratio = ""
        if name != first_name and known and first_median:
            ratio = "  %.2fx %s's" % (statistics.median(known) / first_median, first_name)
        wakes = ""
        if idle:
            wakes = "  wake-ups in %g s at rest %s" % (idle, figure([m[4] for m in runs], 1.0, ""))
        print("  %-10s first page %-18s end %-18s step %-18s peak memory %s%s%s"
              % (name, figure(firsts), figure([m[1] for m in runs]), figure([m[2] for m in runs]),
                 figure([m[3] for m in runs], 1.0, "MB"), ratio, wakes))
    # The first viewer's first page against each other's, round by round (the runs of one
    # round are next to each other): the ratio of the medians and the range of the rounds'.
    ratios = []
    for name, _ in viewers[1:]:
        pairs = [(a[0], b[0]) for a, b in zip(results[first_name], results[name]) if a[0] and b[0]]
        if not pairs:
            continue
        by_round = [a / b for a, b in pairs]
        medians = statistics.median([a for a, _ in pairs]) / statistics.median([b for _, b in pairs])
        if name.startswith("floor"):
            ratios.append("%s / %s %.2f (%.2f-%.2f)" % (first_name, name, medians, min(by_round), max(by_round)))
        else:
            inverse = [1 / r for r in by_round]
            ratios.append("%s / %s %.2f (%.2f-%.2f)" % (name, first_name, 1 / medians, min(inverse), max(inverse)))
    if ratios and not idle:
        print("  first pages: " + ", ".join(ratios))


if __name__ == "__main__":
    main()
