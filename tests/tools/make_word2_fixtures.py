#!/usr/bin/env python3
"""Writes the Word for Windows 2.0 fixtures from the published file layout:
a FIB, the text from fcMin, 512-byte character and paragraph pages, their
bin tables, a stylesheet and a section table; one of them fast-saved (a
piece table whose second piece carries a property modifier) with bin tables
that name only the first page of each kind, as Word 2 often wrote them. No
tool on this machine writes such files. Run by hand when a fixture changes
(the files are committed):

    python3 tests/tools/make_word2_fixtures.py
"""
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "fixtures", "doc")
PAGE = 512
FC_MIN = 0x180

# Character records: flags that turn the style's value over.
PLAIN = b""
BOLD = bytes([0x01])
ITALIC = bytes([0x02])
STRIKE = bytes([0x04])

# Style codes: Normal, and heading 1 (a standard style: 255 - level).
NORMAL, HEADING1 = 0, 254
# Word 2 modifier 5 is the paragraph alignment: 0 left, 1 centred, 2 right,
# 3 justified.
LEFT, CENTRED, RIGHT, JUSTIFIED = (bytes([5, jc]) for jc in range(4))


def fkp(entries, first_fc, entry_size):
    """One formatted disk page: n + 1 fcs, n entries of entry_size bytes
    whose first byte is the record's offset in words, the records, and n."""
    page = bytearray(PAGE)
    n = len(entries)
    top = PAGE - 1
    fc = first_fc
    struct.pack_into("<I", page, 0, fc)
    placed = {}
    for i, (length, record) in enumerate(entries):
        fc += length
        struct.pack_into("<I", page, 4 * (i + 1), fc)
        offset = 0
        if record:
            if record not in placed:
                top = (top - len(record)) & ~1
                page[top:top + len(record)] = record
                placed[record] = top // 2
            offset = placed[record]
        page[4 * (n + 1) + entry_size * i] = offset
    assert 4 * (n + 1) + entry_size * n <= top
    page[PAGE - 1] = n
    return bytes(page)


def chpx(flags):
    return bytes([len(flags)]) + flags if flags else b""


def papx(style, grpprl):
    body = bytes([style]) + bytes(6) + grpprl
    body += bytes(len(body) % 2)
    return bytes([len(body) // 2]) + body


def stylesheet():
    """The standard count, name, character and paragraph tables (each led
    by its length, counting those two bytes) and the base-style table.
    Entry k is style (k - cstcStd) & 0xFF: heading 1, an unused standard
    style, Normal."""
    cstc_std = 2
    def table(entries):
        body = b"".join(b"\xff" if e is None else bytes([len(e)]) + e for e in entries)
        return struct.pack("<H", len(body) + 2) + body
    names = table([b"", None, b"Normal"])
    chars = table([b"\x01", None, None])              # heading 1 is bold
    grpprl = CENTRED
    paras = table([bytes([HEADING1]) + bytes(5) + bytes([len(grpprl)]) + grpprl, None, None])
    bases = struct.pack("<H", 3) + bytes([NORMAL, NORMAL, 0, 222, 0, 222])
    return struct.pack("<H", cstc_std) + names + chars + paras + bases


RUSSIAN = "Съешь же ещё этих мягких французских булок, да выпей чаю."


def paragraphs():
    return [
        (HEADING1, b"", [("Chapter ", PLAIN), ("One", BOLD)]),
        (NORMAL, LEFT, [("Plain words, ", PLAIN), ("bold words", BOLD), (", ", PLAIN),
                        ("italic words", ITALIC), (", ", PLAIN), ("struck words", STRIKE),
                        (".", PLAIN)]),
        (NORMAL, CENTRED, [("A centred line.", PLAIN)]),
        (NORMAL, JUSTIFIED, [("A justified paragraph that runs on for long enough to fill "
                              "more than one line, so that both its edges stay straight.",
                              PLAIN)]),
        (NORMAL, RIGHT, [("A line to the right.", PLAIN)]),
        (NORMAL, LEFT, [(RUSSIAN, PLAIN)]),
    ]


def word2_file(fast_saved):
    text = bytearray()
    char_runs, para_runs = [], []
    for style, grpprl, spans in paragraphs():
        start = len(text)
        for i, (words, flags) in enumerate(spans):
            chunk = words.encode("cp1251") + (b"\r" if i == len(spans) - 1 else b"")
            text += chunk
            char_runs.append((len(chunk), chpx(flags)))
        para_runs.append((len(text) - start, papx(style, grpprl)))
    ccp_text = len(text)
    fc_mac = FC_MIN + ccp_text
    body = bytearray(FC_MIN) + text
    body += bytes(-len(body) % PAGE)
    pn_chp = len(body) // PAGE
    # The fast-saved file splits its character runs over two pages and
    # names only the first in its bin table.
    halves = [char_runs[:7], char_runs[7:]] if fast_saved else [char_runs]
    fc = FC_MIN
    for runs in halves:
        body += fkp(runs, fc, 1)
        fc += sum(length for length, _ in runs)
    pn_pap = len(body) // PAGE
    body += fkp(para_runs, FC_MIN, 1)
    fc_stshf = len(body)
    sheet = stylesheet()
    body += sheet
    tables = {}
    def add(name, data):
        tables[name] = (len(body), len(data))
        body.extend(data)
    add("chp", struct.pack("<IIH", FC_MIN, fc_mac, pn_chp))
    add("pap", struct.pack("<IIH", FC_MIN, fc_mac, pn_pap))
    add("sed", struct.pack("<IIHi", 0, ccp_text, 0, -1))
    flags = 0
    if fast_saved:
        # Two pieces in file order; the second (the last paragraph) is bold
        # through its modifier: Word 2 modifier 60 is bold, operand 1.
        split = ccp_text - len(RUSSIAN.encode("cp1251")) - 1
        prm = (60 << 1) | (1 << 8)
        plc = struct.pack("<III", 0, split, ccp_text)
        pcds = struct.pack("<HIH", 0, FC_MIN, 0) + struct.pack("<HIH", 0, FC_MIN + split, prm)
        add("clx", b"\x02" + struct.pack("<H", len(plc) + len(pcds)) + plc + pcds)
        flags |= 0x0004
    cb_mac = len(body)
    fib = bytearray(FC_MIN)
    struct.pack_into("<HHHHHH", fib, 0, 0xA59B, 45, 0, 0x0419, 0, flags)
    struct.pack_into("<III", fib, 0x18, FC_MIN, fc_mac, cb_mac)
    struct.pack_into("<I", fib, 0x34, ccp_text)
    struct.pack_into("<IH", fib, 0x5E, fc_stshf, len(sheet))
    for name, at in (("sed", 0x7C), ("chp", 0xA0), ("pap", 0xA6), ("clx", 0x11E)):
        if name in tables:
            struct.pack_into("<IH", fib, at, *tables[name])
    body[:FC_MIN] = fib
    return bytes(body)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, fast in (("word2.doc", False), ("word2-fastsaved.doc", True)):
        data = word2_file(fast)
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
        print(name, len(data))


if __name__ == "__main__":
    main()
