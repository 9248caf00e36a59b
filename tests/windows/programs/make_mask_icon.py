#!/usr/bin/env python3
"""Writes an icon group 32512 whose one image is a 32x32 32-bit bitmap with
every alpha byte 0, so that only its mask says what is transparent.

Usage: make_mask_icon.py OUT.rc OUT.bin

The picture: a 16x16 square at (8, 8) whose red rises with x and green with
y, blue 0x40, opaque by the mask; everything else transparent by the mask.
"""
import struct
import sys

SIZE = 32


def pixel(x, y):
    """Blue, green, red of the picture, before the mask."""
    if 8 <= x < 24 and 8 <= y < 24:
        return 0x40, (y - 8) * 16, (x - 8) * 16 + 15
    return 0, 0, 0


def main():
    rc_path, bin_path = sys.argv[1:]
    # BITMAPINFOHEADER: the height counts the colour and the mask rows.
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b""
    mask = b""
    for y in reversed(range(SIZE)):  # bitmaps run bottom-up
        for x in range(SIZE):
            b, g, r = pixel(x, y)
            colour += bytes([b, g, r, 0])
        bits = 0
        for x in range(SIZE):
            if not (8 <= x < 24 and 8 <= y < 24):
                bits |= 1 << (31 - x)  # 1: transparent
        mask += struct.pack(">I", bits)
    image = header + colour + mask
    with open(bin_path, "wb") as f:
        f.write(image)
    with open(rc_path, "w") as f:
        f.write("LANGUAGE 9, 1\n")
        f.write(f'1 3 "{bin_path}"\n')
        f.write("32512 14\nBEGIN\n  0, 1, 1,\n")
        f.write(f"  {SIZE | SIZE << 8}, 0, 1, 32, {len(image) & 0xFFFF}, {len(image) >> 16}, 1\nEND\n")


if __name__ == "__main__":
    main()
