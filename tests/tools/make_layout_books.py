#!/usr/bin/env python3
"""Writes the books of the page tests into tests/fixtures/layout:

  long.fb2    chapters with footnotes, tables and pictures
  plain.txt   plain text in paragraphs
  rtl.txt     Hebrew and Arabic paragraphs, some with Latin words and numbers

The text is made of pseudo-words from a fixed seed, so the books are the
same on every run. Usage: make_layout_books.py OUTPUT_DIR
"""

import base64
import os
import random
import struct
import sys
import zlib

LATIN = "abcdefghijklmnopqrstuvwxyz"
HEBREW = "".join(chr(c) for c in range(0x05D0, 0x05EB))
ARABIC = "".join(chr(c) for c in list(range(0x0627, 0x063B)) + list(range(0x0641, 0x064B)))


def words(rng, alphabet, count, capital=True):
    out = []
    for i in range(count):
        w = "".join(rng.choice(alphabet) for _ in range(rng.choice([1, 2, 3, 4, 5, 6, 7, 9, 12, 15])))
        out.append(w)
    text = " ".join(out)
    if capital and alphabet is LATIN:
        text = text[0].upper() + text[1:]
    return text


def png(width, height, colour):
    raw = b"".join(b"\x00" + bytes(colour) * width for _ in range(height))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def sentence(rng, count):
    return words(rng, LATIN, count) + rng.choice([".", ".", "!", "?", ";"])


def long_fb2(rng):
    notes = []
    body = []
    pictures = {"red": png(120, 80, (200, 40, 40)), "wide": png(900, 60, (40, 120, 200)),
                "tall": png(40, 1500, (40, 160, 60))}
    for chapter in range(1, 9):
        body.append("<section><title><p>Chapter %d</p></title>" % chapter)
        for p in range(14):
            text = sentence(rng, rng.randint(8, 70))
            if rng.random() < 0.3:
                n = len(notes) + 1
                cut = text.index(" ", len(text) // 2) if " " in text[len(text) // 2:] else len(text)
                text = text[:cut] + '<a l:href="#n%d" type="note">[%d]</a>' % (n, n) + text[cut:]
                notes.append(sentence(rng, rng.randint(4, 40)))
            if rng.random() < 0.15:
                text = "<emphasis>" + text + "</emphasis>"
            body.append("<p>%s</p>" % text)
            if p == 5:
                rows = []
                for r in range(rng.randint(2, 6)):
                    cells = "".join("<td>%s</td>" % words(rng, LATIN, rng.randint(1, 12))
                                    for _ in range(3))
                    rows.append("<tr>%s</tr>" % cells)
                body.append("<table>%s</table>" % "".join(rows))
            if p == 9:
                name = ["red", "wide", "tall"][chapter % 3]
                body.append('<image l:href="#%s"/>' % name)
        body.append("</section>")
    note_sections = "".join(
        '<section id="n%d"><title><p>%d</p></title><p>%s</p></section>' % (i + 1, i + 1, t)
        for i, t in enumerate(notes))
    binaries = "".join(
        '<binary id="%s" content-type="image/png">%s</binary>' % (k, base64.b64encode(v).decode())
        for k, v in pictures.items())
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0" '
            'xmlns:l="http://www.w3.org/1999/xlink">\n'
            "<description><title-info><genre>prose</genre><author><first-name>Page</first-name>"
            "<last-name>Tests</last-name></author><book-title>A Long Book</book-title><lang>en</lang>"
            "</title-info></description>\n"
            "<body><title><p>A Long Book</p></title>%s</body>\n"
            '<body name="notes">%s</body>\n%s\n</FictionBook>\n' % ("\n".join(body), note_sections, binaries))


def plain(rng):
    return "\n".join("    " + sentence(rng, rng.randint(5, 120)) for _ in range(160)) + "\n"


def rtl(rng):
    lines = []
    for i in range(40):
        alphabet = ARABIC if i % 3 == 2 else HEBREW
        text = words(rng, alphabet, rng.randint(6, 40), capital=False)
        if i % 4 == 1:
            parts = text.split(" ")
            parts.insert(len(parts) // 2, "%d.%d%%" % (rng.randint(1, 99), rng.randint(0, 9)))
            parts.insert(len(parts) // 3, "(" + parts.pop() + ")")
            text = " ".join(parts)
        if i % 5 == 3:
            text = words(rng, LATIN, 5) + " " + text + " " + words(rng, LATIN, 3, capital=False)
        lines.append(text + ".")
    return "\n".join(lines) + "\n"


def main():
    out = sys.argv[1]
    rng = random.Random(20240611)
    with open(os.path.join(out, "long.fb2"), "w", encoding="utf-8") as f:
        f.write(long_fb2(rng))
    with open(os.path.join(out, "plain.txt"), "w", encoding="utf-8") as f:
        f.write(plain(rng))
    with open(os.path.join(out, "rtl.txt"), "w", encoding="utf-8") as f:
        f.write(rtl(rng))


if __name__ == "__main__":
    main()
