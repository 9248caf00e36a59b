#!/usr/bin/env python3
"""Writes the image decoding corpus: small images of every accepted format
whose pixels are known here, and odd ones (truncated, corrupt, empty, of
absurd sizes) that every platform's decoder must refuse with an error value.

    make_corpus.py DIR

DIR gets one file per case and cases.json: for each file the expected width,
height and RGBA pixels (hex), or the expected error code, or "decodes": true
for an image whose pixels depend on the decoder (JPEG). The encoders are
written here, so that no expected pixel comes from a decoder. The JPEG is the
one file taken from ImageMagick; it is kept in DIR and reused."""

import json
import pathlib
import struct
import subprocess
import sys
import zlib

# 3 x 2 pixels, alpha included, rows top to bottom.
PIXELS = [
    (255, 0, 0, 255), (0, 255, 0, 128), (0, 0, 255, 0),
    (10, 20, 30, 40), (255, 255, 255, 255), (0, 0, 0, 255),
]
W, H = 3, 2


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, rows, colour=6, extra=b""):
    """rows: raw scanlines without filter bytes."""
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour, 0, 0, 0))
            + extra + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def rgba_rows(pixels=PIXELS, width=W, height=H):
    return [bytes(v for p in pixels[y * width:(y + 1) * width] for v in p) for y in range(height)]


def png_header_only(width, height):
    """A PNG whose header claims a size and whose pixels are a single row."""
    return png(width, height, [b"\0" * 4])


def bmp24(pixels=PIXELS, width=W, height=H):
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in reversed(range(height)):  # bottom-up
        row = b"".join(bytes((p[2], p[1], p[0])) for p in pixels[y * width:(y + 1) * width])
        rows.append(row + b"\0" * (stride - len(row)))
    data = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    offset = 14 + len(header)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + header + data


def bmp_header(width, height, bits=24):
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, 0, 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(header) + 16, 0, 0, 14 + len(header)) + header + b"\0" * 16


def ico(entries):
    """entries: (width, height, image bytes, bits)."""
    head = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    directory, blobs = b"", b""
    for width, height, blob, bits in entries:
        directory += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, bits, len(blob), offset + len(blobs))
        blobs += blob
    return head + directory + blobs


def ico_dib(pixels=PIXELS, width=W, height=H):
    """A 32-bit BGRA icon image with its AND mask, as icons store them."""
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = b"".join(b"".join(bytes((p[2], p[1], p[0], p[3])) for p in pixels[y * width:(y + 1) * width])
                    for y in reversed(range(height)))
    mask_stride = ((width + 31) // 32) * 4
    return header + rows + b"\0" * mask_stride * height


def gif(pixels=PIXELS, width=W, height=H):
    """An opaque GIF of the pixels' colours (at most 8), one index a pixel.
    The LZW codes are 4 bits wide throughout: a clear code first, then one
    code a pixel, too few for the decoder's table to outgrow 4 bits."""
    colours = []
    for p in pixels:
        if p[:3] not in colours:
            colours.append(p[:3])
    assert len(colours) <= 8 and len(pixels) <= 6
    palette = b"".join(bytes(c) for c in colours) + b"\0" * 3 * (8 - len(colours))
    codes = [8] + [colours.index(p[:3]) for p in pixels] + [9]  # clear, pixels, end
    packed, bits, count = bytearray(), 0, 0
    for code in codes:
        bits |= code << count
        count += 4
        while count >= 8:
            packed.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        packed.append(bits & 0xFF)
    screen = struct.pack("<HHBBB", width, height, 0xF2, 0, 0)  # global palette of 8
    image = b"," + struct.pack("<HHHHB", 0, 0, width, height, 0)
    return b"GIF89a" + screen + palette + image + bytes([3, len(packed)]) + bytes(packed) + b"\0;"


def with_bad_crc(data):
    """The PNG with the last byte of its IDAT chunk's CRC flipped."""
    at = data.index(b"IDAT")
    length = struct.unpack(">I", data[at - 4:at])[0]
    crc = at + 4 + length + 3
    return data[:crc] + bytes([data[crc] ^ 0xFF]) + data[crc + 1:]


def jpeg(folder):
    path = folder / "gradient.jpg"
    if not path.exists():
        subprocess.run(["convert", "-size", "16x8", "gradient:red-blue", "-quality", "90", "-strip", str(path)],
                       check=True)
    return path.read_bytes()


def main():
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    flat = bytes(v for p in PIXELS for v in p).hex()
    opaque = bytes(v for p in PIXELS for v in (p[0], p[1], p[2], 255)).hex()
    good = {"width": W, "height": H, "rgba": flat}
    rgba_png = png(W, H, rgba_rows())
    jpg = jpeg(folder)
    palette = bytes(v for p in PIXELS for v in p[:3])
    alpha = bytes(p[3] for p in PIXELS)
    indexed = [bytes(range(y * W, (y + 1) * W)) for y in range(H)]

    cases = {
        # Images with known pixels.
        "rgba.png": (rgba_png, good),
        "rgb.png": (png(W, H, [bytes(v for p in PIXELS[y * W:(y + 1) * W] for v in p[:3]) for y in range(H)], 2),
                    {"width": W, "height": H, "rgba": opaque}),
        "palette.png": (png(W, H, indexed, 3, chunk(b"PLTE", palette) + chunk(b"tRNS", alpha)), good),
        "rgb.bmp": (bmp24(), {"width": W, "height": H, "rgba": opaque}),
        "png-in.ico": (ico([(W, H, rgba_png, 32)]), good),
        "bgra.ico": (ico([(W, H, ico_dib(), 32)]), good),
        "gradient.jpg": (jpg, {"width": 16, "height": 8, "decodes": True}),
        "palette.gif": (gif(), {"width": W, "height": H, "rgba": opaque}),
        "gif-cut.gif": (gif()[:-3], {"error": "InvalidInput"}),
        # A frame of no pixels in a screen of some (found by the fuzz target).
        "gif-empty-frame.gif": (gif().replace(b"," + struct.pack("<HHHHB", 0, 0, W, H, 0),
                                              b"," + struct.pack("<HHHHB", 0, 0, 0, 0, 0)), {"error": "InvalidInput"}),
        # Not images, or empty.
        "empty.bin": (b"", {"error": "InvalidInput"}),
        "text.txt": (b"not an image at all\n", {"error": "Unsupported"}),
        "png-signature-only.png": (rgba_png[:8], {"error": "InvalidInput"}),
        # Truncated.
        "png-cut-in-header.png": (rgba_png[:20], {"error": "InvalidInput"}),
        "png-cut-in-pixels.png": (rgba_png[:rgba_png.index(b"IDAT") + 10], {"error": "InvalidInput"}),
        "png-without-end.png": (rgba_png[:-12], {"error": "InvalidInput"}),
        "png-cut-20.png": (rgba_png[:-20], {"error": "InvalidInput"}),
        "jpeg-cut-half.jpg": (jpg[:len(jpg) // 2], {"error": "InvalidInput"}),
        "jpeg-start-only.jpg": (jpg[:4], {"error": "InvalidInput"}),
        "bmp-cut-in-pixels.bmp": (bmp24()[:-10], {"error": "InvalidInput"}),
        "bmp-cut-in-header.bmp": (bmp24()[:30], {"error": "InvalidInput"}),
        "ico-cut.ico": (ico([(W, H, rgba_png, 32)])[:40], {"error": "InvalidInput"}),
        # Corrupt.
        "png-bad-crc.png": (with_bad_crc(rgba_png), {"error": "InvalidInput"}),
        "png-bad-zlib.png": (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
                             + chunk(b"IDAT", b"\x78\x9c" + b"\xff" * 30) + chunk(b"IEND", b""),
                             {"error": "InvalidInput"}),
        "png-zero-width.png": (png_header_only(0, 1), {"error": "InvalidInput"}),
        "ico-no-entries.ico": (ico([]), {"error": "InvalidInput"}),
        "ico-entry-past-end.ico": (ico([(W, H, rgba_png, 32)])[:18] + struct.pack("<I", 1 << 30)
                                   + ico([(W, H, rgba_png, 32)])[22:], {"error": "InvalidInput"}),
        "bmp-zero-width.bmp": (bmp_header(0, 2), {"error": "InvalidInput"}),
        # Sizes past the limit (4 MiB of RGBA), refused before pixels are decoded.
        "png-2000x2000.png": (png_header_only(2000, 2000), {"error": "TooLarge"}),
        "png-huge.png": (png_header_only(0x7FFFFFFF, 0x7FFFFFFF), {"error": "TooLarge"}),
        "bmp-huge.bmp": (bmp_header(60000, 60000), {"error": "TooLarge"}),
        "jpeg-huge.jpg": (jpg[:jpg.index(b"\xff\xc0") + 5] + struct.pack(">HH", 65000, 65000)
                          + jpg[jpg.index(b"\xff\xc0") + 9:], {"error": "TooLarge"}),
    }
    manifest = {}
    for name, (data, expected) in cases.items():
        (folder / name).write_bytes(data)
        manifest[name] = expected
    (folder / "cases.json").write_text(json.dumps(manifest, indent=1, sort_keys=True) + "\n")


if __name__ == "__main__":
    main()
