// The plain-text parser: UTF-8 and single-byte text is appended a run of
// characters at a time, UTF-16 text a character at a time; both must build
// the same model of the same text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/LmStrings.h"
#include "engine/model/memory_files.h"
#include "formats/LmFormatTXT.h"
#include "markup_support.h"
#include "model/LmCodePages.h"

namespace {

using lmtest::MemoryFiles;

struct Parsed {
  std::unique_ptr<MemoryFiles> layer;
  std::unique_ptr<lm::LmFormatTXT> model;
};

Parsed parse(std::string bytes, int32_t codePage, int64_t maxModelBytes) {
  Parsed p;
  p.layer = std::make_unique<MemoryFiles>(std::move(bytes));
  p.model = std::make_unique<lm::LmFormatTXT>();
  p.model->maxModelBytes = maxModelBytes;
  LmOpenParams request{};
  request.requestedCodePage = codePage;
  request.defaultCodePage = 1251;
  lm::LmStyleSettings settings;
  p.model->openFormat(&request, p.layer.get(), &settings);
  return p;
}

// Byte offset in the UTF-8 form of every unit of a text (BMP only), and of
// its end.
std::vector<int32_t> utf8Offsets(const std::u16string& text) {
  std::vector<int32_t> offsets;
  int32_t at = 0;
  for (char16_t u : text) {
    offsets.push_back(at);
    at += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
  }
  offsets.push_back(at);
  return offsets;
}

std::u16string repeated(std::u16string_view piece, int times) {
  std::u16string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Text that takes every turn of the parser: line ends of both kinds, a lone
// CR, empty lines, tabs, leading and inner blanks, controls, soft hyphens,
// no-break spaces, units the model refuses, a line that is blanks only,
// inner runs of blanks longer than eight, lines that end on a block of
// eight or sixteen bytes, blanks alone after a no-break space,
// characters of two and three bytes (one across the first chunk's end), a
// line of 20000 letters and a blank, and one of 40000 letters without any.
std::u16string sampleText() {
  std::u16string text = u"First line.\r\nSecond\tline  with  blanks\r\n\r\n   Leading blanks\n";
  text += u"Soft\u00ADhy\u00ADphens and no\u00A0break\u00A0spaces\rafter a lone CR\n";
  text += u"Controls\u0001\u0007 dropped, refused \uE401\uE7FF units\n\n\n";
  text += u"   \t \n\u00A0\u00A0\n";
  text += u"Inner blanks" + std::u16string(19, u' ') + u"of every length:        done\n";
  text += u"#A line ending on a block\n";  // 1 + 8 * 3 bytes
  text += u"#" + repeated(u"sixteen!", 4) + u"\n";  // 1 + 16 * 2 bytes
  text += u"\u00A0" + std::u16string(20, u' ') + u"\n";  // blanks only after a no-break space
  text += u"\u0410\u043D\u043D\u0430 \u041A\u0430\u0440\u0435\u043D\u0438\u043D\u0430 \u2014 \u4E66\n";
  text += repeated(u"\u0436", 0x8000 / 2 - 20) + u"\u0436 across the chunk end\n";
  text += repeated(u"a", 20000) + u" tail of the long line\n";
  text += repeated(u"b", 40000) + u"\n";
  text += u"Last line without a line feed \u00AD";
  return text;
}

void expectSameModel(const lm::LmFormat& runs, const lm::LmFormat& units,
                     const std::vector<int32_t>& offsets) {
  // UTF-16 offsets count two bytes a unit.
  lmtest::expectSameParagraphs(runs, units, [&](int32_t offset) {
    return offsets[static_cast<size_t>(offset / 2)];
  });
}

TEST(PlainText, RunsBuildTheModelCharactersBuild) {
  const std::u16string text = sampleText();
  const std::string utf8 = lm::toUtf8(text);
  const std::string utf16 = lmtest::utf16Bytes(text, false);
  const std::vector<int32_t> offsets = utf8Offsets(text);
  ASSERT_EQ(static_cast<size_t>(offsets.back()), utf8.size());
  const int64_t unlimited = lm::LmFormat::kMaxModelBytes;
  // The limits cut the book early and inside the 40000-letter line.
  for (int64_t limit : {unlimited, int64_t{40000}, int64_t{150000}}) {
    SCOPED_TRACE("model limit " + std::to_string(limit));
    const Parsed runs = parse(utf8, lm::kCodePageUtf8, limit);
    const Parsed units = parse(utf16, lm::kCodePageUtf16Le, limit);
    expectSameModel(*runs.model, *units.model, offsets);
    EXPECT_EQ(runs.model->modelCut != 0, limit != unlimited);
  }
}

TEST(PlainText, LinesAndBlanks) {
  const Parsed p = parse("  one\r\ntwo\t three\r\n\r\nfour\rfive\n\n", lm::kCodePageUtf8,
                         lm::LmFormat::kMaxModelBytes);
  EXPECT_EQ(lmtest::visible(lmtest::paragraphTexts(*p.model)), "[one][two  three][fourfive]");
  const lm::LmOneParagraph& second = *p.model->store.getParagraph(1);
  EXPECT_EQ(second.sourceStart, 7);
  EXPECT_EQ(second.sourceEnd, 16);  // the last character, not the line end
  EXPECT_NE(p.model->store.getParagraph(2)->style.paraStyle & lm::kParaLineBreak, 0u);
}

TEST(PlainText, ALongLineIsCutAfterItsFirstNonLetterPastTheLimit) {
  const std::string line = std::string(20000, 'x') + "yz, and on";
  const Parsed p = parse(line, 1252, lm::LmFormat::kMaxModelBytes);
  ASSERT_EQ(p.model->getParagraphCount(), 2);
  EXPECT_EQ(p.model->store.getParagraph(0)->text.size(), 20003u);  // up to the comma
  EXPECT_EQ(lm::toUtf8(p.model->store.getParagraph(1)->text), "and on");
}

}  // namespace
