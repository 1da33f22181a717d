#!/usr/bin/env python3
"""Writes two hand-made RTF fixtures: raw 8-bit text in Windows-1251, and
Shift-JIS hex escapes in a font of charset 128 with Unicode escapes whose
fallbacks are two bytes. Usage: make_rtf_codepage_fixtures.py OUT_FOLDER"""
import os
import sys

out = sys.argv[1]
cyr = "Война и мир. Глава первая.".encode("cp1251")
with open(os.path.join(out, "rtf_cp1251.rtf"), "wb") as f:
    f.write(b"{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Times New Roman;}}\n"
            b"{\\info{\\title \xc2\xee\xe9\xed\xe0}}\n"
            b"\\pard\\qc\\b " + cyr + b"\\b0\\par\n"
            b"\\pard\\qj \xcd\xe0\xf7\xe0\xeb\xee \\i \xf0\xee\xec\xe0\xed\xe0\\i0 ; "
            b"\\'e2\\'f2\\'ee\\'f0\\'ee\\'e9 \xe0\xe1\xe7\xe0\xf6.\\par\n}")
escapes = "".join("\\'%02x" % b for b in "日本語のテキスト".encode("cp932")).encode()
with open(os.path.join(out, "rtf_cp932.rtf"), "wb") as f:
    f.write(b"{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times;}"
            b"{\\f1\\fnil\\fcharset128 MS Mincho;}}\n"
            b"\\pard Latin text \\'e9t\\'e9, then Japanese: {\\f1 " + escapes +
            b"} and half-width {\\f1 \\'b1\\'b2\\'b3}.\\par\n"
            b"\\pard {\\uc2\\u26085\\'93\\'fa\\u26412\\'96\\'7b} by Unicode escapes.\\par\n}")
