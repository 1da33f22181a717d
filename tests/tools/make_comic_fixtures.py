#!/usr/bin/env python3
"""Writes small comic books into tests/fixtures/comics, for the stress run.

Each holds four pages (8x8 PNG pictures of one colour each) and a
ComicInfo.xml: pages.cbz, a ZIP; pages.cbr, a solid RAR 4 archive;
pages5.cbr, a RAR 5 archive. The RAR archives hold stored members (no RAR
writer is installed anywhere), laid out as the published formats describe.

Usage: make_comic_fixtures.py [output folder]
"""
import os
import struct
import sys
import zipfile
import zlib

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "comics")
os.makedirs(OUT, exist_ok=True)

INFO = (b'<?xml version="1.0"?>\n<ComicInfo><Title>Four Colours</Title>'
        b'<Writer>Test Writer</Writer><Genre>Test</Genre></ComicInfo>\n')


def png(rgb):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))
    rows = b"".join(b"\x00" + bytes(rgb) * 8 for _ in range(8))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 8, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


MEMBERS = [("ComicInfo.xml", INFO)] + [
    ("pages/%02d.png" % (i + 1), png(rgb))
    for i, rgb in enumerate([(224, 0, 0), (0, 192, 0), (0, 0, 224), (224, 224, 0)])]


def rar4(members, solid):
    def block(kind, flags, rest):
        head = bytes([kind]) + struct.pack("<HH", flags, 7 + len(rest)) + rest
        return struct.pack("<H", zlib.crc32(head) & 0xFFFF) + head
    out = b"Rar!\x1a\x07\x00" + block(0x73, 0x08 if solid else 0, bytes(6))
    for index, (name, data) in enumerate(members):
        flags = 0x8000 | (0x10 if solid and index else 0)
        rest = struct.pack("<IIBIIBBHI", len(data), len(data), 2, zlib.crc32(data),
                           0x5A210000, 29, 0x30, len(name), 0x20) + name.encode()
        out += block(0x74, flags, rest) + data
    return out + b"\xc4\x3d\x7b\x00\x40\x07\x00"


def rar5(members):
    def vint(value):
        out = b""
        while True:
            byte = value & 0x7F
            value >>= 7
            out += bytes([byte | 0x80 if value else byte])
            if not value:
                return out

    def header(body):
        sized = vint(len(body)) + body
        return struct.pack("<I", zlib.crc32(sized)) + sized
    out = b"Rar!\x1a\x07\x01\x00" + header(vint(1) + vint(0) + vint(0))
    for name, data in members:
        body = vint(2) + vint(0x02) + vint(len(data)) + vint(0x04) + vint(len(data))
        body += vint(0x20) + struct.pack("<I", zlib.crc32(data))
        body += vint(0) + vint(0) + vint(len(name)) + name.encode()
        out += header(body) + data
    return out + header(vint(5) + vint(0) + vint(0))


def main():
    with zipfile.ZipFile(os.path.join(OUT, "pages.cbz"), "w", zipfile.ZIP_STORED) as archive:
        for name, data in MEMBERS:
            archive.writestr(zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0)), data)
    with open(os.path.join(OUT, "pages.cbr"), "wb") as out:
        out.write(rar4(MEMBERS, True))
    with open(os.path.join(OUT, "pages5.cbr"), "wb") as out:
        out.write(rar5(MEMBERS))


main()
