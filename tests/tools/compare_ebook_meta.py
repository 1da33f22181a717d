#!/usr/bin/env python3
"""Compares the engine's metadata scan with calibre's ebook-meta.

usage: compare_ebook_meta.py LMTOOL FIXTURES_DIR

For every book fixture that calibre reads, the scan must give the same
title, the same authors (name parts in any order: the scan writes the last
name first and keeps a nickname), the same genres and the same series name,
and a cover whenever calibre finds one. Exits 77 (skipped) without calibre.
calibre 6 reads no comic metadata (ComicInfo.xml, ACBF): comics are left out.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

BOOKS = ["formats/fb2_full.fb2", "formats/fb2_cp1251.fb2", "formats/fb2_koi8.fb2",
         "formats/fb2_utf16le.fb2", "formats/fb3_full.fb3", "formats/epub2_ncx.epub",
         "formats/epub3_nav.epub", "formats/pandoc2.epub", "formats/pandoc3.epub",
         "palm/book.mobi", "palm/book.azw3", "palm/joint.mobi"]


def calibre(path, cover_file):
    out = subprocess.run(["ebook-meta", path, "--get-cover", cover_file], capture_output=True,
                         text=True, timeout=120).stdout
    fields = {}
    for line in out.splitlines():
        key, sep, value = line.partition(":")
        if sep:
            fields[key.strip()] = value.strip()
    return fields


def scan(lmtool, path):
    out = subprocess.run([lmtool, "scan", path], capture_output=True, text=True,
                         timeout=60).stdout
    fields = {"title": "", "author": [], "genre": [], "series": [], "cover": "0"}
    for line in out.splitlines():
        key, _, value = line.partition(": ")
        if isinstance(fields.get(key), list):
            fields[key].append(value)
        else:
            fields[key] = value
    return fields


def name_parts(name):
    return set(re.sub(r'"[^"]*"', "", name).split())


def compare(name, theirs, ours, theirs_cover):
    faults = []
    if theirs.get("Title", "") != ours["title"]:
        faults.append(f"title {ours['title']!r}, calibre {theirs.get('Title')!r}")
    # A Mobipocket author record may list several names, split at ';' by
    # the engine and kept whole by calibre.
    their_authors = [a.strip() for a in re.split(r" & |;", theirs.get("Author(s)", "")) if a.strip()]
    if [name_parts(a) for a in their_authors] != [name_parts(a) for a in ours["author"]]:
        faults.append(f"authors {ours['author']}, calibre {their_authors}")
    their_genres = [g.strip() for g in theirs.get("Tags", "").split(",") if g.strip()]
    if sorted(their_genres) != sorted(ours["genre"]):
        faults.append(f"genres {ours['genre']}, calibre {their_genres}")
    their_series = re.sub(r"\s*#.*$", "", theirs.get("Series", ""))
    our_series = re.sub(r"\s*\u2022.*$", "", ours["series"][0]) if ours["series"] else ""
    if their_series != our_series:
        faults.append(f"series {our_series!r}, calibre {their_series!r}")
    if theirs_cover and int(ours["cover"]) == 0:
        faults.append("no cover, calibre has one")
    return [f"{name}: {fault}" for fault in faults]


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    if not shutil.which("ebook-meta"):
        print("ebook-meta (calibre) is not installed: skipped")
        return 77
    lmtool, folder = sys.argv[1], sys.argv[2]
    faults, compared = [], 0
    with tempfile.TemporaryDirectory() as work:
        for name in BOOKS:
            path = os.path.join(folder, name)
            cover = os.path.join(work, os.path.basename(name) + ".cover")
            theirs = calibre(path, cover)
            # calibre reads no FictionBook 3: it names the file's stem.
            if theirs.get("Author(s)", "Unknown") == "Unknown" and not theirs.get("Tags"):
                print(f"{name}: calibre reads no metadata, not compared")
                continue
            compared += 1
            theirs_cover = os.path.exists(cover) and os.path.getsize(cover) > 0
            faults += compare(name, theirs, scan(lmtool, path), theirs_cover)
    print("\n".join(faults) if faults else f"{compared} books agree with calibre")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
