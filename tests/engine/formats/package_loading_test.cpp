// How much of its archive a package book reads to open: the deflated parts
// of an EPUB, an FB3 and a DOCX book are inflated once, however the
// generated document grows or is rearranged while it is parsed, and the
// book's text is all there.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "containers/LmArchiveChain.h"
#include "engine/model/memory_files.h"
#include "formats/LmFormatDOCX.h"
#include "formats/LmFormatEPUB.h"
#include "formats/LmFormatFB3.h"
#include "package_support.h"

namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

// The bottom layer over an archive in memory, counting the bytes it hands
// up to the layers above.
class CountingBytes : public lmtest::MemoryFiles {
 public:
  using MemoryFiles::MemoryFiles;
  int32_t readRaw(int32_t position, uint8_t* destination, int32_t count) override {
    const int32_t n = MemoryFiles::readRaw(position, destination, count);
    if (n > 0) delivered += n;
    return n;
  }
  int64_t delivered = 0;
};

// Paragraphs of words that deflate about as well as a book's text does.
std::string paragraphs(int count, const char* tag) {
  std::string out;
  uint32_t seed = 12345;
  for (int p = 0; p < count; ++p) {
    out += std::string("<") + tag + ">Paragraph " + std::to_string(p);
    for (int w = 0; w < 12; ++w) {
      seed = seed * 1103515245u + 12345u;
      out += ' ';
      for (uint32_t letters = 3 + (seed >> 28), i = 0; i < letters; ++i)
        out += static_cast<char>('a' + ((seed >> (i * 3 % 27)) % 26));
    }
    out += std::string("</") + tag + ">";
  }
  return out;
}

Members epubBook(int paragraphsPerChapter) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  return {{"mimetype", "application/epub+zip"},
          {"META-INF/container.xml",
           head + "<container><rootfiles><rootfile full-path=\"OPS/book.opf\" "
                  "media-type=\"application/oebps-package+xml\"/></rootfiles></container>"},
          {"OPS/book.opf",
           head + "<package><manifest>"
                  "<item id=\"a\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/>"
                  "<item id=\"b\" href=\"b.xhtml\" media-type=\"application/xhtml+xml\"/>"
                  "</manifest><spine><itemref idref=\"a\"/><itemref idref=\"b\"/></spine>"
                  "</package>"},
          {"OPS/a.xhtml", head + "<html><body>" + paragraphs(paragraphsPerChapter, "p") +
                              "<p>End of a.</p></body></html>"},
          {"OPS/b.xhtml", head + "<html><body>" + paragraphs(paragraphsPerChapter, "p") +
                              "<p>End of b.</p></body></html>"}};
}

// The content types name the core properties, which the parser appends to
// the generated document while it reads them.
Members fb3Book(int bodyParagraphs) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  return {{"[Content_Types].xml",
           head + "<Types><Override PartName=\"/docProps/core.xml\" "
                  "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
                  "</Types>"},
          {"_rels/.rels", head + "<Relationships/>"},
          {"fb3/_rels/body.xml.rels", head + "<Relationships/>"},
          {"fb3/description.xml", head + "<fb3-description><title><main>T</main></title>"
                                         "</fb3-description>"},
          {"docProps/core.xml", head + "<coreProperties><category>tale</category>"
                                       "</coreProperties>"},
          {"fb3/body.xml", head + "<fb3-body><section>" + paragraphs(bodyParagraphs, "p") +
                               "<p>End of the body.</p></section></fb3-body>"}};
}

// Notes with relationships of their own: the parser moves the notes part
// behind its relationship part before it reads the document.
Members docxBook(int bodyParagraphs) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::string w = " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
  std::string body = paragraphs(bodyParagraphs, "w:t");
  return {{"[Content_Types].xml", head + "<Types/>"},
          {"_rels/.rels",
           head + "<Relationships><Relationship Id=\"rId1\" Target=\"word/document.xml\" "
                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                  "officeDocument\"/></Relationships>"},
          {"word/document.xml", head + "<w:document" + w + "><w:body><w:p><w:r>" + body +
                                    "<w:t>End of the body.</w:t></w:r></w:p></w:body></w:document>"},
          {"word/_rels/document.xml.rels", head + "<Relationships/>"},
          {"word/_rels/footnotes.xml.rels", head + "<Relationships/>"},
          {"word/footnotes.xml", head + "<w:footnotes" + w + "><w:footnote w:id=\"1\"><w:p><w:r>"
                                     "<w:t>The note.</w:t></w:r></w:p></w:footnote></w:footnotes>"}};
}

struct Opened {
  int64_t archiveBytes = 0;
  int64_t readBytes = 0;
  std::vector<std::u16string> texts;
};

template <typename Parser>
Opened openFromMemory(const Members& members, const std::u16string& extension) {
  Opened opened;
  const std::string archive = lmtest::zipBytes(members, true);
  opened.archiveBytes = static_cast<int64_t>(archive.size());
  auto* bottom = new CountingBytes(archive);
  const lm::LmArchiveStep step = lm::addArchiveLayer(bottom, u"", extension, 1252);
  std::unique_ptr<lm::LmFiles> top(step.top);
  EXPECT_EQ(step.openAnswer, 0);
  if (!top) return opened;
  bottom->delivered = 0;  // what the directory scan read is not the book's
  lm::LmStyleSettings settings;
  Parser book;
  LmOpenParams params{};
  params.requestedCodePage = -1;
  params.defaultCodePage = 1251;
  params.flags = 0x80000000u;  // the whole source, as a real open asks
  book.openFormat(&params, top.get(), &settings);
  book.finishParse();
  opened.readBytes = bottom->delivered;
  for (int32_t i = 0; i < book.getParagraphCount(); ++i)
    opened.texts.emplace_back(book.store.getParagraph(i)->text);
  return opened;
}

bool hasParagraph(const Opened& opened, const std::u16string& text) {
  for (const std::u16string& t : opened.texts)
    if (t.find(text) != std::u16string::npos) return true;
  return false;
}

// Each part inflated once: the archive is read once, give or take the two
// windows of the bottom layer.
void expectReadAboutOnce(const Opened& opened) {
  EXPECT_GT(opened.archiveBytes, 4 * lm::LmFiles::kWindowSize);  // more than the windows hold
  EXPECT_LE(opened.readBytes, opened.archiveBytes + 2 * lm::LmFiles::kWindowSize);
}

TEST(PackageLoading, AnFb3BookWhoseDocumentGrowsIsInflatedOnce) {
  const Opened opened = openFromMemory<lm::LmFormatFB3>(fb3Book(6000), u".fb3");
  expectReadAboutOnce(opened);
  EXPECT_TRUE(hasParagraph(opened, u"Paragraph 5999 "));
  EXPECT_TRUE(hasParagraph(opened, u"End of the body."));
}

TEST(PackageLoading, AnEpubBookIsInflatedOnce) {
  const Opened opened = openFromMemory<lm::LmFormatEPUB>(epubBook(3000), u".epub");
  expectReadAboutOnce(opened);
  EXPECT_TRUE(hasParagraph(opened, u"End of a."));
  EXPECT_TRUE(hasParagraph(opened, u"End of b."));
}

TEST(PackageLoading, ADocxBookWithNoteRelationshipsIsInflatedOnce) {
  const Opened opened = openFromMemory<lm::LmFormatDOCX>(docxBook(6000), u".docx");
  expectReadAboutOnce(opened);
  EXPECT_TRUE(hasParagraph(opened, u"End of the body."));
  EXPECT_TRUE(hasParagraph(opened, u"The note."));
}

}  // namespace
