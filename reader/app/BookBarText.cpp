// EngineBinding: the book-information texts of the header and status lines.
#include "app/Book.h"

#include <algorithm>

namespace lm {

// Kinds 1 to 3 come from the book's title and first author; 4 asks chapterText(). Whatever ends up
// empty, an unknown kind included, falls back to the file name, so an open book without metadata
// still has a text.
QString EngineBinding::barText(int kind) {
  if (!bookOpen) return {};
  QString text;
  const QString firstAuthor = authors.isEmpty() ? QString() : authors.first();
  switch (kind) {
    case 1:
      text = title;
      break;
    case 2:
      text = firstAuthor;
      break;
    case 3:
      text = firstAuthor;
      if (!text.isEmpty()) text += QStringLiteral(" \u2022 ");
      text += title;
      break;
    case 4:
      text = chapterText();
      break;
    default:
      break;
  }
  return text.isEmpty() ? fileName : text;
}

QString EngineBinding::chapterText() {
  const qsizetype n = contents.size();
  const int p = pageStart;
  // The index found last time is tried first. Its bounds are tested before it is used, since
  // contents may have changed since then.
  const bool cachedHolds = chapterIndex >= 0 && chapterIndex < n &&
                           contents[chapterIndex].position <= p &&
                           (chapterIndex == n - 1 || p < contents[chapterIndex + 1].position);
  if (!cachedHolds) {
    // Searching from the end makes the last entry win when several share a position.
    qsizetype i = n - 1;
    while (i >= 0 && contents[i].position > p) --i;
    // No contents, or a page before the first entry.
    if (i < 0) return {};
    chapterIndex = int(i);
  }
  const ContentItem& item = contents[chapterIndex];
  const int next = chapterIndex + 1 < n ? contents[chapterIndex + 1].position : textLength;
  return chapterProgressText(item.position, p, next, item.title);
}

QString EngineBinding::chapterProgressText(int start, int position, int next,
                                           const QString& title) const {
  // The page figures only mean something with an estimate of characters
  // per page; without one the chapter counts as one page.
  const int c = charsPerPage > 0 ? charsPerPage : 0;
  const int k = c > 0 ? (position - start) / c : 0;
  // Division drops a partial last page, so k can reach m and is capped below. With start 1000,
  // next 5000 and 1500 characters per page, m is 2; position 4200 gives k = 2 and shows [2/2].
  const int m = std::max(1, c > 0 ? (next - start) / c : 1);
  const int shown = k < m ? k + 1 : m;
  // The title is appended after the numbers are filled in, so a "%1" inside it stays as it is.
  return QStringLiteral("[%1/%2] ").arg(shown).arg(m) + title;
}

}  // namespace lm
