// Paging back through a book reopened in its middle, as a reader does after
// a restart: every page found backwards is the page that paging forwards
// from the book's start showed, over hundreds of pages of a novel-sized
// book with chapters on new pages, dialogue, poems, emphasis, footnotes and
// hyphenation.
#include <string>
#include <vector>

#include "page_host.h"

namespace {

using lmtest::PageHost;

// A deterministic novel of about 0.6 MB: chapters with titles and
// epigraphs, paragraphs from one line to a page long, dialogue, poems,
// words in italics and bold, and footnotes.
std::string novel() {
  uint32_t seed = 271828;
  auto next = [&](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  static const char* kWords[] = {
      "the",       "of",          "and",     "to",        "in",         "was",    "he",
      "that",      "it",          "his",     "her",       "with",       "had",    "for",
      "she",       "not",         "at",      "but",       "on",         "him",    "said",
      "Levin",     "Anna",        "Vronsky", "Kitty",     "Oblonsky",   "Dolly",  "Karenin",
      "carriage",  "conversation", "understood", "nevertheless", "incomprehensible", "country",
      "peasants",  "mowing",      "station", "extraordinarily", "disappointment", "husband",
      "everything", "remembered", "happiness", "considerations", "responsibility", "brother",
      "Sergey",    "Ivanovitch",  "Stepan",  "Arkadyevitch", "Moscow",  "Petersburg", "morning"};
  auto sentence = [&](std::string& out, int words) {
    for (int w = 0; w < words; ++w) {
      std::string word = kWords[next(std::size(kWords))];
      if (w == 0) word[0] = static_cast<char>(std::toupper(word[0]));
      if (w) out += ' ';
      const uint32_t kind = next(60);
      if (kind == 0) out += "<emphasis>" + word + "</emphasis>";
      else if (kind == 1) out += "<strong>" + word + "</strong>";
      else out += word;
      if (w + 1 < words && next(9) == 0) out += ',';
    }
    out += next(5) == 0 ? "?" : ".";
  };
  std::string body;
  std::string notes;
  int noteCount = 0;
  for (int chapter = 1; chapter <= 30; ++chapter) {
    body += "<section><title><p>Chapter " + std::to_string(chapter) + "</p></title>\n";
    if (chapter % 7 == 1) {
      body += "<epigraph><p>";
      sentence(body, 8);
      body += "</p><text-author>Anonymous</text-author></epigraph>\n";
    }
    const int paragraphs = 20 + static_cast<int>(next(60));
    for (int p = 0; p < paragraphs; ++p) {
      if (next(25) == 0) {
        body += "<poem><stanza>";
        for (int v = 0; v < 4; ++v) {
          body += "<v>";
          sentence(body, 5);
          body += "</v>";
        }
        body += "</stanza></poem>\n";
        continue;
      }
      body += next(4) == 0 ? "<p>\xE2\x80\x94 " : "<p>";
      const int sentences = next(6) == 0 ? 1 : 1 + static_cast<int>(next(next(8) == 0 ? 30 : 7));
      for (int s = 0; s < sentences; ++s) {
        if (s) body += ' ';
        sentence(body, 4 + static_cast<int>(next(18)));
        if (next(70) == 0) {
          ++noteCount;
          const std::string id = "n" + std::to_string(noteCount);
          body += "<a l:href=\"#" + id + "\" type=\"note\">[" + std::to_string(noteCount) + "]</a>";
          notes += "<section id=\"" + id + "\"><title><p>" + std::to_string(noteCount) +
                   "</p></title><p>";
          sentence(notes, 6 + static_cast<int>(next(30)));
          notes += "</p></section>\n";
        }
      }
      body += "</p>\n";
    }
    body += "</section>\n";
  }
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
         "xmlns:l=\"http://www.w3.org/1999/xlink\"><description><title-info>"
         "<book-title>A long novel</book-title><lang>en</lang></title-info></description><body>" +
         body + "</body><body name=\"notes\">" + notes + "</body></FictionBook>\n";
}

class PageBack : public PageHost {
 protected:
  struct Page {
    int32_t start, end;
  };

  Page current() {
    EXPECT_NE(repaint(), nullptr);
    LmPageCount count{};
    EXPECT_EQ(tlm_getPageCount(engine_, &count), 0);
    return {count.pageStart, count.pageEnd};
  }

  std::vector<Page> pageForwards();

  // Reopens the book at a position, as a reader restarts where it stopped.
  bool reopenAt(int32_t position) {
    if (tlm_closeBook(engine_) != 0) return false;
    lmtest::resetRecording();
    request_ = LmOpenParams{};
    request_.requestedCodePage = -1;
    request_.defaultCodePage = 1251;
    request_.startPosition = position;
    if (tlm_openBook(engine_, path_.c_str(), &request_) != 0) return false;
    return lmtest::waitForJobEnd(TLM_JOB_OPEN_BOOK);
  }
};

// Pages forwards from the first page to the last.
std::vector<PageBack::Page> PageBack::pageForwards() {
  EXPECT_EQ(current().start, 0);
  std::vector<Page> pages{current()};
  while (pages.size() < 100000 && tlm_gotoPosition(engine_, TLM_GOTO_NEXT_PAGE, 0) == 0)
    pages.push_back(current());
  return pages;
}

TEST_F(PageBack, PagesFoundBackwardsFromAReopenedMiddle) {
  ASSERT_TRUE(openText(novel(), "novel.fb2"));
  struct Case {
    bool sectionsOnNewPage, twoColumns;
    // Paging forwards passes every section's start, so that the pages
    // found backwards are those paging forwards showed, each ending where
    // the page after it starts. Without such starts (and in two columns,
    // where a section may start in a right column) several starts may end
    // where a page starts; the first is taken, and once it differs from
    // the page paging forwards showed, a page found backwards may reach
    // into the page after it: no text is left out.
    bool forwardPages, meetsNext;
  } cases[] = {
      {true, false, true, true},
      {false, false, false, false},
      {true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sections on new pages " << c.sectionsOnNewPage
                                    << ", two columns " << c.twoColumns);
    LmProfile p = profile();
    p.sectiononnewpage = c.sectionsOnNewPage;
    p.twoColumns = c.twoColumns;
    ASSERT_NE(show(p), nullptr);
    ASSERT_EQ(tlm_gotoPosition(engine_, TLM_GOTO_POSITION, 0), 0);
    const std::vector<Page> forwards = pageForwards();
    ASSERT_GT(forwards.size(), 200u);
    ASSERT_GE(forwards.back().end, engine_->book()->getSymbolCount());

    // The reopened book remembers no page: each turn back searches.
    const size_t middle = forwards.size() / 2;
    ASSERT_TRUE(reopenAt(forwards[middle].start));
    ASSERT_NE(show(p), nullptr);
    Page after = current();
    ASSERT_EQ(after.start, forwards[middle].start);
    size_t turns = 0;
    for (; after.start > 0 && turns < forwards.size(); ++turns) {
      ASSERT_EQ(tlm_gotoPosition(engine_, TLM_GOTO_PREVIOUS_PAGE, 0), 0);
      const Page found = current();
      ASSERT_LT(found.start, after.start);
      if (c.forwardPages) {
        ASSERT_EQ(found.start, forwards[middle - turns - 1].start) << "page " << middle - turns - 1;
        ASSERT_EQ(found.end, forwards[middle - turns - 1].end) << "page " << middle - turns - 1;
      }
      if (c.meetsNext) {
        ASSERT_EQ(found.end, after.start) << "at " << after.start;
      } else {
        ASSERT_GE(found.end, after.start) << "at " << after.start;
      }
      after = found;
    }
    EXPECT_EQ(after.start, 0);
    if (c.forwardPages) {
      EXPECT_EQ(turns, middle);
    }
    EXPECT_EQ(tlm_gotoPosition(engine_, TLM_GOTO_PREVIOUS_PAGE, 0), -1);
  }
}

}  // namespace
