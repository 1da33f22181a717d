#!/usr/bin/env python3
"""Makes the encoded variants of the markup parser fixtures and the seeds of
the markup fuzz targets from the UTF-8 sources in tests/fixtures/formats.

Run from the repository root; the outputs are committed."""
import os

root = os.path.join(os.path.dirname(__file__), "..", "fixtures")
formats = os.path.join(root, "formats")


def read(name):
    with open(os.path.join(formats, name), encoding="utf-8") as f:
        return f.read()


def write(directory, name, data):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


fb2 = read("fb2_cyrillic.utf8")
for name, encoding, codec in [
    ("fb2_cp1251.fb2", "windows-1251", "cp1251"),
    ("fb2_koi8.fb2", "koi8-r", "koi8_r"),
    ("fb2_utf16le.fb2", "utf-16", "utf-16-le"),
    ("fb2_utf16be.fb2", "utf-16", "utf-16-be"),
]:
    text = fb2.replace("@ENCODING@", encoding)
    data = text.encode(codec)
    if codec.startswith("utf-16"):
        data = "\ufeff".encode(codec) + data
    write(formats, name, data)

html = read("html_cyrillic.utf8")
for name, meta, codec, bom in [
    ("html_meta_charset.html", '<meta charset="windows-1251">', "cp1251", False),
    ("html_meta_content.html",
     '<meta http-equiv="Content-Type" content="text/html; charset=koi8-r">', "koi8_r", False),
    # The declaration names UTF-8, but the byte-order mark decides.
    ("html_utf16le.html", '<meta charset="utf-8">', "utf-16-le", True),
]:
    data = html.replace("@META@", meta).encode(codec)
    if bom:
        data = "\ufeff".encode(codec) + data
    write(formats, name, data)

# Fuzz seeds: the first byte picks the request (see markup_fuzz_support.h).
seeds = os.path.join(root, "fuzz")
for target, names in [
    ("fb2", ["fb2_full.fb2", "fb2_cp1251.fb2", "fb2_utf16be.fb2"]),
    ("html", ["html_full.html", "html_meta_content.html", "html_utf16le.html"]),
    ("tokenizer", ["fb2_full.fb2", "html_full.html", "fb2_utf16le.fb2"]),
]:
    for i, name in enumerate(names):
        with open(os.path.join(formats, name), "rb") as f:
            data = f.read()
        pick = bytes([0, 0x80]) if target == "tokenizer" else bytes([0x11 + i])
        write(os.path.join(seeds, target), name, pick + data)
