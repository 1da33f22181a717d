#!/usr/bin/env python3
"""Writes the Write (Windows Write 3.x, Word for DOS layout) fixtures from
the published file layout: a 128-byte header, the text from offset 128, then
128-byte character pages, 128-byte paragraph pages and a font table. No tool
on this machine writes such files. Run by hand when a fixture changes (the
files are committed):

    python3 tests/tools/make_write_fixtures.py
"""
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "fixtures", "doc")
PAGE = 128

# Character records (after their count byte): reserved 1, bold/italic and the
# font, the size in half points, underline, reserved, the vertical position.
PLAIN = bytes([1, 0, 24])
BOLD = bytes([1, 1, 24])
ITALIC = bytes([1, 2, 24])
UNDERLINE = bytes([1, 0, 24, 1])
SUPERSCRIPT = bytes([1, 0, 24, 0, 0, 12])

# Paragraph records: reserved 61, then the alignment.
LEFT, CENTRED, RIGHT, JUSTIFIED = (bytes([61, jc]) for jc in range(4))


def pages(runs, first_fc):
    """Formatted disk pages for (length, record) runs starting at first_fc:
    the first fc, 6-byte FODs (fcLim, bfprop), the records packed from the
    end, and the FOD count in the last byte."""
    out = []
    fc = first_fc
    pending = list(runs)
    while pending:
        page = bytearray(PAGE)
        struct.pack_into("<I", page, 0, fc)
        fods, records = [], {}
        top = PAGE - 1  # records grow down from the count byte
        while pending:
            length, record = pending[0]
            need = 6 + (0 if record in records or record is None else len(record) + 1)
            if 4 + 6 * len(fods) + need > top:
                break
            if record is not None and record not in records:
                top -= len(record) + 1
                page[top] = len(record)
                page[top + 1:top + 1 + len(record)] = record
                records[record] = top - 4
            fc += length
            fods.append((fc, records[record] if record is not None else 0xFFFF))
            pending.pop(0)
        for i, (limit, bfprop) in enumerate(fods):
            struct.pack_into("<IH", page, 4 + 6 * i, limit, bfprop)
        page[PAGE - 1] = len(fods)
        out.append(bytes(page))
    return out


def font_table(names):
    table = struct.pack("<H", len(names))
    for name in names:
        entry = bytes([0x20]) + name.encode("ascii") + b"\0"  # ffid FF_SWISS
        table += struct.pack("<H", len(entry)) + entry
    table += struct.pack("<H", 0)
    return table + bytes(-len(table) % PAGE)


def write_file(paragraphs, encoding, dos=False):
    """paragraphs: (paragraph record, [(text, character record)]). Each
    paragraph ends with CR LF, which takes the last run's record."""
    text = bytearray()
    char_runs, para_runs = [], []
    for para_record, spans in paragraphs:
        start = len(text)
        for i, (words, record) in enumerate(spans):
            chunk = words.encode(encoding) + (b"\r\n" if i == len(spans) - 1 else b"")
            text += chunk
            char_runs.append((len(chunk), record))
        para_runs.append((len(text) - start, para_record))
    fc_mac = PAGE + len(text)
    body = bytes(text) + bytes(-fc_mac % PAGE)
    char_pages = pages(char_runs, PAGE)
    para_pages = pages(para_runs, PAGE)
    pn_char = (fc_mac + PAGE - 1) // PAGE
    pn_para = pn_char + len(char_pages)
    pn_fntb = pn_para + len(para_pages)
    fonts = font_table(["Arial"])
    pn_mac = 0 if dos else pn_fntb + len(fonts) // PAGE
    header = bytearray(PAGE)
    struct.pack_into("<HHH", header, 0, 0xBE31, 0, 0xAB00)
    struct.pack_into("<IHHHHHH", header, 0x0E, fc_mac, pn_para, pn_fntb,
                     pn_fntb, pn_fntb, pn_fntb, pn_fntb)
    struct.pack_into("<H", header, 0x60, pn_mac)
    return bytes(header) + body + b"".join(char_pages) + b"".join(para_pages) + fonts


RUSSIAN = "Съешь же ещё этих мягких французских булок, да выпей чаю."


def formatted():
    return [
        (LEFT, [("Plain words, ", PLAIN), ("bold words", BOLD), (", ", PLAIN),
                ("italic words", ITALIC), (", ", PLAIN), ("underlined words", UNDERLINE),
                (" and x", PLAIN), ("2", SUPERSCRIPT), (".", PLAIN)]),
        (CENTRED, [("A centred line.", PLAIN)]),
        (JUSTIFIED, [("A justified paragraph that runs on for long enough to fill more than "
                      "one line of a page, so that its two edges both stay straight.", PLAIN)]),
        (RIGHT, [("A line to the right.", PLAIN)]),
        (LEFT, [("\x0c", PLAIN)]),
        (LEFT, [(RUSSIAN, PLAIN)]),
    ]


def alternating():
    """Many runs, so the character pages take more than one page."""
    words = RUSSIAN.split(" ") * 3
    spans = [(w + " ", BOLD if i % 2 else PLAIN) for i, w in enumerate(words)]
    return [(LEFT, [("Старый формат для DOS.", BOLD)]), (CENTRED, spans)]


def main():
    os.makedirs(OUT, exist_ok=True)
    books = {
        "write.wri": write_file(formatted(), "cp1251"),
        "write-dos.wri": write_file(alternating(), "cp866", dos=True),
    }
    for name, data in books.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
        print(name, len(data))


if __name__ == "__main__":
    main()
