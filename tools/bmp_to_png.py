#!/usr/bin/env python3
"""Writes a PNG beside each 24-bit BMP named (the capture host's snapshots and page shots).

usage: bmp_to_png.py [--remove] file.bmp ...   (--remove: the BMP goes once its PNG is written)

A tiny encoder on the standard library: 8-bit RGB rows, unfiltered, in one zlib stream.
"""
import os
import struct
import sys
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def convert(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"BM":
        raise ValueError(f"{path}: not a BMP")
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, planes, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    if bits != 24 or compression != 0:
        raise ValueError(f"{path}: not a 24-bit uncompressed BMP")
    bottom_up = height > 0
    height = abs(height)
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for y in range(height):
        start = offset + (height - 1 - y if bottom_up else y) * stride
        bgr = data[start:start + width * 3]
        rgb = bytearray(bgr)
        rgb[0::3], rgb[2::3] = bgr[2::3], bgr[0::3]
        rows.append(b"\x00" + bytes(rgb))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 6))
    png += chunk(b"IEND", b"")
    target = path[:-4] + ".png" if path.lower().endswith(".bmp") else path + ".png"
    with open(target, "wb") as f:
        f.write(png)
    return target


def main(args):
    remove = "--remove" in args
    paths = [a for a in args if a != "--remove"]
    for path in paths:
        print(convert(path))
        if remove:
            os.remove(path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
