#!/usr/bin/env python3
"""Writes the benchmark texts into a directory: French-like prose (1 MB and 20,000,000 bytes,
paragraphs of 1 to 7 lines of 40 to 110 bytes, a few up to 230, between empty lines: the
20,000,000 bytes make about 426,000 display lines, a screen image above 65,535 KB), the same
prose written in UTF-8 (about 20,900,000 bytes, which Feuilloir shows as the 20,000,000 bytes
of code page 850), 20-byte lines, and one line of 20,000,000 bytes. Each text starts with
DEBUT-DU-TEXTE and ends with FIN-DU-TEXTE so that a viewer's screens can be recognised."""
import os
import random
import sys

WORDS = ("le la les un une des du de et en dans pour sur avec sans par que qui ne pas plus "
         "maison jardin rivi\x8are for\x88t chemin lumi\x8are matin soir ville campagne "
         "\x82t\x82 hiver printemps automne \x85 c\x93t\x82 d\x82j\x85 tr\x8as").split()


def prose(size, seed):
    rng = random.Random(seed)
    out = bytearray(b"DEBUT-DU-TEXTE\r\n")
    while len(out) < size - 40:
        for _ in range(rng.randint(1, 7)):
            target = rng.randint(111, 230) if rng.random() < 0.03 else rng.randint(40, 110)
            line = bytearray()
            while len(line) < target:
                line += rng.choice(WORDS).encode("latin-1") + b" "
            out += line.rstrip() + b"\r\n"
        out += b"\r\n"
    out = out[: size - 16]
    return bytes(out + b"\r\nFIN-DU-TEXTE\r\n")[:size]


def short_lines(size):
    line = b"courte ligne 20 oct\r\n"[:18] + b"\r\n"
    body = b"DEBUT-DU-TEXTE....\r\n" + line * ((size - 40) // 20)
    return body + b"FIN-DU-TEXTE" + b"." * (size - len(body) - 12)


def one_line(size):
    rng = random.Random(3)
    words = bytearray(b"DEBUT-DU-TEXTE ")
    while len(words) < size - 13:
        words += rng.choice(WORDS).encode("latin-1") + b" "
    return bytes(words[: size - 13] + b" FIN-DU-TEXTE")


def main():
    directory = sys.argv[1]
    os.makedirs(directory, exist_ok=True)
    texts = {
        "prose-1mb.txt": prose(1_000_000, 1),
        "prose-20mb.txt": prose(20_000_000, 2),
        "prose-20mb-utf8.txt": prose(20_000_000, 2).decode("cp850").encode("utf-8"),
        "lines20-1mb.txt": short_lines(1_000_000),
        "lines20-20mb.txt": short_lines(20_000_000),
        "oneline-20mb.txt": one_line(20_000_000),
    }
    for name, data in texts.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
