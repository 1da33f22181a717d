// The host's text queries on an open book: text of a range, the selection's
// text, source text, tables, notes and the paragraph maps; refusals for
// books that are not ready and for ranges outside the book.
#include <random>
#include <vector>

#include "book_host.h"
#include "engine/model/memory_files.h"
#include "engine/model/model_fixture.h"
#include "support/pictures.h"

namespace {

using lmtest::BookHost;
using lmtest::MemoryFiles;
using lmtest::TestFormat;

// The fixture adds nothing of its own: the engine handle and the helpers that open a book or take
// over a model come from the base class.
class TextExtraction : public BookHost {};

// A book of `lines` lines of words from a small vocabulary (Latin and
// Cyrillic), single spaces, deterministic.
std::vector<std::u16string> makeLines(int lines, unsigned seed) {
  // Punctuation, apostrophes and hyphens sit inside the entries. The selection test splits lines
  // at spaces alone, so it expects a tap in "well-known" or "Vronsky," to select the whole entry.
  static const char16_t* kWords[] = {u"Anna",  u"Levin", u"said", u"the",  u"train",
                                     u"мужа",  u"Кити",  u"and",  u"snow", u"Vronsky,",
                                     u"dark.", u"«Да»",  u"it's", u"well-known"};
  // The standard fixes this generator's output for a seed, but not that of its distributions, so
  // plain remainders keep the books the same with every library.
  std::mt19937 random(seed);
  std::vector<std::u16string> out;
  for (int i = 0; i < lines; ++i) {
    std::u16string line;
    // One to 14 words, so no line is empty. The paragraph tests rely on it: each line is one
    // paragraph with at least one position.
    const int words = 1 + static_cast<int>(random() % 14);
    for (int w = 0; w < words; ++w) {
      if (w) line += u' ';
      line += kWords[random() % std::size(kWords)];
    }
    out.push_back(line);
  }
  return out;
}

// Every line gets its "\n", the last one too; the paragraph map test finds the next paragraph's
// byte offset by searching for it.
std::string joinUtf8(const std::vector<std::u16string>& lines) {
  std::string text;
  for (const auto& line : lines) text += lm::toUtf8(line) + "\n";
  return text;
}

// A position counts one character of paragraph text, and paragraph ends take none: "Hello,
// reader." holds 0 to 13 and the "A" after it is 14. The ends are inclusive, yet 33, the book
// length, is accepted as an end and adds the last line break. From 2 to 16, the start cuts
// "Hello," and drops it, while the end falls on the "s" of "second" and takes the whole word. The
// clean form puts a space where the plain one has CR LF.
TEST_F(TextExtraction, RangeTextIsTheBooksTextFromWordToWord) {
  ASSERT_TRUE(openText("Hello, reader.\nA second paragraph.\n"));
  struct Case {
    int32_t from, to;
    bool clean;
    const char16_t* text;
  } cases[] = {
      {0, 13, false, u"Hello, reader."},
      // Widened to the end of the last word; a word cut at the start is
      // left to the range before it, which ran on to its end.
      {2, 16, false, u"reader.\r\nA second"},
      {2, 16, true, u"reader A second"},
      {14, 32, false, u"A second paragraph."},
      {7, 7, false, u"reader."},
      {0, 32, false, u"Hello, reader.\r\nA second paragraph."},
      {0, 33, false, u"Hello, reader.\r\nA second paragraph.\r\n"},  // the book length
  };
  for (const Case& c : cases) {
    EXPECT_EQ(str(tlm_getTextByPositionSTD(engine_, c.from, c.to, c.clean)), c.text)
        << c.from << ".." << c.to;
    const LmWideString* object = tlm_getTextByPosition(engine_, c.from, c.to, c.clean);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(*object, c.text);
  }
  // Inside a word that the range before took: nothing.
  EXPECT_EQ(tlm_getTextByPositionSTD(engine_, 8, 10, false), nullptr);
  // Negative start, end before start, end one past the book length, both ends outside, and values
  // where adding one would overflow.
  for (auto [from, to] : {std::pair{-1, 5}, {5, 4}, {0, 34}, {40, 50}, {INT32_MAX, INT32_MAX}})
    EXPECT_EQ(tlm_getTextByPositionSTD(engine_, from, to, false), nullptr) << from << ".." << to;
}

TEST_F(TextExtraction, SelectedTextIsTheBooksTextBetweenTheEnds) {
  // Word-aligned ranges over many paragraphs read back as the book's lines
  // between them, joined by CR LF.
  const auto lines = makeLines(400, 7);
  // The lines average about 42 characters, so the book has some 17,000 positions. That keeps every
  // range under the 0x8000 limit on long selections, which a much longer book would exceed.
  ASSERT_TRUE(openText(joinUtf8(lines)));
  struct Word {
    int32_t start, end;
    size_t line, offset;
  };
  std::vector<Word> words;
  int32_t position = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    size_t at = 0;
    while (at < lines[i].size()) {
      size_t stop = lines[i].find(u' ', at);
      if (stop == std::u16string::npos) stop = lines[i].size();
      // The end is inclusive. In a first line "Anna Levin", the second word has at 5 and stop 10,
      // giving positions 5 to 9 and offset 5.
      words.push_back({position + int32_t(at), position + int32_t(stop) - 1, i, at});
      at = stop + 1;
    }
    // Only the characters count, not the line break, so the next line's first word follows
    // directly on this line's last position.
    position += static_cast<int32_t>(lines[i].size());
  }
  // Checks the hand-made positions against the engine's count first; if they disagreed, each
  // comparison below would fail for the wrong reason.
  ASSERT_EQ(engine_->book()->getSymbolCount(), position);

  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    size_t a = random() % words.size(), b = random() % words.size();
    // Words were stored in text order, so ordering the indices orders the positions as well.
    if (a > b) std::swap(a, b);
    std::u16string expected;
    for (size_t line = words[a].line; line <= words[b].line; ++line) {
      size_t from = line == words[a].line ? words[a].offset : 0;
      // One past the last character to keep: for "Levin" at offset 5 with positions 5 to 9 this is
      // 5 + 5 = 10. Lines between the end words are taken whole.
      size_t to = line == words[b].line ? words[b].offset + (words[b].end - words[b].start + 1)
                                        : lines[line].size();
      if (line != words[a].line) expected += u"\r\n";
      expected += lines[line].substr(from, to - from);
    }
    // A tap in the middle of the end words gives the same text.
    const int32_t start = (words[a].start + words[a].end) / 2;
    // For a word at 5 to 9 the midpoint is 7, so both ends must be widened, the start backwards
    // and the end forwards.
    const int32_t end = (words[b].start + words[b].end) / 2;
    {
      // The selection is set on the engine directly, so the test takes the lock itself. The block
      // ends before the query, because a std::mutex must not be locked again by the thread that
      // holds it.
      std::lock_guard<std::mutex> hold(engine_->apiLock);
      // Modes 1 and 2 alternate by round and must give the same text.
      engine_->setSelection(1 + round % 2, start, end);
    }
    ASSERT_EQ(str(tlm_getSelectedTextSTD(engine_, false)), expected) << start << ".." << end;
  }
}

TEST_F(TextExtraction, SelectedTextByMode) {
  ASSERT_TRUE(openText("Все счастливые семьи похожи друг на друга.\n"));
  auto select = [&](int32_t mode, int32_t start, int32_t end) {
    std::lock_guard<std::mutex> hold(engine_->apiLock);
    engine_->setSelection(mode, start, end);
  };
  select(3, 5, 5);  // one character in mode 3: its word
  EXPECT_EQ(str(tlm_getSelectedTextSTD(engine_, false)), u"счастливые");
  // "счастливые" holds positions 4 to 13, so this range ends on its last letter.
  select(1, 0, 13);
  EXPECT_EQ(str(tlm_getSelectedTextSTD(engine_, false)), u"Все счастливые");
  select(4, -100, -100);
  EXPECT_EQ(tlm_getSelectedTextSTD(engine_, false), nullptr);
  // The same range as in mode 1 above, so it is the mode alone that leaves no text.
  select(0, 0, 13);
  EXPECT_EQ(tlm_getSelectedTextSTD(engine_, false), nullptr);
}

// The limit is on the distance between the ends as set, not on the length of the text: 40000 is
// over 0x8000 (32768) and gives nothing in mode 1, while mode 3 widens the same ends to the word
// and returns all 50000 letters.
TEST_F(TextExtraction, LongSelectionsGiveTextOnlyAsAWord) {
  ASSERT_TRUE(openText(std::string(50000, 'a') + " tail\n"));
  auto select = [&](int32_t mode, int32_t start, int32_t end) {
    std::lock_guard<std::mutex> hold(engine_->apiLock);
    engine_->setSelection(mode, start, end);
  };
  select(1, 0, 40000);
  EXPECT_EQ(tlm_getSelectedTextSTD(engine_, false), nullptr);
  select(3, 0, 40000);
  EXPECT_EQ(str(tlm_getSelectedTextSTD(engine_, false)), std::u16string(50000, u'a'));
  select(2, 0, 0x8000);  // exactly 0x8000 apart is not long
  ASSERT_NE(tlm_getSelectedTextSTD(engine_, false), nullptr);
}

TEST_F(TextExtraction, SourceTextOfARangeIsTheFilesLines) {
  // The paragraphs hold positions 0 to 9, 10 to 20 and 21 to 30, so 12 and 13 lie in the second
  // and 25 in the third. Position 31 is the first one outside.
  ASSERT_TRUE(openText("first line\nsecond line\nthird line\n"));
  // The source runs from the end of the paragraph before the range to the
  // start of the one after it.
  EXPECT_EQ(str(tlm_getSourceTextSTD(engine_, 12, 13)), u"\nsecond line\n");
  EXPECT_EQ(str(tlm_getSourceTextSTD(engine_, 0, 0)), u"first line\n");
  const LmWideString* last = tlm_getSourceText(engine_, 25, 25);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(*last, u"\nthird line\n");
  EXPECT_EQ(tlm_getSourceTextSTD(engine_, -1, 3), nullptr);
  EXPECT_EQ(tlm_getSourceTextSTD(engine_, 5, 2), nullptr);
  EXPECT_EQ(tlm_getSourceTextSTD(engine_, 31, 40), nullptr);
}

// Walks the file with two counters that drift apart. The byte offset counts UTF-8 bytes and line
// breaks, the position only UTF-16 units of text: a line "мужа" moves the first by 9 and the
// second by 4.
TEST_F(TextExtraction, ParagraphMapsAgreeWithTheFile) {
  const auto lines = makeLines(300, 3);
  const std::string file = joinUtf8(lines);
  ASSERT_TRUE(openText(file));
  ASSERT_EQ(engine_->book()->getParagraphCount(), 300);
  size_t byte = 0;
  int32_t position = 0;
  for (int32_t n = 0; n < 300; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(tlm_getParagraphSource4ParagraphNum(engine_, n), int32_t(byte));
    EXPECT_EQ(tlm_getParagraphStart4ParagraphNum(engine_, n), position);
    EXPECT_EQ(tlm_getParagraphStart4ParagraphSource(engine_, int32_t(byte)), position);
    EXPECT_EQ(tlm_getParagraphNum4Position(engine_, position), n);
    EXPECT_EQ(tlm_getParagraphNum4Position(engine_, position + int32_t(lines[n].size()) - 1), n);
    byte = file.find('\n', byte) + 1;
    position += static_cast<int32_t>(lines[n].size());
  }
  for (int32_t bad : {-1, 300, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(tlm_getParagraphSource4ParagraphNum(engine_, bad), -1);
    EXPECT_EQ(tlm_getParagraphStart4ParagraphNum(engine_, bad), -1);
  }
  // After the loop this is the sum of all line lengths, the first position past the text.
  for (int32_t bad : {-1, position, INT32_MAX}) EXPECT_EQ(tlm_getParagraphNum4Position(engine_, bad), -1);
  EXPECT_EQ(tlm_getParagraphStart4ParagraphSource(engine_, -5), -1);
}

// A model with a note, a table and an image, read through a memory layer.
std::unique_ptr<TestFormat> modelWithObjects(MemoryFiles* files) {
  auto m = std::make_unique<TestFormat>();
  m->open(files);
  m->setCodePageNoTable(65001);
  m->paragraph(u"Body text with a reference.");
  // Links added while the flag is set can be asked for as notes; "plain", added after it is
  // cleared, cannot.
  m->noteFlag = 1;
  m->addLink(u"n1");
  m->paragraph(u"1");
  m->paragraph(u"The note's own text.");
  m->closeNoteLink();
  m->addLink(u"n2");
  m->paragraph(u"2");
  m->paragraph(u"Second note.");
  m->closeNoteLink();
  m->noteFlag = 0;
  m->addLink(u"plain");
  m->paragraph(u"Not a note.");
  lm::LmOneTable table;
  // In the source used by the notes test, "<table>" begins at byte 3, the same number as this id,
  // and 22 is the byte just after "</table>".
  table.id = 3;
  table.sourceEnd = 22;
  m->addTable(table);
  m->finishParse();
  return m;
}

TEST_F(TextExtraction, NotesAndTables) {
  auto files = std::make_unique<MemoryFiles>("abc<table>cell</table>rest");
  auto model = modelWithObjects(files.get());
  // The model was opened on a raw pointer to the files, so both are handed over together. Moving
  // the owners leaves the objects in place and the pointer stays good.
  adopt(std::move(model), std::move(files));
  // The note's text ends where the note does: the next note's label is not
  // part of it.
  EXPECT_EQ(str(tlm_getFootNoteTextSTD(engine_, u"n1")), u"1\r\nThe note's own text.");
  // Note names match without regard to case.
  EXPECT_EQ(str(tlm_getFootNoteTextSTD(engine_, u"N2")), u"2\r\nSecond note.");
  const LmWideString* note = tlm_getFootNoteText(engine_, u"n2");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(*note, u"2\r\nSecond note.");
  // The cast gives all four entries one type; a bare nullptr would keep the list from being
  // deduced.
  for (const char16_t* name : {u"plain", u"missing", u"", static_cast<const char16_t*>(nullptr)})
    EXPECT_EQ(tlm_getFootNoteTextSTD(engine_, name), nullptr);

  EXPECT_EQ(str(tlm_getTableSourceSTD(engine_, 3)), u"<table>cell</table>>");
  EXPECT_EQ(tlm_getTableSourceSTD(engine_, 4), nullptr);
  EXPECT_EQ(tlm_getTableSource(engine_, -1), nullptr);
}

TEST_F(TextExtraction, ImageSourceHandsOutThePicturesBytes) {
  const lmtest::Bytes png = lmtest::encodePng(lmtest::quadrantImage(6, 4), false);
  // Building from iterators keeps the zero bytes that a PNG contains; a C string would stop at the
  // first.
  std::string source = "abc" + std::string(png.begin(), png.end());
  auto files = std::make_unique<MemoryFiles>(source);
  auto model = std::make_unique<TestFormat>();
  model->open(files.get());
  model->text(u"a ").image(u"pic.png").newParagraph();
  // The first range starts after "abc" and runs to the end of the source; the second covers just
  // "abc", which is no picture. Ends are exclusive.
  for (auto [name, start, end] : {std::tuple{u"pic.png", 3, int32_t(source.size())},
                                  std::tuple{u"broken", 0, 3}}) {
    auto image = std::make_unique<lm::LmOneImage>();
    image->name = name;
    image->encoding = lm::kImageRaw;
    image->sourceStart = start;
    image->sourceEnd = end;
    model->images.push_back(std::move(image));
  }
  model->finishParse();
  adopt(std::move(model), std::move(files));

  const LmImageSource* picture = tlm_getImageSource(engine_, u"pic.png");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width, 6);
  EXPECT_EQ(picture->height, 4);
  ASSERT_EQ(picture->byteCount, int32_t(png.size()));
  EXPECT_TRUE(std::equal(png.begin(), png.end(), picture->bytes));
  const LmImageSource* broken = tlm_getImageSource(engine_, u"broken");
  ASSERT_NE(broken, nullptr);
  // Bytes that do not decode are still handed out with their count; only the width of -1 tells the
  // caller.
  EXPECT_EQ(broken->width, -1);
  EXPECT_EQ(broken->byteCount, 3);
  EXPECT_EQ(tlm_getImageSource(engine_, u""), nullptr);
  EXPECT_EQ(tlm_getImageSource(engine_, nullptr), nullptr);
  // This name was answered above, so the refusal comes from the state and not from the lookup.
  engine_->setBookStateForTests(TLM_STATE_BUSY);
  EXPECT_EQ(tlm_getImageSource(engine_, u"pic.png"), nullptr);
  engine_->setBookStateForTests(TLM_STATE_READY);
}

// A refusal is null from queries that return text and -1 from those that return a number, since 0
// is a valid paragraph, position and offset.
TEST_F(TextExtraction, EveryQueryIsRefusedUnlessTheBookIsReady) {
  ASSERT_TRUE(openText("Some text here.\n"));
  for (int32_t state : {0, 1, 2, 4}) {
    SCOPED_TRACE(state);
    engine_->setBookStateForTests(state);
    EXPECT_EQ(tlm_getTextByPositionSTD(engine_, 0, 3, false), nullptr);
    EXPECT_EQ(tlm_getSourceTextSTD(engine_, 0, 3), nullptr);
    EXPECT_EQ(tlm_getTableSourceSTD(engine_, 0), nullptr);
    EXPECT_EQ(tlm_getFootNoteTextSTD(engine_, u"n"), nullptr);
    EXPECT_EQ(tlm_getParagraphNum4Position(engine_, 0), -1);
    EXPECT_EQ(tlm_getParagraphSource4ParagraphNum(engine_, 0), -1);
    EXPECT_EQ(tlm_getParagraphStart4ParagraphNum(engine_, 0), -1);
    EXPECT_EQ(tlm_getParagraphStart4ParagraphSource(engine_, 0), -1);
    EXPECT_EQ(tlm_getSelectedTextSTD(engine_, false), nullptr);
  }
  engine_->setBookStateForTests(TLM_STATE_READY);
  // The same range that was refused now gives its word, so changing the state left the book
  // intact.
  EXPECT_EQ(str(tlm_getTextByPositionSTD(engine_, 0, 3, false)), u"Some");
}

TEST_F(TextExtraction, AnEmptyBookAnswersNothing) {
  // The model has no paragraphs, so even position 0 lies outside the book.
  adopt(std::make_unique<TestFormat>());
  EXPECT_EQ(tlm_getTextByPositionSTD(engine_, 0, 0, false), nullptr);
  EXPECT_EQ(tlm_getSourceTextSTD(engine_, 0, 0), nullptr);
  EXPECT_EQ(tlm_getParagraphNum4Position(engine_, 0), -1);
  EXPECT_EQ(tlm_getParagraphStart4ParagraphSource(engine_, 0), -1);
  EXPECT_EQ(tlm_getFootNoteTextSTD(engine_, u"n1"), nullptr);
}

}  // namespace
