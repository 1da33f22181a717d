// EngineBinding: moves through the open book, the back/forward stack of
// positions left by jumps, chapters, and the reading state that follows
// every painted page.
#include "app/Book.h"

#include <algorithm>
#include "app/Customdevice.h"
#include "app/HistoryStore.h"
#include "app/Mainapp.h"
#include "app/PageCounter.h"
#include "settings/Pref.h"

namespace lm {

namespace {

constexpr int kStackSlots = 16;
constexpr int kGotoExact = 5;

void refreshBars() {
  if (CustomDevice* device = getGlobals().device) device->requestBarsRefresh();
}

}  // namespace

int EngineBinding::gotoPosition(int type, int value) {
  lastResult = engine ? tlm_gotoPosition(engine, type, value) : -1;
  return lastResult;
}

void EngineBinding::pushAndGoto(int value, int type) {
  historyPush(pageStart);
  gotoPosition(type, value);
}

void EngineBinding::gotoStart() {
  historyPush(pageStart);
  gotoPosition(4, 0);
}

void EngineBinding::gotoEnd() {
  historyPush(pageStart);
  gotoPosition(3, 0);
}

void EngineBinding::historyPush(int position) {
  BackStack& s = backStack;
  if (s.index < kStackSlots) {
    s.entries[s.index] = position;
    s.index += 1;
    s.count = s.index;  // forward entries are dropped
    return;
  }
  for (int i = 1; i < kStackSlots; ++i) s.entries[i - 1] = s.entries[i];
  s.entries[kStackSlots - 1] = position;
}

void EngineBinding::historyBack() {
  positionChanged = true;
  BackStack& s = backStack;
  if (s.index <= 0) return;
  s.entries[s.index] = pageStart;  // so that a forward step can return
  s.index -= 1;
  if (s.entries[s.index] >= 0) gotoPosition(kGotoExact, s.entries[s.index]);
}

void EngineBinding::historyForward() {
  positionChanged = true;
  BackStack& s = backStack;
  if (s.index >= s.count) return;
  s.entries[s.index] = pageStart;
  s.index += 1;
  if (s.entries[s.index] >= 0) gotoPosition(kGotoExact, s.entries[s.index]);
}

// Nothing in the reader sends it: a jump to a slot of the stack, keeping
// the current place where it was, as back and forward do.
void EngineBinding::historyJump(int index) {
  BackStack& s = backStack;
  if (index < 0 || index > s.count || index == s.index) return;
  positionChanged = true;
  s.entries[s.index] = pageStart;
  s.index = index;
  if (s.entries[s.index] >= 0) gotoPosition(kGotoExact, s.entries[s.index]);
}

void EngineBinding::nextChapter() {
  for (const ContentItem& item : contents) {
    if (item.position >= pageEnd) {
      pushAndGoto(item.position, kGotoExact);
      return;
    }
  }
}

void EngineBinding::previousChapter() {
  bool found = false;
  int candidate = -1;
  for (const ContentItem& item : contents) {
    if (item.position >= pageStart) break;
    // An unresolved entry (-1) lies "before" and clears the candidate.
    found = item.position != -1;
    candidate = item.position;
  }
  if (!found) return;
  pushAndGoto(candidate, kGotoExact);
}

bool EngineBinding::resolveContentPosition(ContentItem* item) {
  if (!item) return false;
  if (item->position != -1) return true;
  if (!item->content || !engine || tlm_updateContentPosition(engine, item->content) != 0)
    return false;
  item->position = item->content->position;
  return item->position != -1;
}

ContentItem* EngineBinding::findContentAt(int position) {
  qsizetype lo = 0;
  qsizetype hi = contents.size();
  if (hi == 0) return nullptr;
  for (;;) {
    const qsizetype mid = (lo + hi) / 2;
    ContentItem& item = contents[mid];
    if (item.position == -1 && !resolveContentPosition(&item)) return nullptr;
    if (lo + 1 >= hi) return &item;
    if (item.position > position) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
}

void EngineBinding::fontSizeUp() {
  if (Pref* pref = getGlobals().settings) pref->increaseFontSize();
  applyProfile();
}

void EngineBinding::fontSizeDown() {
  if (Pref* pref = getGlobals().settings) pref->decreaseFontSize();
  applyProfile();
}

void EngineBinding::lineSpacingUp() {
  if (Pref* pref = getGlobals().settings) pref->increaseLineSpacing();
  applyProfile();
}

void EngineBinding::lineSpacingDown() {
  if (Pref* pref = getGlobals().settings) pref->decreaseLineSpacing();
  applyProfile();
}

void EngineBinding::switchDayNight() {
  if (Pref* pref = getGlobals().settings) pref->toggleDayNight();
  applyProfile();
}

PageNumber numberPage(const PageNumber& before, const LmPageCount& now, int textLength,
                      int columns) {
  PageNumber number;
  const bool known = before.current > 0;
  if (known && before.end == now.pageStart && now.pageStart > before.start) {
    number.current = before.current + columns;  // the next page or spread
  } else if (known && now.pageEnd == before.start && now.pageStart < before.start) {
    number.current = std::max(1, before.current - columns);  // the one before
  } else if (now.pageStart <= 0) {
    number.current = 1;
  } else {
    // A jump: placed by the engine's characters per page (of a spread when
    // there are two columns); a spread's left page has an odd number.
    const int perSpread = std::max(now.charsPerPage, 1);
    number.current = columns * int(now.pageStart / perSpread) + 1;
  }
  const int perPage = std::max(now.charsPerPage / columns, 1);
  const int estimate = (std::max(textLength, 1) + perPage - 1) / perPage;
  number.total = estimate;
  if (number.current + columns - 1 >= estimate) {
    // The count ran ahead of a low estimate: the pages still ahead by the
    // same measure, at least one, so a page before the end is never the last.
    const int ahead = std::max((std::max(textLength - now.pageEnd, 0) + perPage - 1) / perPage, 1);
    number.total = number.current + columns - 1 + ahead;
  }
  if (now.atEnd) number.total = number.current + columns - 1;
  number.start = now.pageStart;
  number.end = now.pageEnd;
  return number;
}

void EngineBinding::numberShownPage() {
  const std::vector<int>* counted = countedStarts();
  const PageNumber number =
      counted ? countedPageNumber(*counted, pageCount.pageStart, pageCount.pageEnd, columns())
              : numberPage({pageStart, pageEnd, currentPage, pageTotal}, pageCount, textLength,
                           columns());
  currentPage = number.current;
  pageTotal = number.total;
}

void EngineBinding::updateReadingState() {
  lastSelectionMode = engine ? tlm_getSelectionMode(engine) : 0;
  if (!bookOpen) return;
  lastResult = engine ? tlm_getPageCount(engine, &pageCount) : -1;
  if (lastResult != 0) {
    refreshBars();
    return;
  }
  askForPageCount();
  if (pageCount.pageStart == pageStart && pageCount.pageEnd == pageEnd) return;
  numberShownPage();
  pageStart = pageCount.pageStart;
  pageEnd = pageCount.pageEnd;
  charsPerPage = pageCount.charsPerPage;
  readPercent = textLength > 0 ? float(pageStart * 100.0 / textLength) : 0.0f;
  if (HistoryStore* history = getGlobals().history) history->shouldSave(false);
  refreshBars();
}

}  // namespace lm
