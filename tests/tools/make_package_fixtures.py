#!/usr/bin/env python3
"""Writes the package-format fixtures of the parser tests (EPUB, FB3, DOCX
and ODT books) into tests/fixtures/formats.

The hand-made books are written with Python's zipfile from texts below, with
fixed member times so the files come out the same on every run. The books
pandoc makes (from the Markdown text below) differ in their time stamps and
identifiers from run to run: they are made once and committed.

Usage: make_package_fixtures.py [output folder] [--pandoc]
"""
import base64
import io
import os
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
args = [a for a in sys.argv[1:] if not a.startswith("--")]
OUT = args[0] if args else os.path.join(HERE, "..", "fixtures", "formats")
WITH_PANDOC = "--pandoc" in sys.argv
os.makedirs(OUT, exist_ok=True)

FIXED_TIME = (2020, 1, 1, 0, 0, 0)

# A 1x1 PNG.
PNG = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==")


FUZZ = os.path.join(HERE, "..", "fixtures", "fuzz")


def zip_bytes(members, stored):
    raw = io.BytesIO()
    with zipfile.ZipFile(raw, "w") as zf:
        for i, (member, data) in enumerate(members):
            zi = zipfile.ZipInfo(member, FIXED_TIME)
            zi.compress_type = zipfile.ZIP_STORED if stored or i == 0 else zipfile.ZIP_DEFLATED
            zi.external_attr = 0o644 << 16
            zf.writestr(zi, data.encode("utf-8") if isinstance(data, str) else data)
    return raw.getvalue()


def package(name, members):
    """members: list of (member name, bytes or str); the first is stored.
    A copy with every member stored seeds the fuzz target of its format, so
    that mutations reach the markup."""
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(zip_bytes(members, False))
    seeds = os.path.join(FUZZ, os.path.splitext(name)[1][1:])
    os.makedirs(seeds, exist_ok=True)
    with open(os.path.join(seeds, name), "wb") as f:
        f.write(zip_bytes(members, True))


XHTML_HEAD = """<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" "http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd">
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops">
"""


def xhtml(title, body, sheet=None):
    link = f'<link rel="stylesheet" type="text/css" href="{sheet}"/>' if sheet else ""
    return XHTML_HEAD + f"<head><title>{title}</title>{link}</head>\n<body>\n{body}\n</body>\n</html>\n"


def container(path):
    return f"""<?xml version="1.0"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles>
    <rootfile full-path="{path}" media-type="application/oebps-package+xml"/>
  </rootfiles>
</container>
"""


# ---- EPUB 2: an NCX, chapters in a sub-folder, sheets and pictures in siblings,
# a cover named only in the package document ----------------------------------------

EPUB2_OPF = """<?xml version="1.0" encoding="utf-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="2.0" unique-identifier="uid">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:opf="http://www.idpf.org/2007/opf">
    <dc:title>  The Lighthouse Keeper </dc:title>
    <dc:creator opf:role="aut">Ada North</dc:creator>
    <dc:creator opf:role="aut">Ben South</dc:creator>
    <dc:language>EN-GB</dc:language>
    <dc:identifier id="uid">lighthouse-1</dc:identifier>
    <meta name="cover" content="cover-img"/>
  </metadata>
  <manifest>
    <item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>
    <item id="cover-img" href="Images/front.png" media-type="image/png"/>
    <item id="gull" href="Images/gull.png" media-type="image/png"/>
    <item id="css" href="Styles/book.css" media-type="text/css"/>
    <item id="ch1" href="Text/ch1.xhtml" media-type="application/xhtml+xml"/>
    <item id="ch2" href="Text/ch2.xhtml" media-type="application/xhtml+xml"/>
    <item id="gone" href="Text/missing.xhtml" media-type="application/xhtml+xml"/>
    <item id="notes" href="Text/notes.xhtml" media-type="application/xhtml+xml"/>
  </manifest>
  <spine toc="ncx">
    <itemref idref="ch1"/>
    <itemref idref="ch2" linear="no"/>
    <itemref idref="gone"/>
    <itemref idref="unknown"/>
    <itemref idref="notes"/>
  </spine>
  <guide>
    <reference type="notes" title="Notes" href="Text/notes.xhtml"/>
  </guide>
</package>
"""

EPUB2_NCX = """<?xml version="1.0" encoding="UTF-8"?>
<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1">
  <head><meta name="dtb:uid" content="lighthouse-1"/></head>
  <docTitle><text>The Lighthouse Keeper</text></docTitle>
  <navMap>
    <navPoint id="p1" playOrder="1">
      <navLabel><text>Part One</text></navLabel>
      <content src="Text/ch1.xhtml"/>
      <navPoint id="p2" playOrder="2">
        <navLabel><text>Chapter One</text></navLabel>
        <content src="Text/ch1.xhtml"/>
      </navPoint>
      <navPoint id="p3" playOrder="3">
        <navLabel><text> The   Storm </text></navLabel>
        <content src="Text/ch2.xhtml#storm"/>
      </navPoint>
    </navPoint>
    <navPoint id="p4" playOrder="4">
      <navLabel><text>Notes</text></navLabel>
      <content src="Text/notes.xhtml"/>
    </navPoint>
    <navPoint id="p5" playOrder="5">
      <navLabel><text>Lost</text></navLabel>
      <content src="Text/missing.xhtml"/>
    </navPoint>
  </navMap>
</ncx>
"""

EPUB2_CSS = "p.centered { text-align: center; }\nh1 { font-size: 150%; }\n"

EPUB2_CH1 = xhtml("Chapter One", """<h1 id="c1">Chapter One</h1>
<p>The keeper climbed the <em>spiral</em> stairs every evening.<a href="notes.xhtml#n1" epub:type="noteref">1</a></p>
<p class="centered">He lit the lamp and watched the sea.</p>
<p><img src="../Images/gull.png" alt="a gull"/></p>
<p>See <a href="ch2.xhtml#storm">the storm</a> or <a href="ch2.xhtml">the next chapter</a>.</p>
<link rel="stylesheet" type="text/css" href="../Styles/late.css"/>""", "../Styles/book.css")

EPUB2_CH2 = xhtml("Chapter Two", """<h2 id="start">Chapter Two</h2>
<p id="storm">The storm arrived at midnight.</p>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"><text>svg words</text><image xlink:href="../Images/gull.png"/></svg>
<aside epub:type="footnote" id="fn2"><p>An aside about storms.</p></aside>
<p>The lamp held.</p>
<p><img src="../Images/none.png" alt="lost"/></p>""")

EPUB2_NOTES = xhtml("Notes", """<h2>Notes</h2>
<p id="n1">1. The keeper kept a log.</p>""")

package("epub2_ncx.epub", [
    ("mimetype", "application/epub+zip"),
    ("META-INF/container.xml", container("OEBPS/content.opf")),
    ("OEBPS/content.opf", EPUB2_OPF),
    ("OEBPS/toc.ncx", EPUB2_NCX),
    ("OEBPS/Styles/book.css", EPUB2_CSS),
    ("OEBPS/Styles/late.css", "p { text-align: right; }\n"),
    ("OEBPS/Images/front.png", PNG),
    ("OEBPS/Images/gull.png", PNG),
    ("OEBPS/Text/ch1.xhtml", EPUB2_CH1),
    ("OEBPS/Text/ch2.xhtml", EPUB2_CH2),
    ("OEBPS/Text/notes.xhtml", EPUB2_NOTES),
])

# ---- EPUB 3: a navigation document and no NCX; the spine begins with the
# cover picture, named only by its href ------------------------------------------------

EPUB3_OPF = """<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="uid">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/">
    <dc:identifier id="uid">orchard-3</dc:identifier>
    <dc:title>Orchard Songs</dc:title>
    <dc:creator>Cleo West</dc:creator>
    <dc:language>fr</dc:language>
  </metadata>
  <manifest>
    <item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>
    <item id="cov" href="images/cover.png" media-type="image/png" properties="cover-image"/>
    <item id="a" href="xhtml/apple.xhtml" media-type="application/xhtml+xml"/>
    <item id="b" href="xhtml/pear.xhtml" media-type="application/xhtml+xml"/>
  </manifest>
  <spine>
    <itemref idref="cov"/>
    <itemref idref="a"/>
    <itemref idref="b"/>
  </spine>
</package>
"""

EPUB3_NAV = XHTML_HEAD + """<head><title>Contents</title></head>
<body>
<nav epub:type="landmarks"><ol><li><a href="xhtml/apple.xhtml">Start</a></li></ol></nav>
<nav epub:type="toc" id="toc"><h1>Contents</h1>
<ol>
  <li><a href="xhtml/apple.xhtml">Apples</a>
    <ol><li><a href="xhtml/apple.xhtml#red">Red <em>apples</em></a></li></ol>
  </li>
  <li><span>Unlinked</span>
    <ol><li><a href="xhtml/pear.xhtml#p">Pears</a></li></ol>
  </li>
</ol>
</nav>
</body>
</html>
"""

EPUB3_APPLE = xhtml("Apples", """<section epub:type="chapter"><h1>Apples</h1>
<p>Apples grow on trees in autumn.</p>
<h2 id="red">Red apples</h2>
<p>Red ones are sweet.</p></section>""")

EPUB3_PEAR = xhtml("Pears", """<h1 id="p">Pears</h1>
<p>Pears ripen &amp; soften slowly.</p>""")

package("epub3_nav.epub", [
    ("mimetype", "application/epub+zip"),
    ("META-INF/container.xml", container("package.opf")),
    ("package.opf", EPUB3_OPF),
    ("nav.xhtml", EPUB3_NAV),
    ("images/cover.png", PNG),
    ("xhtml/apple.xhtml", EPUB3_APPLE),
    ("xhtml/pear.xhtml", EPUB3_PEAR),
])

# ---- EPUB: hostile and broken ---------------------------------------------------------

package("epub_hostile.epub", [
    ("mimetype", "application/epub+zip"),
    ("META-INF/container.xml", """<?xml version="1.0"?>
<container><rootfiles>
<rootfile full-path="../../etc/passwd" media-type="application/oebps-package+xml"/>
<rootfile full-path="/absent.opf" media-type="application/oebps-package+xml"/>
<rootfile full-path="a&quot;b/pkg.opf" media-type="text/plain"/>
<rootfile full-path="a&quot;b/pkg.opf" media-type="application/oebps-package+xml"/>
<rootfile full-path="a&quot;b/pkg.opf" media-type="application/oebps-package+xml"/>
</rootfiles></container>"""),
    ('a"b/pkg.opf', """<?xml version="1.0"?>
<package><metadata><dc:title>Broken <b>Book</dc:title></metadata>
<manifest>
<item id="self" href="pkg.opf" media-type="application/oebps-package+xml"/>
<item id="x" href="x&lt;y&gt;.xhtml" media-type="application/xhtml+xml"/>
<item id="up" href="../../../outside.xhtml" media-type="application/xhtml+xml"/>
<item id="toc" href="pkg.opf" media-type="application/x-dtbncx+xml"/>
</manifest>
<spine toc="toc"><itemref idref="self"/><itemref idref="x"/><itemref idref="x"/><itemref idref="up"/>
<itemref idref="self"/></spine>
<guide><reference type="notes" href="nowhere.xhtml"/></guide>
"""),
    ('a"b/x<y>.xhtml', XHTML_HEAD + """<head><title>X</title></head><body>
<p>Broken <b>bold <i>italic</p>
<p>Text after <a href="../../../../etc/passwd">a hostile link</a> and <img src="/etc/passwd"/>
<img src="../../x.png"/> <lmr:extfile idref="2" id="fake">fake part</lmr:extfile>
<p>Last words</body>"""),
])

package("epub_noopf.epub", [
    ("mimetype", "application/epub+zip"),
    ("META-INF/container.xml", container("missing.opf")),
    ("text.xhtml", xhtml("Lost", "<p>Nobody names this file.</p>")),
])

# ---- Books made by pandoc from a text we write ------------------------------------------

MARKDOWN = """---
title: The Quiet Harbour
author:
- Mara Lind
lang: en
---

# Arrival

The ship came in at dawn, and the gulls *circled* the **mast** while the
harbour master counted the barrels on the quay.[^1]

A second paragraph follows with a [link to the departure](#departure) and a
list of what was unloaded:

- salt fish
- wool and linen
- three crates of books

## The Dock

Fishermen mended their nets. Children ran between the ropes, and an old
woman sold bread from a basket.

> The sea gives, the sea takes, said the sign above the door.

# Departure

They left at night, under a sky full of stars, with the wind behind them.

1. First the anchor.
2. Then the sails.

[^1]: The barrels held salted herring.
"""

if WITH_PANDOC:
    source = os.path.join(OUT, "harbour.md")
    with open(source, "w") as f:
        f.write(MARKDOWN)
    for target, name in (("epub2", "pandoc2.epub"), ("epub3", "pandoc3.epub")):
        subprocess.run(["pandoc", source, "-t", target, "-o", os.path.join(OUT, name)], check=True)
    os.remove(source)

# ---- FictionBook 3: a package with a thumbnail cover, core properties, a
# description and a body; an FB2 twin of the body for pandoc -----------------------------

FB3_RELS = """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Id="rId0" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail" Target="fb3/img/cover.png"/>
  <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="fb3/meta/core.xml"/>
  <Relationship Id="rId2" Type="http://www.fictionbook.org/FictionBook3/relationships/Book" Target="fb3/description.xml"/>
</Relationships>
"""

FB3_TYPES = """<?xml version="1.0" encoding="UTF-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
  <Default Extension="png" ContentType="image/png"/>
  <Default Extension="xml" ContentType="application/xml"/>
  <Override PartName="/fb3/meta/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>
  <Override PartName="/fb3/description.xml" ContentType="application/fb3-description+xml"/>
  <Override PartName="/fb3/body.xml" ContentType="application/fb3-body+xml"/>
</Types>
"""

FB3_BODY_RELS = """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Id="img1" Type="http://www.fictionbook.org/FictionBook3/relationships/image" Target="img/pond.png"/>
  <Relationship Id="web" Type="http://www.fictionbook.org/FictionBook3/relationships/link" Target="http://example.org/garden" TargetMode="External"/>
</Relationships>
"""

FB3_DESCRIPTION = """<?xml version="1.0" encoding="UTF-8"?>
<fb3-description xmlns="http://www.fictionbook.org/FictionBook3/description" id="winter-garden" version="1.0">
  <title><main>Winter Garden</main><sub>a short story</sub></title>
  <sequence number="2"><title><main>Seasons</main></title></sequence>
  <fb3-relations>
    <subject id="a1" link="author"><title><main>Olga Petrova</main></title>
      <first-name>Olga</first-name><middle-name>Ivanovna</middle-name><last-name>Petrova</last-name></subject>
    <subject id="a2" link="Author"><title><main>Jan Novak</main></title>
      <first-name>Jan</first-name><last-name>Novak</last-name></subject>
    <subject id="t1" link="translator"><title><main>Tom Gray</main></title>
      <first-name>Tom</first-name><last-name>Gray</last-name></subject>
  </fb3-relations>
  <fb3-classification><class contents="standalone">story</class><subject>Literary fiction</subject></fb3-classification>
  <lang>en</lang>
  <written><lang>ru</lang><date value="2019">2019</date></written>
  <annotation><p>A short story about a garden in winter.</p></annotation>
  <preamble><p>For my mother.</p></preamble>
</fb3-description>
"""

FB3_CORE = """<?xml version="1.0" encoding="UTF-8"?>
<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/">
  <dc:title>Winter Garden</dc:title>
  <cp:category>fiction</cp:category>
</cp:coreProperties>
"""

# The body's text; FB3 and FB2 write these elements alike.
GARDEN_SECTIONS = """<section id="s1">
    <title><p>First Snow</p></title>
    <epigraph><p>Every garden sleeps.</p></epigraph>
    <p>The snow came early that year, and the roses were <emphasis>still</emphasis> in bloom.NOTE_1</p>
    <p>Grandmother wrapped the young apple trees in sacking and <strong>tied</strong> them with string.</p>
    <poem><stanza><v>White on the wall,</v><v>white on the well,</v></stanza></poem>
    <section id="s1-2">
      <title><p>Under the Ice</p></title>
      <p>The pond froze solid, and the fish waited below for spring.</p>
    </section>
  </section>
  <section id="s2">
    <title><p>Thaw</p></title>
    <p>In March the first drops fell from the roof.</p>
  </section>"""

FB3_BODY = """<?xml version="1.0" encoding="UTF-8"?>
<fb3-body xmlns="http://www.fictionbook.org/FictionBook3/body" id="body">
  <title><p>Winter Garden</p></title>
  """ + GARDEN_SECTIONS.replace("NOTE_1", '<note href="#n1" role="footnote">1</note>').replace(
    '<p>The pond froze', '<p><img src="img1"/><img src="nothing"/></p>\n      <p>The pond froze').replace(
    "</section>\n  <section", '<section><title/><p>An untitled scene, see <a href="web">the garden</a>.</p></section>\n  </section>\n  <section') + """
  <notes show="0" title="Notes"><notebody id="n1"><p>The roses were a late variety.</p></notebody></notes>
</fb3-body>
"""

package("fb3_full.fb3", [
    ("mimetype", "application/fb3"),
    ("[Content_Types].xml", FB3_TYPES),
    ("_rels/.rels", FB3_RELS),
    ("fb3/_rels/body.xml.rels", FB3_BODY_RELS),
    ("fb3/description.xml", FB3_DESCRIPTION),
    ("fb3/body.xml", FB3_BODY),
    ("fb3/meta/core.xml", FB3_CORE),
    ("fb3/img/cover.png", PNG),
    ("fb3/img/pond.png", PNG),
])

package("fb3_plain.fb3", [
    ("[Content_Types].xml", FB3_TYPES),
    ("_rels/.rels", FB3_RELS.replace("metadata/thumbnail", "metadata/none")),
    ("fb3/description.xml", FB3_DESCRIPTION),
    ("fb3/body.xml", FB3_BODY),
    ("fb3/meta/core.xml", FB3_CORE.replace("fiction", "poetry  prose")),
])

with open(os.path.join(OUT, "fb3_twin.fb2"), "w") as f:
    f.write("""<?xml version="1.0" encoding="UTF-8"?>
<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0" xmlns:l="http://www.w3.org/1999/xlink">
<description><title-info><book-title>Winter Garden</book-title><lang>en</lang></title-info></description>
<body>
  <title><p>Winter Garden</p></title>
  """ + GARDEN_SECTIONS.replace("NOTE_1", '<a l:href="#n1" type="note">1</a>').replace(
        "</section>\n  <section", '<section><p>An untitled scene, see <a l:href="http://example.org/garden">the garden</a>.</p></section>\n  </section>\n  <section') + """
</body>
<body name="notes"><section id="n1"><p>The roses were a late variety.</p></section></body>
</FictionBook>
""")

# ---- DOCX: pandoc's from the Markdown text (with a picture and a table), its
# flat OPC twin, a hand-made package for run properties, tab stops, absolute
# targets and notes with relationships of their own, and Word 2003 XML ------------------

DOCX_MARKDOWN = MARKDOWN + """
![A harbour light](light.png)

| Cargo | Barrels |
|-------|---------|
| fish  | twelve  |
| salt  | four    |
"""

if WITH_PANDOC:
    work = os.path.join(OUT, "pandoc-work")
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, "light.png"), "wb") as f:
        f.write(PNG)
    with open(os.path.join(work, "harbour.md"), "w") as f:
        f.write(DOCX_MARKDOWN)
    subprocess.run(["pandoc", "harbour.md", "-o", "../pandoc.docx"], cwd=work, check=True)
    subprocess.run(["pandoc", "harbour.md", "-o", "../pandoc.odt"], cwd=work, check=True)
    for name in os.listdir(work):
        os.remove(os.path.join(work, name))
    os.rmdir(work)


def flat_opc(docx_path):
    """The flat OPC form of a package: every part a pkg:part, XML parts as
    pkg:xmlData, others base64 pkg:binaryData."""
    parts = []
    with zipfile.ZipFile(docx_path) as zf:
        # Relationship parts first, as Word writes them.
        for zi in sorted(zf.infolist(), key=lambda zi: not zi.filename.endswith(".rels")):
            # What the text needs: the document, its relationships, notes, pictures.
            if not zi.filename.startswith("word/") or zi.filename.endswith(("styles.xml", "settings.xml",
                                                                              "fontTable.xml", "webSettings.xml",
                                                                              "comments.xml", "numbering.xml")) \
                    or "/theme/" in zi.filename:
                continue
            data = zf.read(zi.filename)
            name = "/" + zi.filename
            if zi.filename.endswith(".xml") or zi.filename.endswith(".rels"):
                text = data.decode("utf-8")
                if text.startswith("<?xml"):
                    text = text[text.index("?>") + 2:]
                parts.append(f'<pkg:part pkg:name="{name}" pkg:contentType="application/xml">'
                             f"<pkg:xmlData>{text}</pkg:xmlData></pkg:part>")
            else:
                encoded = base64.b64encode(data).decode("ascii")
                parts.append(f'<pkg:part pkg:name="{name}" pkg:contentType="image/png" '
                             f'pkg:compression="store"><pkg:binaryData>{encoded}</pkg:binaryData></pkg:part>')
    return ('<?xml version="1.0" standalone="yes"?>\n<?mso-application progid="Word.Document"?>\n'
            '<pkg:package xmlns:pkg="http://schemas.microsoft.com/office/2006/xmlPackage">'
            + "".join(parts) + "</pkg:package>\n")


W_NS = ('xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
        'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
        'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
        'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"')

DOCX_TYPES = """<?xml version="1.0" encoding="UTF-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Default Extension="png" ContentType="image/png"/>
<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>
</Types>
"""

DOCX_DOCUMENT = f"""<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document {W_NS}><w:body>
<w:p><w:pPr><w:pStyle w:val="Heading1"/><w:tabs><w:tab w:val="left" w:pos="720"/><w:tab w:val="right" w:pos="9000"/></w:tabs></w:pPr>
<w:bookmarkStart w:id="0" w:name="top"/><w:r><w:t>Ledger</w:t></w:r><w:r><w:tab/><w:t>page</w:t></w:r><w:bookmarkEnd w:id="0"/></w:p>
<w:p><w:r><w:rPr><w:b/><w:i w:val="0"/></w:rPr><w:t xml:space="preserve">Bold </w:t></w:r><w:r><w:rPr><w:b w:val="false"/><w:u w:val="single"/></w:rPr><w:t xml:space="preserve">underlined </w:t></w:r><w:r><w:rPr><w:b w:val="TRUE"/><w:u/><w:strike w:val="on"/></w:rPr><w:t xml:space="preserve">struck </w:t></w:r><w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:t>up</w:t></w:r><w:r><w:t xml:space="preserve"> plain</w:t><w:noBreakHyphen/><w:t>text.</w:t></w:r></w:p>
<w:p><w:r><w:instrText>HYPERLINK "x"</w:instrText></w:r><w:r><w:delText>deleted</w:delText></w:r><w:hyperlink w:anchor="top"><w:r><w:t>Back to top</w:t></w:r></w:hyperlink><w:r><w:t xml:space="preserve"> and </w:t></w:r><w:hyperlink r:id="rWeb"><w:r><w:t>the web</w:t></w:r></w:hyperlink><w:r><w:t>.</w:t></w:r><w:r><w:footnoteReference w:id="2"/></w:r><w:r><w:endnoteReference w:id="1"/></w:r></w:p>
<w:p/>
<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>First level</w:t></w:r></w:p>
<w:p><w:pPr><w:numPr><w:ilvl w:val="2"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>Third level</w:t></w:r></w:p>
<w:p><w:pPr><w:numPr><w:ilvl w:val="15"/></w:numPr></w:pPr><w:r><w:t>Too deep</w:t></w:r></w:p>
<w:p><w:r><mc:AlternateContent><mc:Choice><w:drawing><a:blip r:embed="rAbs"/></w:drawing></mc:Choice><mc:Fallback><w:t>fallback text</w:t></mc:Fallback></mc:AlternateContent></w:r><w:r><w:drawing><a:blip r:embed="rRel"/></w:drawing></w:r><w:r><w:drawing><a:blip r:embed="rNone"/></w:drawing></w:r></w:p>
<w:tbl><w:tr><w:tc><w:p><w:r><w:t>Cell one</w:t></w:r></w:p></w:tc><w:tc><w:tcPr><w:gridSpan w:val="2"/></w:tcPr><w:p><w:r><w:t>Cell two</w:t></w:r></w:p></w:tc></w:tr></w:tbl>
<w:p><w:r><w:t>Line one</w:t></w:r><w:r><w:br/><w:t>Line two</w:t></w:r></w:p>
</w:body></w:document>
"""

DOCX_RELS = """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rWeb" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://example.org/ledger" TargetMode="External"/>
<Relationship Id="rAbs" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="/media/seal.png"/>
<Relationship Id="rRel" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/stamp.png"/>
<Relationship Id="rNote" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://example.org/main" TargetMode="External"/>
</Relationships>
"""

DOCX_FOOTNOTES = f"""<?xml version="1.0" encoding="UTF-8"?>
<w:footnotes {W_NS}>
<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>
<w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>
<w:footnote w:id="2"><w:p><w:r><w:t xml:space="preserve"> A footnote with </w:t></w:r><w:hyperlink r:id="rNote"><w:r><w:t>its own link</w:t></w:r></w:hyperlink><w:r><w:t>.</w:t></w:r></w:p></w:footnote>
</w:footnotes>
"""

DOCX_FOOTNOTE_RELS = """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rNote" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://example.org/footnote" TargetMode="External"/>
</Relationships>
"""

DOCX_ENDNOTES = f"""<?xml version="1.0" encoding="UTF-8"?>
<w:endnotes {W_NS}>
<w:endnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:endnote>
<w:endnote w:type="normal" w:id="1"><w:p><w:r><w:t xml:space="preserve"> An endnote.</w:t></w:r></w:p></w:endnote>
</w:endnotes>
"""

package("docx_runs.docx", [
    ("[Content_Types].xml", DOCX_TYPES),
    ("_rels/.rels", """<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>"""),
    ("word/document.xml", DOCX_DOCUMENT),
    ("word/_rels/document.xml.rels", DOCX_RELS),
    ("word/footnotes.xml", DOCX_FOOTNOTES),
    ("word/_rels/footnotes.xml.rels", DOCX_FOOTNOTE_RELS),
    ("word/endnotes.xml", DOCX_ENDNOTES),
    ("word/styles.xml", f'<?xml version="1.0"?><w:styles {W_NS}><w:style w:styleId="Heading1"><w:name w:val="heading 1"/><w:rPr><w:b/></w:rPr></w:style></w:styles>'),
    ("media/seal.png", PNG),
    ("word/media/stamp.png", PNG),
])

pandoc_docx = os.path.join(OUT, "pandoc.docx")
if os.path.exists(pandoc_docx):
    with open(os.path.join(OUT, "pandoc_flat.xml"), "w") as f:
        f.write(flat_opc(pandoc_docx))

PNG_BASE64 = base64.b64encode(PNG).decode("ascii")
with open(os.path.join(OUT, "word2003.xml"), "w") as f:
    f.write(f"""<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<?mso-application progid="Word.Document"?>
<w:wordDocument xmlns:w="http://schemas.microsoft.com/office/word/2003/wordml" xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office">
<o:DocumentProperties><o:Title>Mill Notes</o:Title><o:Author>Ida Stone</o:Author></o:DocumentProperties>
<w:styles><w:style w:styleId="Normal"><w:name w:val="Normal"/></w:style></w:styles>
<w:body>
<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>The mill</w:t></w:r><w:r><w:t xml:space="preserve"> turned all day.</w:t></w:r></w:p>
<w:p><w:r><w:pict><w:binData w:name="wordml://02000001.png">{PNG_BASE64}</w:binData><v:shape><v:imagedata src="wordml://02000001.png" o:title="wheel"/></v:shape></w:pict></w:r></w:p>
<w:p><w:r><w:t>The miller slept at night.</w:t></w:r></w:p>
</w:body></w:wordDocument>
""")

# ---- ODT: a hand-made document (the pandoc one is made with the DOCX above) ---------------

ODF_NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
          'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
          'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
          'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
          'xmlns:xlink="http://www.w3.org/1999/xlink" '
          'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
          'xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" '
          'xmlns:script="urn:oasis:names:tc:opendocument:xmlns:script:1.0" '
          'office:version="1.3"')

ODT_STYLES = f"""<?xml version="1.0" encoding="UTF-8"?>
<office:document-styles {ODF_NS}>
<office:styles><style:style style:name="Standard" style:family="paragraph"/>
<number:date-style style:name="N37"><number:day/><number:text>.</number:text><number:month/></number:date-style></office:styles>
<office:master-styles><style:master-page style:name="Standard"><style:header><text:p>Running head of every page</text:p></style:header>
<style:footer><text:p>Page footer</text:p></style:footer></style:master-page></office:master-styles>
</office:document-styles>
"""

ODT_CONTENT = f"""<?xml version="1.0" encoding="UTF-8"?>
<office:document-content {ODF_NS}>
<office:scripts><office:script script:language="basic">Sub Main</office:script></office:scripts>
<office:automatic-styles><style:style style:name="P1" style:family="paragraph"><style:text-properties/></style:style>
<number:number-style style:name="N1"><number:text>No.</number:text></number:number-style></office:automatic-styles>
<office:body><office:text>
<text:table-of-content><text:table-of-content-source><text:index-title-template>Contents</text:index-title-template></text:table-of-content-source></text:table-of-content>
<text:h text:outline-level="1">The Mill</text:h><text:h text:outline-level="2" xml:id="wheel">The Wheel</text:h>
<text:p>Water<text:s text:c="4"/>turned<text:tab/>the wheel.<text:line-break/>A second line.</text:p>
<text:p/>
<text:list><text:list-item><text:p>Grain</text:p><text:list><text:list-item><text:p>Wheat</text:p></text:list-item></text:list></text:list-item><text:list-item><text:p>Flour</text:p></text:list-item></text:list>
<text:p>Figure <text:sequence text:name="Figure">1</text:sequence>: <draw:frame draw:name="f1"><draw:image xlink:href="Pictures/mill.png"><svg:desc>A picture of the mill</svg:desc></draw:image></draw:frame> the mill.</text:p>
<text:p><text:bookmark text:name="sack"/>Sacks stood by the door. See <text:a xlink:href="#wheel">the wheel</text:a>, <text:a xlink:href="#sack">the sacks</text:a> and <text:a xlink:href="http://example.org/mill">the web</text:a>.</text:p>
</office:text></office:body>
<text:p>After the body</text:p>
</office:document-content>
"""

package("odt_mill.odt", [
    ("mimetype", "application/vnd.oasis.opendocument.text"),
    ("content.xml", ODT_CONTENT),
    ("styles.xml", ODT_STYLES),
    ("Pictures/mill.png", PNG),
    ("META-INF/manifest.xml", '<?xml version="1.0"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"/>'),
])
