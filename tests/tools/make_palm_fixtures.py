#!/usr/bin/env python3
"""Makes the Palm database fixtures of the container and parser tests.

PalmDOC books and a HUFF/CDIC-compressed MOBI book are written by this script
(standard library only). The Mobipocket (old format), KF8 (AZW3) and joint
books come from calibre's ebook-convert run over book.html, when it is
installed; the committed files are its output.

usage: make_palm_fixtures.py [fixture folder]
"""
import os
import shutil
import struct
import subprocess
import sys

RECORD_SIZE = 4096


def palmdoc_compress(data):
    """Greedy PalmDOC LZ77: back-references of 3..10 bytes, space pairs,
    literal escapes for the bytes that would read as codes."""
    out = bytearray()
    i, n = 0, len(data)
    while i < n:
        best_len, best_dist = 0, 0
        for dist in range(1, min(i, 2047) + 1):
            length = 0
            while length < 10 and i + length < n and data[i + length - dist] == data[i + length]:
                length += 1
            if length > best_len:
                best_len, best_dist = length, dist
        if best_len >= 3:
            out += struct.pack('>H', 0x8000 | (best_dist << 3) | (best_len - 3))
            i += best_len
            continue
        c = data[i]
        if c == 0x20 and i + 1 < n and 0x40 <= data[i + 1] < 0x80:
            out.append(data[i + 1] ^ 0x80)
            i += 2
        elif c == 0 or 0x09 <= c <= 0x7F:
            out.append(c)
            i += 1
        else:
            out += bytes([1, c])
            i += 1
    return bytes(out)


def pdb(name, type_creator, records):
    """A Palm database: header, record list, two pad bytes, records."""
    header = name.encode('ascii')[:31].ljust(32, b'\0')
    header += b'\0' * 28 + type_creator + b'\0' * 8 + struct.pack('>H', len(records))
    offset = len(header) + 8 * len(records) + 2
    table = b''
    for index, record in enumerate(records):
        table += struct.pack('>II', offset, index * 2)
        offset += len(record)
    return header + table + b'\0\0' + b''.join(records)


def split_text(text):
    return [text[i:i + RECORD_SIZE] for i in range(0, len(text), RECORD_SIZE)]


def palmdoc_book(text, compression, size_table=False):
    chunks = split_text(text)
    packed = [palmdoc_compress(c) if compression in (2, 258) else c for c in chunks]
    head = struct.pack('>HHIHHI', compression, 0, len(text), len(chunks), RECORD_SIZE, 0)
    if size_table:
        head += b''.join(struct.pack('>H', len(c)) for c in chunks)
    return pdb('PalmDOC fixture', b'TEXtREAd', [head] + packed)


def prose(paragraphs):
    words = ('river stone lantern quiet harbour morning paper window garden letter '
             'winter candle orchard meadow silver thunder').split()
    lines = []
    for p in range(paragraphs):
        lines.append(' '.join(words[(p * 7 + k * 3) % len(words)] for k in range(40)) + '.')
    return ('\r\n'.join(lines) + '\r\n').encode('ascii')


# ---- HUFF/CDIC -----------------------------------------------------------------
# Every code is 8 bits and terminal; byte b names phrase 255 - b. Phrase 0 is
# itself coded (expanded on first use), so decoding recurses once.

def huff_record():
    """Big-endian tables, then the same tables little-endian, as writers
    store them (readers use one copy)."""
    codes = [(255 << 8) | 0x80 | 8] * 256
    limits = [0] * 64
    be = b''.join(struct.pack('>I', v) for v in codes) + b''.join(struct.pack('>I', v) for v in limits)
    le = b''.join(struct.pack('<I', v) for v in codes) + b''.join(struct.pack('<I', v) for v in limits)
    header = b'HUFF' + struct.pack('>IIIII', 24, 24, 24 + 1024, 24 + len(be), 24 + len(be) + 1024)
    return header + be + le


def cdic_record(phrases):
    offsets, body = b'', b''
    base = 2 * len(phrases)
    for data, literal in phrases:
        offsets += struct.pack('>H', base + len(body))
        body += struct.pack('>H', len(data) | (0x8000 if literal else 0)) + data
    return b'CDIC' + struct.pack('>III', 16, len(phrases), 8) + offsets + body


def huff_phrases(text):
    words = [b'the ', b'of ', b'and ', b'Huffman ', b'<p>', b'</p>']
    singles = sorted(set(text))
    literal = [(w, True) for w in words] + [(bytes([c]), True) for c in singles]
    # Phrase 0: "<p>the " coded through phrases 5 and 1 (indexes shift by one).
    coded = bytes([255 - 5, 255 - 1])
    return [(coded, False)] + literal


def huff_encode(text, phrases):
    index = {data: i for i, (data, literal) in enumerate(phrases) if literal}
    out, i = bytearray(), 0
    while i < len(text):
        if text.startswith(b'<p>the ', i):
            out.append(255 - 0)
            i += 7
            continue
        for word in (b'Huffman ', b'the ', b'of ', b'and ', b'<p>', b'</p>'):
            if text.startswith(word, i):
                out.append(255 - index[word])
                i += len(word)
                break
        else:
            out.append(255 - index[text[i:i + 1]])
            i += 1
    return bytes(out)


def mobi_header(text_length, text_records, compression, first_non_book, huff, full_name,
                encoding=65001, extra_flags=0, exth=b''):
    length = 232
    h = bytearray(16 + length)
    struct.pack_into('>HHIHHHH', h, 0, compression, 0, text_length, text_records, RECORD_SIZE, 0, 0)
    h[16:20] = b'MOBI'
    struct.pack_into('>IIII', h, 20, length, 2, encoding, 1)
    struct.pack_into('>I', h, 36, 6)
    h[40:80] = b'\xff' * 40  # no dictionary or other indexes
    struct.pack_into('>II', h, 168, 0xFFFFFFFF, 0)  # no DRM
    struct.pack_into('>I', h, 80, first_non_book)
    name_offset = len(h) + len(exth)
    struct.pack_into('>II', h, 84, name_offset, len(full_name))
    struct.pack_into('>I', h, 108, 0xFFFFFFFF)
    struct.pack_into('>II', h, 112, huff[0], huff[1])
    struct.pack_into('>I', h, 128, 0x40 if exth else 0)
    struct.pack_into('>I', h, 164, 0xFFFFFFFF)
    struct.pack_into('>HH', h, 192, 1, text_records)
    struct.pack_into('>III', h, 224, 0xFFFFFFFF, 0, 0xFFFFFFFF)
    struct.pack_into('>I', h, 236, 0xFFFFFFFF)
    struct.pack_into('>I', h, 196, 0)
    struct.pack_into('>I', h, 240, extra_flags)
    struct.pack_into('>I', h, 244, 0xFFFFFFFF)
    return bytes(h) + exth + full_name + b'\0\0'


def huff_book():
    text = (b'<html><head><title>Huffman</title></head><body>'
            b'<p>the art of Huffman and the craft of phrases.</p>'
            b'<p>the second paragraph of the Huffman book, and the end.</p>'
            b'</body></html>')
    phrases = huff_phrases(text)
    chunks = [text[:90], text[90:]]
    # Trailing entries: one sized entry (3 bytes, size in its last byte) after
    # a multibyte byte of value 0.
    records = [huff_encode(c, phrases) + b'\x00' + b'\x11\x22\x83' for c in chunks]
    first_non_book = 1 + len(records)
    head = mobi_header(len(text), len(records), 17480, first_non_book,
                       (first_non_book, 2), b'Huffman Book', extra_flags=3)
    body = [head] + records + [huff_record(), cdic_record(phrases), b'\xe9\x8e\r\n']
    return pdb('Huffman_Book', b'BOOKMOBI', body)


def calibre_books(folder):
    convert = shutil.which('ebook-convert')
    if not convert:
        print('ebook-convert not found: calibre books left as they are')
        return
    source = os.path.join(folder, 'book.html')
    common = ['--cover', os.path.join(folder, 'cover.png'), '--authors', 'Ann Author; Bob Writer',
              '--title', 'Palm Test Book', '--tags', 'Fiction; Tests',
              '--level1-toc', '//h:h1', '--level2-toc', '//h:h2']
    for target, extra in (('book.mobi', ['--mobi-file-type', 'old']), ('book.azw3', []),
                          ('joint.mobi', ['--mobi-file-type', 'both'])):
        subprocess.run([convert, source, os.path.join(folder, target)] + common + extra,
                       check=True, stdout=subprocess.DEVNULL)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), '..', 'fixtures', 'palm')
    text = prose(60)
    books = {
        'palmdoc.pdb': palmdoc_book(text, 2),
        'palmdoc-sizes.pdb': palmdoc_book(text, 2, size_table=True),
        'palmdoc-plain.pdb': palmdoc_book(text, 1),
        'palmdoc-257.pdb': palmdoc_book(text, 257),
        'palmdoc-258.pdb': palmdoc_book(text, 258),
        'huffcdic.mobi': huff_book(),
    }
    for name, data in books.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
    with open(os.path.join(folder, 'palmdoc.txt'), 'wb') as f:
        f.write(text)
    calibre_books(folder)


if __name__ == '__main__':
    main()
