#include <gtest/gtest.h>

#include <random>

#include "core/base/LmCharTable.h"
#include "core/base/LmLog.h"
#include "memory_files.h"
#include "model_fixture.h"
#include "support/recording_host.h"

namespace {

using namespace lm;
using lmtest::MemoryFiles;
using lmtest::TestFormat;
using namespace std::literals;

std::u16string orNull(const char16_t* text) { return text ? std::u16string(text) : u"<null>"; }

TEST(Queries, FindTextRefusesUnusableQueries) {
  TestFormat m;
  m.paragraph(u"a b c");
  m.searchResults.push_back(LmOneSearchResult{});
  EXPECT_EQ(m.findText(u"a"), 1);
  EXPECT_TRUE(m.searchResults.empty());
  EXPECT_EQ(m.findText(std::u16string(32, u'a').c_str()), 1);
  EXPECT_EQ(m.findText(nullptr), 1);
  EXPECT_EQ(m.findText(u"??"), 1);
  TestFormat empty;
  EXPECT_EQ(empty.findText(u"word"), 1);
}

TEST(Queries, FindTextMatches) {
  TestFormat m;
  m.paragraph(u"The Quick, brown fox");        // 0..19
  m.text(u"jumps ").link(u"#n").text(u"over").newParagraph();  // 20..
  m.paragraph(u"the lazy dog");
  struct Case {
    const char16_t* query;
    std::vector<std::pair<int32_t, int32_t>> hits;
  } cases[] = {
      {u"quick", {{4, 8}}},
      {u"QUICK;", {{4, 9}}},  // any punctuation matches any punctuation
      {u"br?wn", {{11, 15}}},
      {u"fox jumps", {{17, 24}}},  // across a paragraph boundary
      {u"jumps over", {{20, 33}}},  // a hidden name is skipped
      {u"the", {{0, 2}, {34, 36}}},
      {u"cat", {}},
  };
  for (const auto& c : cases) {
    const int32_t answer = m.findText(c.query);
    EXPECT_EQ(answer, c.hits.empty() ? 1 : 0) << std::string(c.query, c.query + 3);
    ASSERT_EQ(m.searchResults.size(), c.hits.size()) << std::string(c.query, c.query + 3);
    for (size_t i = 0; i < c.hits.size(); ++i) {
      EXPECT_EQ(m.searchResults[i].start, c.hits[i].first);
      EXPECT_EQ(m.searchResults[i].end, c.hits[i].second);
    }
  }
  m.findText(u"lazy");
  ASSERT_EQ(m.searchResults.size(), 1u);
  EXPECT_EQ(m.searchResults[0].contextText, u"the \x16lazy\x17 dog");
}

// Every hit keeps its context: a query that matches nearly everywhere stops
// at the limit with the hits found so far and a log line.
TEST(Queries, FindTextStopsAtItsHitLimit) {
  TestFormat m;
  m.paragraph(u"ab ab ab ab ab");
  m.maxSearchHits = 3;
  lmtest::resetRecording();
  lm::setLogCallback(lmtest::recordLog);
  EXPECT_EQ(m.findText(u"ab"), 0);
  lm::setLogCallback(nullptr);
  ASSERT_EQ(m.searchResults.size(), 3u);
  EXPECT_EQ(m.searchResults[2].start, 6);
  EXPECT_TRUE(lmtest::hasLogLine(u"search stopped: hits found 3", 2));
  m.maxSearchHits = 5;
  EXPECT_EQ(m.findText(u"ab"), 0);
  EXPECT_EQ(m.searchResults.size(), 5u);
}

// Each hit's context goes on reading from where the one before left its
// paragraph, with the hidden state there: hidden text that began before a
// hit's context stays out of the next one.
TEST(Queries, HitContextsKeepTheHiddenStateOfTheTextBeforeThem) {
  TestFormat m;
  std::u16string hidden;
  for (int i = 0; i < 39; ++i) hidden += u"h ";
  m.text(u"yyyyyyyyy yyyyyyyyy yyyyyyyyy yyyyyyyyy yyyyyyyyy yyyyyyyyy yyyyyyyyy yyyyyyyyy ");
  m.generated(u"\x01" + hidden + u"\x04");
  m.text(u" ab ab ab").newParagraph();
  ASSERT_EQ(m.findText(u"ab"), 0);
  ASSERT_EQ(m.searchResults.size(), 3u);
  for (const LmOneSearchResult& hit : m.searchResults) {
    EXPECT_EQ(hit.contextText.find(u'h'), std::u16string::npos) << hit.start;
    EXPECT_NE(hit.contextText.find(u"\x16" u"ab\x17"), std::u16string::npos) << hit.start;
  }
}

// The normal form of a text as the search sees it, with the position of each unit.
void naiveNormalise(const TestFormat& m, std::u16string& text, std::vector<int32_t>& positions) {
  for (int32_t i = 0; i < m.getParagraphCount(); ++i) {
    const LmOneParagraph& p = *m.store.getParagraph(i);
    if (text.empty() || text.back() != u' ') {
      text.push_back(u' ');
      positions.push_back(p.firstSymbol);
    }
    bool hidden = false;
    for (int32_t k = 0; k < p.length; ++k) {
      char16_t u = p.text[static_cast<size_t>(k)];
      if (u == 1 || u == 2 || u == 14) hidden = true;
      if (u == 3 || u == 4 || u == 15) hidden = false;
      if (hidden || u < 32 || isInBandCode(u)) continue;
      if (isLetterOrDigit(u)) {
        u = toLowerChar(u);
      } else if (lm::isPunctuation(u)) {
        u = u'.';
      } else if (u == u' ') {
        if (text.back() == u' ') continue;
      } else {
        continue;
      }
      text.push_back(u);
      positions.push_back(p.firstSymbol + k);
    }
  }
}

TEST(Queries, FindTextAgreesWithANaiveSearch) {
  std::mt19937 random(99);
  const char16_t alphabet[] = u"abAB .,";
  for (int round = 0; round < 200; ++round) {
    TestFormat m;
    const int paragraphs = 1 + static_cast<int>(random() % 5);
    for (int i = 0; i < paragraphs; ++i) {
      const int len = 1 + static_cast<int>(random() % 30);
      for (int k = 0; k < len; ++k) {
        switch (random() % 12) {
          case 0: m.link(u"ab"); break;
          case 1: m.on(kCharBold); break;
          default: m.text(std::u16string(1, alphabet[random() % 7])); break;
        }
      }
      m.text(u"a").newParagraph();
    }
    std::u16string query;
    const int qlen = 2 + static_cast<int>(random() % 4);
    for (int k = 0; k < qlen; ++k) query.push_back(u"ab."[random() % 3]);
    std::u16string text;
    std::vector<int32_t> positions;
    naiveNormalise(m, text, positions);
    std::vector<std::pair<int32_t, int32_t>> expected;
    for (size_t at = 0; at + query.size() <= text.size(); ++at)
      if (text.compare(at, query.size(), query) == 0)
        expected.emplace_back(positions[at], positions[at + query.size() - 1]);
    m.findText(query.c_str());
    ASSERT_EQ(m.searchResults.size(), expected.size()) << round;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(m.searchResults[i].start, expected[i].first) << round;
      EXPECT_EQ(m.searchResults[i].end, expected[i].second) << round;
    }
  }
}

TEST(Queries, TextByPosition) {
  TestFormat m;
  m.paragraph(u"Hello wonderful world");  // 0..20
  m.text(u"See ").image(u"pic.png").text(u" here").newParagraph();  // 21..
  m.paragraph(u"Last\xAD" u"word");
  const int32_t second = 21;
  const int32_t third = m.store.getParagraph(2)->firstSymbol;
  struct Case {
    int32_t start, end;
    bool clean;
    std::u16string expected;
  } cases[] = {
      {8, 9, false, u"wonderful"},                 // widened to the whole word
      {3, 7, false, u"Hello wonderful"},
      {18, second + 1, false, u"world\r\nSee"},
      {second, second + 6, false, u"See *"},
      {second, third, false, u"See * here\r\nLastword"},
      {third, third + 1, false, u"Lastword"},
      {0, 9, true, u"Hello wonderful"},
      {-1, 3, false, u"<null>"},
      {5, 2, false, u"<null>"},
      {0, 1000, false, u"<null>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(orNull(m.getTextByPosition(c.start, c.end, c.clean)), c.expected)
        << c.start << "-" << c.end;

  // A word cut at the start left to the range before: ranges that meet
  // join into the text, each word once; a range inside such a word gives
  // nothing.
  const Case cut[] = {
      {8, 9, false, u"<null>"},
      {3, 7, false, u"wonderful"},
      {0, 8, false, u"Hello wonderful"},
      {9, 20, false, u"world"},
      {18, second + 1, false, u"\r\nSee"},
      {third + 2, third + 3, false, u"<null>"},
      {third, third + 3, false, u"Lastword"},
  };
  for (const auto& c : cut)
    EXPECT_EQ(orNull(m.getTextByPosition(c.start, c.end, c.clean, true)), c.expected)
        << c.start << "-" << c.end;
}

// Widening to whole words stops at a word longer than the widening limit:
// such a word (a run without spaces) is cut at the range.
TEST(Queries, TextByPositionWidensLongWordsNoFurtherThanTheLimit) {
  const int32_t limit = LmFormat::kMaxWordWidening;
  TestFormat m;
  m.paragraph(u"lead " + std::u16string(3 * size_t(limit), u'x') + u" tail");
  const int32_t run = 5;  // the run's first position
  const int32_t middle = run + limit + 100;
  struct Case {
    int32_t start, end;
    size_t expected;  // length of the answer
  } cases[] = {
      {middle, middle + 99, 100},                     // inside the run: the range only
      {run, run + 9, 10},                             // the run's start: cut after the range
      {run + 3 * limit - 10, run + 3 * limit + 1, 15},  // the run's end: "xxxxxxxxxx tail"
      {run + limit, run + limit, size_t(limit) + 1},  // the limit back, and no further
      {run + limit - 1, run + limit, size_t(limit) + 1},  // just within the limit back
  };
  for (const auto& c : cases) {
    const char16_t* text = m.getTextByPosition(c.start, c.end, false);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text).size(), c.expected) << c.start << "-" << c.end;
  }
  // A short word beside a long run is still widened as a whole.
  EXPECT_EQ(orNull(m.getTextByPosition(1, 2, false)), u"lead");
}

// Ranges that meet, each leaving a word cut at its start to the range
// before, join into the text with every unit once, also where they meet
// inside a run longer than the widening limit.
TEST(Queries, TextOfMeetingRangesJoinsAlsoInsideLongRuns) {
  const int32_t limit = LmFormat::kMaxWordWidening;
  std::u16string run;
  for (int32_t i = 0; i < 3 * limit; ++i) run.push_back(static_cast<char16_t>(u'a' + i % 26));
  const std::u16string line =
      u"lead " + run + u" mid " + run.substr(0, size_t(limit) / 2) + u" tail";
  TestFormat m;
  m.paragraph(line);
  const int32_t total = static_cast<int32_t>(line.size());
  auto letters = [](std::u16string text) {
    std::erase(text, u' ');
    return text;
  };
  auto piece = [&](int32_t from, int32_t to) {
    const char16_t* text = m.getTextByPosition(from, to, false, true);
    return std::u16string(text ? text : u"");
  };
  const std::vector<int32_t> cutSets[] = {
      {7, limit + 7, 2 * limit + 20, 3 * limit},  // inside the long run, the last near its end
      {3, 3 * limit + 7, 3 * limit + 10 + limit / 4},  // inside "lead", "mid" and the short run
  };
  for (const auto& cuts : cutSets) {
    std::u16string joined;
    int32_t from = 0;
    for (int32_t cut : cuts) {
      joined += piece(from, cut - 1);
      from = cut;
    }
    joined += piece(from, total - 1);
    EXPECT_EQ(letters(joined), letters(line)) << cuts[0];
  }
}

TEST(Queries, WordAt) {
  TestFormat m;
  m.paragraph(u"It's a well-known fact, isn't it?");
  struct Case {
    int32_t position, limit;
    std::u16string expected;
  } cases[] = {
      {1, 1, u"It's"},
      {9, 9, u"well-known"},
      {22, 22, u"fact"},  // the comma ends the word before it
      {19, 19, u"fact"},
      {26, 26, u"isn't"},
      {32, 40, u"<null>"},  // the limit lies past the book
  };
  for (const auto& c : cases)
    EXPECT_EQ(orNull(m.getWordAt(c.position, c.limit)), c.expected) << c.position;
}

TEST(Queries, EmbeddedNames) {
  TestFormat m;
  m.text(u"a").link(u"#note1").text(u"b").image(u"img/p.png").text(u"c").newParagraph();
  m.generated(u"\x0E" u"1234:2\x0F\x0A"sv).newParagraph();
  m.text(u"no marks here").newParagraph();
  const std::u16string_view t = m.store.getParagraph(0)->text;
  const int32_t imageClose = static_cast<int32_t>(t.find(u'\x03'));
  const int32_t rowClose = m.store.getParagraph(1)->firstSymbol + 7;
  struct Case {
    int32_t position, kind;
    std::u16string expected;
  } cases[] = {
      {imageClose, 1, u"img/p.png"},
      {imageClose, 0, u"note1"},       // the '#' is dropped
      {2, 0, u""},                      // before the closing mark
      {rowClose, 2, u"1234:2"},
      {rowClose + 5, 1, u"img/p.png"},  // searched back through earlier paragraphs
      {imageClose, 3, u""},
      {-1, 0, u""},
      {10000, 0, u""},
  };
  for (const auto& c : cases) {
    std::u16string name = u"stale";
    m.getEmbeddedName(c.position, name, c.kind);
    EXPECT_EQ(name, c.expected) << c.position << " kind " << c.kind;
  }
}

TEST(Queries, Tables) {
  TestFormat m;
  LmOneTable table;
  table.id = 1234;
  m.addTable(table);
  EXPECT_EQ(m.findTableByName(u"table:1234"), &m.tables[0]);
  EXPECT_EQ(m.findTableByName(u"#table:1234"), &m.tables[0]);
  EXPECT_EQ(m.findTableByName(u"tab:1234"), nullptr);
  EXPECT_EQ(m.findTableByName(u"table:99"), nullptr);
  EXPECT_EQ(m.findTableByName(u"table:99999999999999"), nullptr);
  EXPECT_EQ(m.getTableById(1234), &m.tables[0]);
  // Tables added after a lookup are found; of two with one id, the first.
  for (int32_t id : {7, 1234, -1, 7}) {
    table.id = id;
    m.addTable(table);
  }
  EXPECT_EQ(m.getTableById(1234), &m.tables[0]);
  EXPECT_EQ(m.getTableById(7), &m.tables[1]);
  EXPECT_EQ(m.getTableById(-1), &m.tables[3]);
  EXPECT_EQ(m.getTableById(8), nullptr);
  m.clearModel();
  EXPECT_EQ(m.getTableById(7), nullptr);
  table.id = 5;
  m.addTable(table);
  EXPECT_EQ(m.getTableById(5), &m.tables[0]);
}

struct ItemFormat : TestFormat {
  const LmSourceItem* getItem(int32_t n) override {
    return n == 2 ? &item : nullptr;
  }
  LmSourceItem item{u"\\OEBPS\\text\\ch1.xhtml", u"ch2.xhtml#sec"};
};

TEST(Queries, LinkTargets) {
  std::vector<LmFileZipEntry> members(2);
  members[0].name = u"\\OEBPS\\text\\ch2.xhtml";
  members[1].name = u"\\OEBPS\\text\\ch3.xhtml";
  MemoryFiles files("", members);
  ItemFormat m;
  m.open(&files);
  int32_t loaded = 0;
  std::u16string target = u"x";
  EXPECT_EQ(m.findTargetPosition(target, true, loaded), nullptr);  // no links at all
  m.addLinkAt(u"Intro", 5, 0);
  m.addLinkAt(u"\\OEBPS\\text\\ch2.xhtml#sec", 40, 0);
  m.addLinkAt(u"\\OEBPS\\text\\ch3.xhtml#end", 70, 0);
  m.addLinkAt(u"#lonely", 90, 0);
  struct Case {
    std::u16string target;
    int32_t start;  // -1: none
  } cases[] = {
      {u"intro", 5},
      {u"?-2.", 40},                  // a source item's path and fragment
      {u"?-3.", -1},                  // no such item
      {u"?1.#end", 70},               // member index and the text after the '.'
      {u"\\book\\x.html#lonely", 90}, // the fragment alone
      {u"nothing", -1},
  };
  for (const auto& c : cases) {
    std::u16string t = c.target;
    const LmOneLink* link = m.findTargetPosition(t, true, loaded);
    EXPECT_EQ(link ? link->start : -1, c.start) << std::string(c.target.begin(), c.target.end());
  }
  std::u16string name = u"?-2.";
  EXPECT_TRUE(m.expandItemLink(name));
  EXPECT_EQ(name, u"\\OEBPS\\text\\ch2.xhtml#sec");
  std::u16string other = u"?2.";
  EXPECT_FALSE(m.expandItemLink(other));
  EXPECT_EQ(loaded, 0);
}

// Links are found by name, case folded: the first of the name from a place
// in the list on, else the first before it. Links added after a lookup are
// found, and an emptied model finds none of the old ones.
TEST(Queries, LinksByNameInListOrder) {
  TestFormat m;
  m.addLinkAt(u"a", 10, 0);
  m.addLinkAt(u"B", 20, 0);
  m.addLinkAt(u"a", 30, 0);
  m.addLinkAt(u"c", 40, 0);
  struct Case {
    std::u16string name;
    size_t from;
    int64_t found;
  } cases[] = {
      {u"a", 0, 0}, {u"A", 1, 2}, {u"a", 2, 2}, {u"a", 3, 0},   {u"b", 0, 1},
      {u"b", 2, 1}, {u"c", 9, 3}, {u"d", 0, -1}, {u"", 0, -1}, {u"ab", 0, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(m.findLinkFrom(c.name, c.from), c.found)
        << std::string(c.name.begin(), c.name.end()) << " from " << c.from;
  m.addLinkAt(u"A", 50, 0);
  EXPECT_EQ(m.findLinkFrom(u"a", 3), 4);
  int32_t loaded = 0;
  std::u16string target = u"A";
  const LmOneLink* first = m.findTargetPosition(target, true, loaded);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->start, 10);
  m.clearModel();
  EXPECT_EQ(m.findLinkFrom(u"a", 0), -1);
  m.addLinkAt(u"c", 70, 0);
  EXPECT_EQ(m.findLinkFrom(u"c", 0), 0);
  EXPECT_EQ(m.findLinkFrom(u"a", 0), -1);
}

TEST(Queries, ImagesByName) {
  std::vector<LmFileZipEntry> members(2);
  members[0].name = u"\\images\\cover.jpg";
  members[0].uncompressedSize = 1234;
  members[1].name = u"\\images\\b.png";
  members[1].uncompressedSize = 77;
  MemoryFiles files("", members);
  TestFormat m;
  m.open(&files);
  std::u16string star = u"*";
  EXPECT_EQ(m.getImage(star), nullptr);
  EXPECT_EQ(star, u"*");
  std::u16string empty;
  EXPECT_EQ(m.getImage(empty), nullptr);

  m.coverName = u"\\images\\cover.jpg";
  LmOneImage* cover = m.getImage(star);
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(star, u"\\images\\cover.jpg");
  EXPECT_EQ(cover->encoding, kImageMember);
  EXPECT_EQ(cover->sourceEnd, 1234);
  std::u16string upper = u"\\IMAGES\\COVER.JPG";
  EXPECT_EQ(m.getImage(upper), cover);  // found again, case folded
  std::u16string byIndex = u"?1.";
  LmOneImage* b = m.getImage(byIndex);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->name, u"\\images\\b.png");
  EXPECT_EQ(b->sourceEnd, 77);
  std::u16string missing = u"nowhere.gif";
  LmOneImage* none = m.getImage(missing);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->encoding, kImageNone);
  EXPECT_EQ(m.images.size(), 3u);
  EXPECT_EQ(m.images[0].get(), cover);  // records stay put as the list grows

  // Records a parser appends itself are found after earlier lookups; of two
  // with the same name the first answers.
  for (const char16_t* name : {u"page.png", u"PAGE.png"}) {
    m.images.push_back(std::make_unique<LmOneImage>());
    m.images.back()->name = name;
  }
  std::u16string page = u"Page.PNG";
  EXPECT_EQ(m.getImage(page), m.images[3].get());
  // A cleared model forgets its records.
  m.clearModel();
  m.images.push_back(std::make_unique<LmOneImage>());
  m.images.back()->name = u"other.png";
  std::u16string other = u"other.png";
  EXPECT_EQ(m.getImage(other), m.images[0].get());
  EXPECT_EQ(m.getImage(upper)->name, upper);  // a new record
  EXPECT_EQ(m.images.size(), 2u);
}

TEST(Queries, SourceReads) {
  // "<t>" + a three-byte UTF-8 character straddling the 0x8000 step + "</t>"
  std::string bytes = "<t>" + std::string(0x8000 - 4, 'x') + "\xE2\x82\xAC" + "yz</t>";
  MemoryFiles files(bytes);
  TestFormat m;
  m.open(&files);
  m.setCodePageNoTable(65001);
  LmOneTable table;
  table.id = 0;
  table.sourceEnd = static_cast<int32_t>(bytes.size());
  m.addTable(table);
  const char16_t* source = m.getTableSource(0);
  ASSERT_NE(source, nullptr);
  const std::u16string text(source);
  EXPECT_EQ(text.size(), 3 + (0x8000 - 4) + 1 + 2 + 4 + 1u);
  EXPECT_EQ(text.substr(0x8000 - 1, 4), u"\x20AC" u"yz<");
  EXPECT_EQ(text.back(), u'>');
  EXPECT_EQ(m.getTableSource(5), nullptr);

  char16_t head[8];
  EXPECT_TRUE(m.readHeadText(&files, 65001, head, 8, true));
  EXPECT_EQ(std::u16string(head), u"<t>xxxx");
  int32_t offset = 0x8000 - 1;
  EXPECT_EQ(m.readCharAt(65001, offset), 0x20AC);
  EXPECT_EQ(offset, 0x8000 + 2);
  MemoryFiles none("");
  EXPECT_FALSE(m.readHeadText(&none, 65001, head, 8, false));
}

TEST(Queries, SourceTextOfARange) {
  const std::string bytes = "<p>one</p><p>two</p><p>three</p>";
  MemoryFiles files(bytes);
  TestFormat m;
  m.open(&files);
  m.setCodePageNoTable(1252);
  const int32_t ranges[][2] = {{3, 5}, {13, 15}, {23, 27}};
  const char16_t* words[] = {u"one", u"two", u"three"};
  for (int i = 0; i < 3; ++i) {
    m.sourceOffset = ranges[i][0];
    m.text(u"x");
    m.sourceOffset = ranges[i][1];
    m.text(std::u16string(words[i]).substr(1));
    m.newParagraph();
  }
  EXPECT_EQ(orNull(m.getSourceText(0, 1)), u"<p>one</p><p>");
  EXPECT_EQ(orNull(m.getSourceText(4, 4)), u"</p><p>two</p><p>");
  EXPECT_EQ(orNull(m.getSourceText(7, 9)), u"</p><p>three</p>");
  EXPECT_EQ(orNull(m.getFormatInfo()), u"memory layer\r\n\r\nTEST 11 symbols 3 paragraph cp:1252\r\n");
}

}  // namespace
