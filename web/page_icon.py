#!/usr/bin/env python3
"""The page's icon: "Fe" in the adapter's own 8x16 font, yellow on the PC's blue, each pixel
of the glyphs a square block, written as a PNG of SIZE x SIZE pixels.

    page_icon.py FONT_INC SIZE OUTPUT.png
"""
import re
import struct
import sys
import zlib

BLUE = bytes((0x00, 0x00, 0xAA))
YELLOW = bytes((0xFF, 0xFF, 0x55))


def glyphs(font_inc):
    """The font's 4096 bytes, from the C initialiser (comments dropped)."""
    with open(font_inc, encoding='utf-8') as source:
        text = re.sub(r'/\*.*?\*/|//[^\n]*', '', source.read(), flags=re.S)
    values = [int(value, 16) for value in re.findall(r'0x([0-9A-Fa-f]{2})', text)]
    if len(values) != 4096:
        sys.exit(f'{font_inc}: {len(values)} bytes, not 4096')
    return values


def picture(font, size):
    """Rows of RGB pixels: the two glyphs (16x16 font pixels) centred, each font pixel a block
    of size // 24 pixels, so that a margin of a quarter of a glyph's width stays around them."""
    block = size // 24
    offset = (size - 16 * block) // 2
    rows = []
    for y in range(size):
        line = bytearray()
        for x in range(size):
            gx, gy = (x - offset) // block, (y - offset) // block
            on = False
            if 0 <= gx < 16 and 0 <= gy < 16 and x >= offset and y >= offset:
                code = ord('F') if gx < 8 else ord('e')
                on = bool(font[code * 16 + gy] & (0x80 >> (gx % 8)))
            line += YELLOW if on else BLUE
        rows.append(bytes(line))
    return rows


def png(rows, size):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    raw = b''.join(b'\x00' + row for row in rows)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main():
    if len(sys.argv) != 4:
        sys.exit('usage: page_icon.py FONT_INC SIZE OUTPUT.png')
    size = int(sys.argv[2])
    with open(sys.argv[3], 'wb') as out:
        out.write(png(picture(glyphs(sys.argv[1]), size), size))


if __name__ == '__main__':
    main()
