// The text of a book read page by page, as a host that copies or reads
// aloud does: the joined texts of consecutive pages give every word once,
// also where a page begins with a change of style.
#include <string>
#include <vector>

#include "model/LmStyleWords.h"
#include "page_host.h"

namespace {

using lmtest::PageHost;

class PageText : public PageHost {
 protected:
  static std::vector<std::u16string> wordsOf(const LmWChar* text) {
    std::vector<std::u16string> out;
    std::u16string word;
    for (const LmWChar* c = text; c && *c; ++c) {
      if (*c == u' ' || *c == u'\r' || *c == u'\n') {
        if (!word.empty()) out.push_back(word);
        word.clear();
      } else {
        word.push_back(*c);
      }
    }
    if (!word.empty()) out.push_back(word);
    return out;
  }

  // The words of every page, from the first page to the last.
  std::vector<std::u16string> pagedWords(int32_t& styledStarts) {
    std::vector<std::u16string> out;
    styledStarts = 0;
    tlm_gotoPosition(engine_, TLM_GOTO_FIRST_PAGE, 0);
    LmPageCount count{};
    do {
      EXPECT_EQ(tlm_getPageCount(engine_, &count), 0);
      if (count.pageStart > 0 && startsStyled(count.pageStart)) ++styledStarts;
      for (std::u16string& w :
           wordsOf(tlm_getTextByPositionSTD(engine_, count.pageStart, count.pageEnd - 1, false)))
        out.push_back(std::move(w));
    } while (!count.atEnd && tlm_gotoPosition(engine_, TLM_GOTO_NEXT_PAGE, 0) == 0);
    return out;
  }

  // Whether the unit before the page's start is a style or link code.
  bool startsStyled(int32_t start) {
    const lm::LmFormat& book = *engine_->book();
    const int32_t k = book.store.findParagraphNum(start);
    const lm::LmOneParagraph* p = book.store.getParagraph(k);
    const int32_t at = start - p->firstSymbol;
    return at > 0 && lm::isInBandCode(p->text[static_cast<size_t>(at - 1)]);
  }
};

// Every paragraph starts with a word in bold or a link, and words in bold
// stand inside the paragraphs too, so that pages begin on both.
TEST_F(PageText, PagesThatBeginWithAStyleChangeJoinWithEveryWordOnce) {
  std::string body;
  for (int p = 0; p < 60; ++p) {
    body += "<p>";
    body += p % 2 ? "<strong>Chapter</strong>" : "<a l:href=\"#n\">Linked</a>";
    for (int w = 0; w < 40; ++w)
      body += w % 7 == 3 ? " <strong>bold" + std::to_string(w) + "</strong>"
                         : " word" + std::to_string(p) + "x" + std::to_string(w);
    body += "</p>\n";
  }
  const std::string book =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
      "xmlns:l=\"http://www.w3.org/1999/xlink\"><description><title-info>"
      "<book-title>Styled starts</book-title></title-info></description><body><section>" +
      body + "</section></body></FictionBook>\n";
  ASSERT_TRUE(openText(book, "styled.fb2"));
  ASSERT_NE(show(profile()), nullptr);
  int32_t styledStarts = 0;
  const std::vector<std::u16string> paged = pagedWords(styledStarts);
  EXPECT_GT(styledStarts, 0);  // the book has pages that show the fault
  const int32_t total = engine_->book()->getSymbolCount();
  const std::vector<std::u16string> whole =
      wordsOf(tlm_getTextByPositionSTD(engine_, 0, total - 1, false));
  ASSERT_GT(whole.size(), 2000u);
  size_t at = 0;
  while (at < paged.size() && at < whole.size() && paged[at] == whole[at]) ++at;
  EXPECT_EQ(at, whole.size()) << "first difference at word " << at;
  EXPECT_EQ(paged.size(), whole.size());
}

}  // namespace
