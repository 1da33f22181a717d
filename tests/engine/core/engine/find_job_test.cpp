// The find job as a host drives it: every hit of a long book in order with
// its context, the job's events and state, jobs that wait for each other,
// and a book closed or an engine freed while a search runs.
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "book_host.h"
#include "engine/model/model_fixture.h"

namespace {

using lmtest::BookHost;
using lmtest::Event;
using Events = std::vector<Event>;

class FindJob : public BookHost {
 protected:
  // Starts a search and waits for its end; answers the job's result.
  int32_t find(const char16_t* text) {
    lmtest::resetRecording();
    if (tlm_findText(engine_, text) != 0) return -1;
    EXPECT_TRUE(lmtest::waitForJobEnd(TLM_JOB_FIND_TEXT));
    return lmtest::events().back().second;
  }

  struct Hit {
    int32_t start, end;
    bool operator==(const Hit&) const = default;
  };
  std::vector<Hit> hits() {
    std::vector<Hit> out;
    const int32_t count = tlm_getFindTextResultSTDCount(engine_);
    for (int32_t i = 0; i < count; ++i) {
      const LmOneSearchResult* hit = tlm_getFindTextResultSTDItem(engine_, i);
      out.push_back({hit->start, hit->end});
    }
    return out;
  }
};

char16_t fold(char16_t u) {
  if (u >= u'A' && u <= u'Z') return u + 32;
  if (u >= 0x410 && u <= 0x42F) return u + 32;
  if (u == 0x401) return 0x451;
  return u;
}

// Every place where `word` (letters only) stands in the paragraphs, case
// folded: the plain search the engine's hits must equal.
std::vector<std::pair<int32_t, int32_t>> plainSearch(const lm::LmFormat& book,
                                                     const std::u16string& word) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (int32_t i = 0; i < book.getParagraphCount(); ++i) {
    const lm::LmOneParagraph& p = *book.store.getParagraph(i);
    for (size_t at = 0; at + word.size() <= p.text.size(); ++at) {
      size_t k = 0;
      while (k < word.size() && fold(p.text[at + k]) == fold(word[k])) ++k;
      if (k == word.size())
        out.emplace_back(p.firstSymbol + int32_t(at), p.firstSymbol + int32_t(at + k) - 1);
    }
  }
  return out;
}

std::string longBook(int lines) {
  static const char* kWords[] = {"Anna",  "ANNA'S", "Levin",  "anna,",  "said", "the",
                                 "Kitty", "Ганна",  "ганна.", "снег",   "train", "Vronsky",
                                 "of",    "and",    "Annas",  "banana", "Дорогая"};
  std::mt19937 random(5);
  std::string text;
  for (int i = 0; i < lines; ++i) {
    const int words = 1 + static_cast<int>(random() % 30);
    for (int w = 0; w < words; ++w) {
      if (w) text += ' ';
      text += kWords[random() % std::size(kWords)];
    }
    text += '\n';
  }
  return text;
}

TEST_F(FindJob, FindsEveryOccurrenceInOrderWithItsContext) {
  ASSERT_TRUE(openText(longBook(20000)));
  const lm::LmFormat& book = *engine_->book();
  for (const std::u16string word : {u"anna", u"АННА", u"levin", u"nan"}) {
    SCOPED_TRACE(lm::toUtf8(word));
    const int32_t generation = engine_->generation();
    ASSERT_EQ(find(word.c_str()), TLM_RESULT_DONE);
    EXPECT_EQ(lmtest::events(),
              (Events{{1, 0}, {2, 0}, {3, 0}, {TLM_JOB_FIND_TEXT, TLM_RESULT_DONE}}));
    EXPECT_EQ(engine_->bookState(), TLM_STATE_READY);
    EXPECT_EQ(engine_->generation(), generation + 1);

    const auto expected = plainSearch(book, word);
    ASSERT_GT(expected.size(), 100u);
    const LmSearchResultList* list = tlm_getFindTextResult(engine_);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), expected.size());
    ASSERT_EQ(tlm_getFindTextResultSTDCount(engine_), int32_t(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
      const LmOneSearchResult* hit = tlm_getFindTextResultSTDItem(engine_, int32_t(i));
      ASSERT_EQ(std::pair(hit->start, hit->end), expected[i]) << i;
      // The context marks the hit, which reads as the book's text there.
      ASSERT_NE(hit->context, nullptr);
      const std::u16string context = hit->context;
      const size_t open = context.find(u'\x16'), close = context.find(u'\x17');
      ASSERT_TRUE(open != std::u16string::npos && close == open + 1 + word.size()) << i;
      const lm::LmOneParagraph& p =
          *book.store.getParagraph(book.store.findParagraphNum(hit->start));
      const std::u16string_view text = p.text;
      const std::u16string_view inBook = text.substr(size_t(hit->start - p.firstSymbol), word.size());
      EXPECT_EQ(context.substr(open + 1, word.size()), inBook) << i;
      // What stands before the hit is the paragraph's text before it.
      const std::u16string before = context.substr(0, open);
      EXPECT_EQ(text.substr(size_t(hit->start - p.firstSymbol) - before.size(), before.size()),
                before)
          << i;
    }
  }
  EXPECT_EQ(tlm_getFindTextResultSTDItem(engine_, -1), nullptr);
  EXPECT_EQ(tlm_getFindTextResultSTDItem(engine_, tlm_getFindTextResultSTDCount(engine_)), nullptr);
}

TEST_F(FindJob, NoHitsAndUnusableTexts) {
  ASSERT_TRUE(openText("Happy families are all alike.\n"));
  ASSERT_EQ(find(u"alike"), TLM_RESULT_DONE);
  ASSERT_EQ(tlm_getFindTextResultSTDCount(engine_), 1);
  const std::u16string tooLong(32, u'a'), enormous(1 << 20, u'a');
  for (const char16_t* text : {u"unhappy", u"", u"a", tooLong.c_str(), enormous.c_str()}) {
    EXPECT_EQ(find(text), TLM_RESULT_FAILED);
    EXPECT_EQ(lmtest::events(),
              (Events{{1, 0}, {2, 0}, {3, 0}, {TLM_JOB_FIND_TEXT, TLM_RESULT_FAILED}}));
    EXPECT_EQ(tlm_getFindTextResult(engine_), nullptr);
    EXPECT_EQ(tlm_getFindTextResultSTDCount(engine_), 0);
    EXPECT_EQ(tlm_getFindTextResultSTDItem(engine_, 0), nullptr);
  }
  EXPECT_EQ(tlm_findText(engine_, nullptr), -1);
  EXPECT_EQ(engine_->bookState(), TLM_STATE_READY);
}

TEST_F(FindJob, RefusedUnlessReadyAndHitsHiddenMeanwhile) {
  ASSERT_TRUE(openText("Happy families are all alike.\n"));
  ASSERT_EQ(find(u"happy"), TLM_RESULT_DONE);
  for (int32_t state : {0, 1, 2, 4}) {
    lmtest::resetRecording();
    engine_->setBookStateForTests(state);
    EXPECT_EQ(tlm_findText(engine_, u"alike"), -1) << state;
    EXPECT_EQ(tlm_getFindTextResult(engine_), nullptr) << state;
    EXPECT_EQ(tlm_getFindTextResultSTDCount(engine_), 0) << state;
    EXPECT_TRUE(lmtest::events().empty());
  }
  engine_->setBookStateForTests(TLM_STATE_READY);
  EXPECT_EQ(tlm_getFindTextResultSTDCount(engine_), 1);  // the hits outlive the refusals
}

TEST_F(FindJob, ASelectionChangeEmptiesTheHitsASelectionRangeDoesNot) {
  ASSERT_TRUE(openText("one two one two one\n"));
  ASSERT_EQ(find(u"one"), TLM_RESULT_DONE);
  ASSERT_EQ(tlm_getFindTextResultSTDCount(engine_), 3);
  {
    std::lock_guard<std::mutex> hold(engine_->apiLock);
    engine_->setSelection(1, 0, 2);
  }
  EXPECT_EQ(tlm_getFindTextResultSTDCount(engine_), 0);
  ASSERT_EQ(find(u"two"), TLM_RESULT_DONE);
  EXPECT_EQ(tlm_setSelectionRange(engine_, 4, 6), 0);
  EXPECT_EQ(tlm_getFindTextResultSTDCount(engine_), 2);
}

// An owner that holds the worker at the end of the first job it reports,
// after the state is ready again but before the job's last event.
std::atomic<int> gHoldFirstEnd{0};
void slowOwner(uint32_t message, int32_t event, int32_t value) {
  if (event == TLM_NOTIFY_JOB_FINISHED && gHoldFirstEnd.exchange(0) == 1)
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  lmtest::recordEvent(message, event, value);
}

TEST_F(FindJob, ASearchWaitsForTheJobBeforeIt) {
  ASSERT_TRUE(openText(longBook(200)));
  LmOwner owner{};
  owner.callback = slowOwner;
  ASSERT_EQ(tlm_initializeOwner(engine_, &owner), 0);
  lmtest::resetRecording();
  gHoldFirstEnd = 1;
  ASSERT_EQ(tlm_findText(engine_, u"anna"), 0);
  while (lmtest::events().size() < 2 || engine_->bookState() != TLM_STATE_READY)
    std::this_thread::yield();
  // The first job is still reporting: the second starts after its last event.
  ASSERT_EQ(tlm_findText(engine_, u"levin"), 0);
  ASSERT_TRUE(lmtest::waitForEvents(8));
  EXPECT_EQ(lmtest::events(), (Events{{1, 0}, {2, 0}, {3, 0}, {13, 0}, {1, 0}, {2, 0}, {3, 0}, {13, 0}}));
  EXPECT_EQ(gHoldFirstEnd.load(), 0);
}

TEST_F(FindJob, ClosingOrFreeingDuringASearchIsSafe) {
  ASSERT_TRUE(openText(longBook(20000)));
  lmtest::resetRecording();
  ASSERT_EQ(tlm_findText(engine_, u"anna"), 0);
  ASSERT_EQ(tlm_closeBook(engine_), 0);  // waits for the search to end
  EXPECT_EQ(engine_->bookState(), TLM_STATE_NO_BOOK);
  EXPECT_EQ(tlm_getFindTextResult(engine_), nullptr);
  const Events events = lmtest::events();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[3], Event(TLM_JOB_FIND_TEXT, TLM_RESULT_DONE));
  EXPECT_EQ(events[4], Event(TLM_NOTIFY_CHANGED, 0));

  ASSERT_TRUE(openText(longBook(20000)));
  ASSERT_EQ(tlm_findText(engine_, u"levin"), 0);
  tlm_freeLumcore(&engine_);
  EXPECT_EQ(engine_, nullptr);
}

TEST_F(FindJob, ASearchOnAModelBuiltByHand) {
  auto model = std::make_unique<lmtest::TestFormat>();
  model->paragraph(u"Hidden ");
  model->text(u"words ").link(u"#target").text(u"between marks").newParagraph();
  model->text(u"an ").image(u"pic.png").text(u"image").newParagraph();
  model->finishParse();
  adopt(std::move(model));
  ASSERT_EQ(find(u"words between"), TLM_RESULT_DONE);
  ASSERT_EQ(hits().size(), 1u);
  ASSERT_EQ(find(u"an image"), TLM_RESULT_DONE);  // the picture's name is not text
  ASSERT_EQ(hits().size(), 1u);
  EXPECT_EQ(find(u"target"), TLM_RESULT_FAILED);
  EXPECT_EQ(find(u"pic"), TLM_RESULT_FAILED);
}

// What the book's style hides is not on the page: the search does not find
// it, and the text of the book leaves it out (pictures too).
TEST_F(FindJob, TextTheStyleHidesIsNeitherFoundNorRead) {
  ASSERT_TRUE(openText(
      "<html><head><style>.gone { display: none } .blank { visibility: hidden }</style>"
      "</head><body>"
      "<p>Shown words <span class=\"gone\">secret inline <img src=\"a.png\"/></span>stay.</p>"
      "<p class=\"gone\">A whole secret paragraph.</p>"
      "<p>Last <span class=\"blank\">unseen</span> line.</p></body></html>",
      "book.html"));
  EXPECT_EQ(find(u"secret"), TLM_RESULT_FAILED);
  EXPECT_EQ(find(u"unseen"), TLM_RESULT_FAILED);
  ASSERT_EQ(find(u"words stay"), TLM_RESULT_DONE);  // over the hidden words
  ASSERT_EQ(hits().size(), 1u);
  EXPECT_NE(tlm_getFindTextResultSTDItem(engine_, 0)->context, nullptr);
  const int32_t length = engine_->book()->getSymbolCount();
  EXPECT_EQ(str(tlm_getTextByPositionSTD(engine_, 0, length - 1, false)),
            u"Shown words stay.\r\nLast line.");
}

}  // namespace
