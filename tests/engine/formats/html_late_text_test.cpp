// An HTML file without a charset declaration whose first letter beyond ASCII
// comes late, after long ASCII markup, is still read in its own encoding.
#include <gtest/gtest.h>

#include "core/base/LmStrings.h"
#include "html_support.h"

namespace {

using lmtest::openHtml;
using lmtest::OpenOptions;

// ASCII paragraphs of about `bytes` bytes before the real text.
std::string asciiLead(size_t bytes) {
  // Whole paragraphs of 52 bytes are added until the size is reached, so the result may run past
  // it by less than one paragraph: a request for 100 gives 104.
  std::string lead;
  while (lead.size() < bytes) lead += "<p class=\"x\">Plain ASCII words come first here.</p>\n";
  return lead;
}

// The letters from U+0410 to U+044F lie in the same order from 0xC0 to 0xFF, so U+0412 becomes
// 0xC2. Other units are cut to their low byte, which is right for ASCII alone.
std::string windows1251(const std::u16string& text) {
  std::string out;
  for (char16_t c : text)
    out.push_back(c >= 0x0410 && c <= 0x044F ? static_cast<char>(c - 0x0410 + 0xC0)
                                             : static_cast<char>(c));
  return out;
}

TEST(HtmlLateText, DetectionLooksWhereTheTextLeavesAscii) {
  const std::u16string russian =
      u"\u0412\u043E\u0439\u043D\u0430 \u0438 \u043C\u0438\u0440 \u2014 "
      u"\u0440\u043E\u043C\u0430\u043D \u043E \u0432\u043E\u0439\u043D\u0435.";
  const std::u16string cyrillic = u"\u0412\u043E\u0439\u043D\u0430 \u0438 \u043C\u0438\u0440";
  OpenOptions detect;
  detect.codePage = -1;
  // This fallback has no Cyrillic letters, so the expected words can appear only if detection
  // found the real encoding.
  detect.defaultCodePage = 1252;
  for (size_t lead : {size_t{100}, size_t{20000}, size_t{70000}}) {
    std::string text;
    for (int i = 0; i < 20; ++i) text += lm::toUtf8(russian) + " ";
    auto utf8 = openHtml("<html><body>" + asciiLead(lead) + "<p>" + text + "</p></body></html>",
                         detect);
    EXPECT_NE(utf8.texts().back().find(cyrillic), std::u16string::npos) << "UTF-8 after " << lead;

    std::string ansi;
    for (int i = 0; i < 20; ++i) {
      std::u16string line = russian;
      // The dash lies outside the range that windows1251 maps and would be cut to the control byte
      // 0x14, so a hyphen takes its place first.
      line.replace(line.find(u'\u2014'), 1, u"-");
      ansi += windows1251(line) + " ";
    }
    auto cp1251 = openHtml("<html><body>" + asciiLead(lead) + "<p>" + ansi + "</p></body></html>",
                           detect);
    EXPECT_NE(cp1251.texts().back().find(cyrillic), std::u16string::npos)
        << "Windows-1251 after " << lead;
  }
}

}  // namespace
