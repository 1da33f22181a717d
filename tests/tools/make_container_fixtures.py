#!/usr/bin/env python3
"""Writes the ZIP fixtures of the container tests into tests/fixtures/containers.

Every archive is made with Python's zipfile (a few are patched afterwards to
get forms zipfile does not write: code-page names, a ZIP64 directory, damage).
Beside each archive a manifest "<archive>.members" lists, as zipfile reads it
back, each member the engine should list: name in the engine's form (a
leading '\\', '\\' separators), decoded size and CRC-32 in hex, tab-separated.
Generated documents get a golden "<archive>.<kind>.stream" with the markup
the container layer must produce.

Usage: make_container_fixtures.py [output folder]
"""
import io
import os
import random
import struct
import sys
import zipfile
import zlib

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "containers")
os.makedirs(OUT, exist_ok=True)

FIXED_TIME = (2020, 1, 1, 0, 0, 0)


def info(name, compress=zipfile.ZIP_DEFLATED):
    zi = zipfile.ZipInfo(name, FIXED_TIME)
    zi.compress_type = compress
    zi.external_attr = 0o644 << 16
    return zi


def dir_info(name):
    zi = zipfile.ZipInfo(name, FIXED_TIME)
    zi.external_attr = (0o40755 << 16) | 0x10
    return zi


def make_zip(members, prefix=b"", seekable=True):
    """members: list of (ZipInfo, bytes)."""
    raw = io.BytesIO()
    raw.write(prefix)
    if seekable:
        target = raw
    else:
        class Unseekable:
            def write(self, b):
                return raw.write(b)

            def flush(self):
                pass
        target = Unseekable()
    with zipfile.ZipFile(target, "w") as zf:
        for zi, data in members:
            zf.writestr(zi, data)
    return raw.getvalue()


def engine_name(name):
    name = name.replace("/", "\\")
    return name if name.startswith("\\") else "\\" + name


def listed(zi):
    return not zi.is_dir() and zi.file_size > 0 and zi.compress_size > 0 \
        and zi.compress_type in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED)


def write(name, data, names_in=None):
    """Writes the archive and its manifest; names_in maps zipfile's reading
    of a name to the engine's decoding (for code-page names)."""
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
    lines = []
    with zipfile.ZipFile(io.BytesIO(data)) as zf:
        for zi in zf.infolist():
            if not listed(zi):
                continue
            shown = (names_in or {}).get(zi.filename, zi.filename)
            lines.append("%s\t%d\t%08x\n" % (engine_name(shown), zi.file_size, zi.CRC))
    with open(os.path.join(OUT, name + ".members"), "w", encoding="utf-8", newline="\n") as f:
        f.writelines(lines)


def text_lines(count, seed):
    rnd = random.Random(seed)
    words = ["river", "lamp", "stone", "north", "quiet", "paper", "amber", "field", "glass",
             "winter", "copper", "letter", "harbour", "window", "thread"]
    return "".join("%06d %s\n" % (i, " ".join(rnd.choice(words) for _ in range(8)))
                   for i in range(count)).encode()


def noise(size, seed):
    rnd = random.Random(seed)
    return bytes(rnd.getrandbits(8) for _ in range(size))


def zip_offsets(data):
    """(central directory offset, end record offset) of a plain archive."""
    end = data.rfind(b"PK\x05\x06")
    return struct.unpack_from("<I", data, end + 16)[0], end


def central_headers(data):
    cd, end = zip_offsets(data)
    pos = cd
    while pos < end and data[pos:pos + 4] == b"PK\x01\x02":
        n, e, c = struct.unpack_from("<HHH", data, pos + 28)
        yield pos
        pos += 46 + n + e + c


# A plain archive: a picture first, the book second, a folder, a note.
FB2 = b'<?xml version="1.0" encoding="utf-8"?>\n<FictionBook><body><p>Hello</p></body></FictionBook>\n'
plain = [
    (info("cover.jpg", zipfile.ZIP_STORED), noise(3000, 1)),
    (info("book.fb2"), FB2 + text_lines(20, 2)),
    (dir_info("notes/"), b""),
    (info("notes/a.txt"), b"a note\n" * 50),
    (info("empty.txt"), b""),
]
write("plain.zip", make_zip(plain))
write("prefix10.zip", make_zip(plain, prefix=b"MZ" + b"\0" * 8))
write("prefix16.zip", make_zip(plain, prefix=b"\0" * 16))
write("dironly.zip", make_zip([(dir_info("only/"), b"")]))
write("nobook.zip", make_zip([(info("a.dat"), b"data " * 40), (info("b.dat"), b"more")]))

# A long member for the inflate windows and restarts.
write("long.zip", make_zip([(info("long.txt"), text_lines(6000, 3))]))

# Stored and deflated members written to an unseekable stream: data descriptors.
write("descriptor.zip", make_zip([
    (info("stored.bin", zipfile.ZIP_STORED), noise(5000, 4)),
    (info("text.txt"), text_lines(300, 5)),
], seekable=False))

# Non-ASCII names: UTF-8 with flag bit 11, and code page 866 without it.
write("utf8names.zip", make_zip([
    (info("книга.fb2"), FB2),
    (info("images/рис 1.png", zipfile.ZIP_STORED), noise(100, 6)),
]))
cp866 = "глава.txt".encode("cp866")
placeholder = b"Q" * len(cp866)
data = make_zip([(info(placeholder.decode()), b"text in cp866 name\n" * 5)])
data = data.replace(placeholder, cp866)
write("cp866names.zip", data, {cp866.decode("cp437"): "глава.txt"})

# ZIP64: the directory gives both sizes as 0xFFFFFFFF and the real ones in
# the extended-information field (zipfile writes that form only for huge
# members, so the limit is lowered while it writes and the end record's
# directory offset put back).
limit = zipfile.ZIP64_LIMIT
zipfile.ZIP64_LIMIT = 16
try:
    data = bytearray(make_zip([(info("big.txt"), text_lines(50, 7))]))
finally:
    zipfile.ZIP64_LIMIT = limit
zip64_end = data.find(b"PK\x06\x06")
real_cd = struct.unpack_from("<Q", data, zip64_end + 48)[0]
end = data.rfind(b"PK\x05\x06")
struct.pack_into("<IHH", data, end + 8, 1, 1, 0)
struct.pack_into("<I", data, end + 12, zip64_end - real_cd)
struct.pack_into("<I", data, end + 16, real_cd)
assert struct.unpack_from("<II", data, real_cd + 20) == (0xFFFFFFFF, 0xFFFFFFFF)
write("zip64.zip", bytes(data))

# A damaged member between two good ones: its deflate data is overwritten in
# the middle, and a second archive whose only member's data is cut short.
good = text_lines(400, 8)
data = bytearray(make_zip([
    (info("first.txt"), b"first member\n" * 20),
    (info("broken.txt"), good),
    (info("last.txt"), b"last member\n" * 20),
]))
with zipfile.ZipFile(io.BytesIO(bytes(data))) as zf:
    zi = zf.getinfo("broken.txt")
start = zi.header_offset + 30 + len(zi.filename) + len(zi.extra)
middle = start + zi.compress_size // 2
data[middle:middle + 64] = b"\xff" * 64
write("damaged.zip", bytes(data))

# Cut short: the member's deflate data keeps only its first half (the sizes
# in both headers say so), so the inflate runs out of input.
whole = make_zip([(info("cut.txt"), good)])
with zipfile.ZipFile(io.BytesIO(whole)) as zf:
    zi = zf.getinfo("cut.txt")
start = zi.header_offset + 30 + len(zi.filename) + len(zi.extra)
kept = zi.compress_size // 2
cut = bytearray(whole[:start + kept] + whole[start + zi.compress_size:])
struct.pack_into("<I", cut, zi.header_offset + 18, kept)
cd, end = zip_offsets(bytes(cut))
cd -= zi.compress_size - kept
struct.pack_into("<I", cut, cd + 20, kept)
struct.pack_into("<I", cut, end + 16, cd)
write("cut.zip", bytes(cut))

# A directory that breaks after its first header (the second signature is
# overwritten), and an archive whose end (directory and end record) is lost.
data = bytearray(make_zip([
    (info("one.txt"), b"one\n" * 30),
    (info("two.txt"), b"two\n" * 30),
    (info("three.txt"), b"three\n" * 30),
]))
second = list(central_headers(bytes(data)))[1]
data[second:second + 4] = b"XX\x01\x02"
with open(os.path.join(OUT, "brokendir.zip"), "wb") as f:
    f.write(data)
with open(os.path.join(OUT, "brokendir.zip.members"), "w", encoding="utf-8", newline="\n") as f:
    f.write("\\one.txt\t120\t%08x\n" % zlib.crc32(b"one\n" * 30))
whole = make_zip([(info("one.txt"), b"one\n" * 30), (info("two.txt"), b"two\n" * 30)])
with open(os.path.join(OUT, "truncated.zip"), "wb") as f:
    f.write(whole[:zip_offsets(whole)[0] + 20])


# Packages, with the golden generated document of each.
def golden(data, parts, extra_roles=()):
    with zipfile.ZipFile(io.BytesIO(data)) as zf:
        infos = [zi for zi in zf.infolist() if listed(zi)]
        index = {engine_name(zi.filename): i for i, zi in enumerate(infos)}
        out = b""
        for name, role in list(parts) + list(extra_roles):
            if name not in index:
                continue
            i = index[name]
            shown = name.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;") \
                .replace('"', "&quot;")
            if role == 4:
                out += ('<lmr:extfile numfiles="%d" idref="%d" src="%s"/>\r\n'
                        % (i, role, shown)).encode()
                continue
            out += ('<lmr:extfile numfiles="%d" idref="%d" id="%s">\r\n' % (i, role, shown)).encode()
            out += zf.read(infos[i])
            out += b"\r\n</lmr:extfile>\r\n"
        return out


DOCX_PARTS = [("\\word\\_rels\\document.xml.rels", 1), ("\\styles.xml", 8),
              ("\\word\\styles.xml", 8), ("\\word\\document.xml", 0),
              ("\\word\\footnotes.xml", 7), ("\\word\\endnotes.xml", 6)]
EPUB_PARTS = [("\\META-INF\\container.xml", 1)]
FB3_PARTS = [("\\_rels\\.rels", 2), ("\\[Content_Types].xml", 2),
             ("\\fb3\\_rels\\body.xml.rels", 1), ("\\fb3\\description.xml", 2),
             ("\\fb3\\body.xml", 0)]
ODT_PARTS = [("\\styles.xml", 8), ("\\content.xml", 0)]


def xml(tag, body="x"):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<%s>%s</%s>\n' % (tag, body, tag)).encode()


def package(name, members, kind, parts):
    data = make_zip(members)
    write(name, data)
    with open(os.path.join(OUT, "%s.%s.stream" % (name, kind)), "wb") as f:
        f.write(golden(data, parts))
    return data


package("small.docx", [
    (info("[Content_Types].xml"), xml("Types")),
    (info("_rels/.rels"), xml("Relationships")),
    (info("word/styles.xml"), xml("w:styles")),
    (info("word/document.xml"), xml("w:document", "<w:p>Text &amp; more</w:p>" * 40)),
    (info("word/_rels/document.xml.rels"), xml("Relationships", "rel")),
    (info("word/media/image1.png", zipfile.ZIP_STORED), noise(200, 9)),
], "docx", DOCX_PARTS)

package("full.docx", [
    (info("[Content_Types].xml"), xml("Types")),
    (info("word/endnotes.xml"), xml("w:endnotes")),
    (info("word/footnotes.xml"), xml("w:footnotes")),
    (info("word/document.xml"), xml("w:document", "<w:p>Body</w:p>")),
    (info("word/styles.xml"), xml("w:styles")),
    (info("styles.xml"), xml("styles")),
    (info("word/_rels/document.xml.rels"), xml("Relationships")),
], "docx", DOCX_PARTS)

epub_members = [
    (info("mimetype", zipfile.ZIP_STORED), b"application/epub+zip"),
    (info("META-INF/container.xml"), xml("container",
        '<rootfiles><rootfile full-path="OEBPS/content.opf"/></rootfiles>')),
    (info("OEBPS/content.opf"), xml("package", "opf")),
    (info("OEBPS/text/ch1.xhtml"), xml("html", "<p>Chapter one</p>" * 30)),
    (info("OEBPS/text/a b.xhtml"), xml("html", "<p>Spaced</p>")),
    (info("OEBPS/images/a.png", zipfile.ZIP_STORED), noise(300, 10)),
    (info('OEBPS/text/q"<x>&y.xhtml'), xml("html", "<p>Odd name</p>")),
]
epub = package("book.epub", epub_members, "epub", EPUB_PARTS)
# The same bytes with the parts an EPUB parser adds: package document, two
# chapters (one with an odd name), a picture reference.
with open(os.path.join(OUT, "book.epub.epub-added.stream"), "wb") as f:
    f.write(golden(epub, EPUB_PARTS, [
        ("\\OEBPS\\content.opf", 2), ("\\OEBPS\\text\\ch1.xhtml", 3),
        ('\\OEBPS\\text\\q"<x>&y.xhtml', 3), ("\\OEBPS\\images\\a.png", 4)]))
with open(os.path.join(OUT, "epub-as.zip"), "wb") as f:
    f.write(epub)

package("book.fb3", [
    (info("[Content_Types].xml"), xml("Types")),
    (info("_rels/.rels"), xml("Relationships")),
    (info("fb3/description.xml"), xml("fb3-description", "<title>T</title>")),
    (info("fb3/body.xml"), xml("fb3-body", "<p>Body text</p>" * 20)),
    (info("fb3/_rels/body.xml.rels"), xml("Relationships")),
], "fb3", FB3_PARTS)

package("content-only.odt", [
    (info("mimetype", zipfile.ZIP_STORED), b"application/vnd.oasis.opendocument.text"),
    (info("content.xml"), xml("office:document-content", "<text:p>Hi</text:p>")),
    (info("META-INF/manifest.xml"), xml("manifest:manifest")),
], "odt", ODT_PARTS)

package("book.odt", [
    (info("mimetype", zipfile.ZIP_STORED), b"application/vnd.oasis.opendocument.text"),
    (info("content.xml"), xml("office:document-content", "<text:p>Hi</text:p>")),
    (info("styles.xml"), xml("office:document-styles")),
], "odt", ODT_PARTS)

# Both an ODT and a DOCX marker: the later one in the directory wins.
write("odt-then-docx.zip", make_zip([
    (info("content.xml"), xml("c")), (info("word/document.xml"), xml("d"))]))
write("docx-then-odt.zip", make_zip([
    (info("word/document.xml"), xml("d")), (info("content.xml"), xml("c"))]))

# An archive inside an archive (stored, and deflated) holding the book.
inner = make_zip([(info("book.fb2"), FB2)])
write("nested.zip", make_zip([(info("inner.zip", zipfile.ZIP_STORED), inner)]))
write("nested-deflated.zip", make_zip([(info("inner.zip"), inner)]))

# Name forms: rooted, nested folders, one longer than the 254 bytes kept.
long_name = "L" * 300 + ".txt"
write("names.zip", make_zip([
    (info("/rooted.txt"), b"rooted\n"),
    (info("a/b.txt"), b"a b\n"),
    (info(long_name), b"long name\n"),
]), {long_name: long_name[:254]})

# Ten archives, each stored inside the next.
deep = make_zip([(info("book.fb2"), FB2)])
for level in range(10):
    deep = make_zip([(info("level%d.zip" % level, zipfile.ZIP_STORED), deep)])
write("deep.zip", deep)
