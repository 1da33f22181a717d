#!/usr/bin/env python3
"""Writes the RTF sources of the Word 97-2003 fixtures and converts them to
.doc with LibreOffice headless. Run by hand when a source changes (the .doc
files are committed; the tests never need LibreOffice):

    python3 tests/tools/make_doc_fixtures.py
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "fixtures", "doc")


def png(width, height, rgb):
    """A small true-colour PNG of one colour."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def cyrillic(text):
    return "".join(c if ord(c) < 128 else "\\u%d?" % ord(c) for c in text)


HEAD = (r"{\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0 Times New Roman;}}"
        r"{\stylesheet{\s0 Normal;}{\s1\outlinelevel0\b\fs32 heading 1;}{\s2\outlinelevel1\b\fs28 heading 2;}}"
        "\n")

TEXT = HEAD + r"""{\s1\outlinelevel0\b\fs32 Chapter One\par}
\pard Plain words, {\b bold words}, {\i italic words} and {\ul underlined words}.\par
\pard\qc A centred line.\par
\pard\qr A right line.\par
\pard Non\_breaking hyphen and two  blanks.\par
\pard """ + cyrillic("Съешь же ещё этих мягких французских булок.") + r"""\par
\pard\fs24 Twelve point text.\par
\pard\fs20{\pntext\f0 1.\tab}{\*\pn\pnlvlbody\pndec\pnstart1\pnindent360{\pntxta .}}\fi-360\li720 First numbered item\par
{\pntext\f0 2.\tab}{\*\pn\pnlvlbody\pndec\pnstart1\pnindent360{\pntxta .}}\fi-360\li720 Second numbered item\par
\pard\fi0\li0 Before the table.\par
\trowd\cellx2000\cellx4000 Cell one\cell Cell two\cell\row
\trowd\cellx2000\cellx4000 Cell three\cell Cell four\cell\row
\pard After the table.\par
\sect\sectd
{\s2\outlinelevel1\b\fs28 Second Section\par}
\pard Text of the second section.\par
}"""

NOTES = HEAD + r"""{\*\ftnsep}
\pard Main text with a footnote{\super\chftn{\footnote\pard\plain{\super\chftn} The footnote text.}} and an endnote{\super\chftn{\footnote\ftnalt\pard\plain{\super\chftn} The endnote text, see {\field{\*\fldinst HYPERLINK \\l "target"}{\fldrslt the target}}.}} here.\par
\pard Visit {\field{\*\fldinst HYPERLINK "http://example.com/"}{\fldrslt the example site}} now.\par
\pard Jump to {\field{\*\fldinst HYPERLINK \\l "target"}{\fldrslt the target}} below.\par
\pard Filler paragraph one.\par
\pard Filler paragraph two.\par
\pard {\*\bkmkstart target}Target paragraph{\*\bkmkend target} with the bookmark.\par
}"""


def picture_rtf():
    data = png(8, 6, (200, 40, 40)).hex()
    return HEAD + r"""\pard Before the picture.\par
\pard {\pict\pngblip\picw8\pich6\picwgoal120\pichgoal90 """ + data + r"""}\par
\pard After the picture.\par
}"""


FIELDS = HEAD + r"""\pard Nested {\field{\*\fldinst HYPERLINK "http://nest.example/"}{\fldrslt link {\field{\*\fldinst PAGE}{\fldrslt 7}} end}} done.\par
\pard Condition {\field{\*\fldinst IF {\field{\*\fldinst PAGE}{\fldrslt 1}} = 1 "yes" "no"}{\fldrslt yes}} shown.\par
\pard See {\field{\*\fldinst REF mark \\h}{\fldrslt the mark}} here.\par
\pard Page {\field{\*\fldinst PAGE}{\fldrslt 1}} of the text.\par
\pard {\*\bkmkstart mark}Marked{\*\bkmkend mark} words.\par
\pard Shown {\v hidden words }text.\par
}"""

def floating_rtf():
    data = png(8, 6, (40, 40, 200)).hex()
    return HEAD + r"""\pard Before the float.\par
\pard Anchor {\shp{\*\shpinst\shpleft0\shptop0\shpright1200\shpbottom900\shpfhdr0\shpbxcolumn\shpbypara\shpwr2\shpwrk0\shpfblwtxt0\shpz0{\sp{\sn shapeType}{\sv 75}}{\sp{\sn pib}{\sv {\pict\pngblip\picw8\pich6 """ + data + r"""}}}}} here.\par
\pard After the float.\par
}"""


SOURCES = {"text": TEXT, "notes": NOTES, "picture": picture_rtf(), "fields": FIELDS,
           "floating": floating_rtf()}


def main():
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if not soffice:
        sys.exit("LibreOffice (soffice) is needed to make the .doc fixtures")
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        for name, text in SOURCES.items():
            source = os.path.join(OUT, name + ".rtf")
            with open(source, "w", encoding="ascii") as f:
                f.write(text)
            subprocess.run([soffice, "-env:UserInstallation=file://" + work + "/profile", "--headless",
                            "--convert-to", "doc:MS Word 97", "--outdir", OUT, source],
                           check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(OUT, "picture.png"), "wb") as f:
            f.write(png(8, 6, (200, 40, 40)))
        with open(os.path.join(OUT, "floating.png"), "wb") as f:
            f.write(png(8, 6, (40, 40, 200)))


if __name__ == "__main__":
    main()
