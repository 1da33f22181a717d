#!/usr/bin/env python3
"""Converts hyphenation dictionaries (the TeX-derived digit patterns in the
.dic format of the hyphen library) into the engine's pattern files.

Usage: make_patterns.py OUTPUT DIC [DIC ...]

Several dictionaries are merged into one file (Russian-English). The output
is little-endian:

    "lmh0"  N (int32)  K (int32)
    K x (letter uint16, position int32)   first record of each first letter
    N x uint16                            records: length n, then n letters
    N x uint8                             digits, parallel to the records
    "lmhm"  left (uint8)  right (uint8)   LEFTHYPHENMIN and RIGHTHYPHENMIN

A record at position p has its digits at p .. p + n: digit k is the value of
the boundary before the pattern's letter k + 1 (k = n: after the last one).
Records are sorted by their letters, so those of one first letter are
contiguous and a scan can stop at the first record that sorts after the
text. The word boundary '.' becomes a space. Merged dictionaries keep the
larger of their minimums (at least 2, the engine's own).
"""

import struct
import sys

# The engine indexes letters below U+3000 only; it treats other units as
# non-letters that no pattern matches.
INDEX_LIMIT = 0x3000
MAX_UNITS = 0xFFFFFF
MAX_INDEX = 0xFF


DEFAULT_EDGE_MIN = 2


def read_dic(path, minimums):
    """Yields the pattern lines of one dictionary, decoded; its
    LEFTHYPHENMIN and RIGHTHYPHENMIN raise the entries of `minimums`."""
    with open(path, "rb") as f:
        raw = f.read()
    lines = raw.split(b"\n")
    encoding = lines[0].strip().decode("ascii").lower() or "utf-8"
    for line in lines[1:]:
        text = line.decode(encoding).strip()
        if not text or text.startswith("%"):
            continue
        parts = text.split()
        word = parts[0]
        if word.isupper() and word.replace("_", "").isalpha():
            if word in minimums and len(parts) > 1 and parts[1].isdigit():
                minimums[word] = max(minimums[word], min(int(parts[1]), 9))
            continue  # NEXTLEVEL and the like
        yield word


def parse_pattern(text):
    """Letters and digits of one pattern, or None when the engine could
    never match it (other characters, units the index does not cover,
    non-standard patterns)."""
    letters = []
    digits = [0]
    for ch in text:
        if ch.isdigit() and "0" <= ch <= "9":
            digits[-1] = int(ch)
            continue
        if ch == ".":
            unit = " "
        elif ch.isalpha() and len(ch.encode("utf-16-le")) == 2:
            unit = ch.lower()
            if ord(unit) >= INDEX_LIMIT or len(unit) != 1:
                return None
        else:
            return None
        letters.append(unit)
        digits.append(0)
    if not letters:
        return None
    return "".join(letters), digits


def collect(paths, minimums):
    patterns = {}
    for path in paths:
        for text in read_dic(path, minimums):
            parsed = parse_pattern(text)
            if parsed is None:
                continue
            letters, digits = parsed
            known = patterns.get(letters)
            if known is not None:
                digits = [max(a, b) for a, b in zip(known, digits)]
            patterns[letters] = digits
    return patterns


def encode(patterns, minimums):
    units = []
    digit_bytes = bytearray()
    index = {}
    for letters in sorted(patterns, key=lambda s: [ord(c) for c in s]):
        index.setdefault(letters[0], len(units))
        units.append(len(letters))
        units.extend(ord(c) for c in letters)
        digit_bytes.extend(ord("0") + d for d in patterns[letters])
    if not 0 < len(units) < MAX_UNITS or not 0 < len(index) < MAX_INDEX:
        raise SystemExit("pattern set out of range: %d units, %d letters" % (len(units), len(index)))
    out = bytearray(b"lmh0")
    out += struct.pack("<ii", len(units), len(index))
    for letter, position in sorted(index.items()):
        out += struct.pack("<Hi", ord(letter), position)
    out += struct.pack("<%dH" % len(units), *units)
    out += digit_bytes
    out += b"lmhm" + bytes([minimums["LEFTHYPHENMIN"], minimums["RIGHTHYPHENMIN"]])
    return bytes(out)


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    minimums = {"LEFTHYPHENMIN": DEFAULT_EDGE_MIN, "RIGHTHYPHENMIN": DEFAULT_EDGE_MIN}
    data = encode(collect(argv[2:], minimums), minimums)
    with open(argv[1], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv)
