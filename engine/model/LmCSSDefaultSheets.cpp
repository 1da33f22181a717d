/*
 * Holds the built-in style sheets as string literals and, beside them, one working copy for each
 * LmCSSText value before Count. The copies live in a single Texts object that starts from the
 * built-in texts. Reading hands out a shared snapshot, while replacing or resetting puts a new
 * string in the slot and leaves the old one unedited for whoever still holds it. One mutex guards
 * the slots; the text of a snapshot is read without it. Two small lookups turn a host's sheet name
 * or a format number into the value that picks the slot.
 */
#include "model/LmCSSDefaultSheets.h"

#include <array>
#include <mutex>

namespace lm {

namespace {

// The base sheet for every styled format. The reader's default sheet starts
// as a copy of it; the classes reader-left, -right and -center serve the
// parsers, reader-notes, -sup and -first-letter the engine's default styles.
constexpr std::string_view kBaseSheet = R"css(body {text-indent:1em; text-align:justify}
body.reader-notes {text-indent:-1em; margin-left:2em; text-shadow:0}
body.reader-left {text-indent:0em; text-align:left; margin-left:0; margin-right:0}
body.reader-right {text-indent:0em; text-align:right; margin-left:0; margin-right:0}
body.reader-center {text-indent:0em; text-align:center; margin-left:0; margin-right:0}
title {font-family:fantasy; text-indent:0; text-shadow:1; font-size:1.44rem; text-align:center; margin-top:2% ; margin-bottom:3% ; margin-left:10%; margin-right:10%; hyphens:none}
subtitle {font-size:1.2rem; text-align:center; text-indent:0; margin-top:1% ; margin-bottom:1% ; margin-left:5%; margin-right:5%}
image {text-indent:0; text-align:justify; margin-left:0; margin-right:0}
body.reader-sup {font-size:70%}
body.reader-first-letter {reader-color:firstletter; font-family:firstletter; font-size:2.0rem; font-weight:normal; text-shadow:1}
)css";

// HTML, and the initial EPUB and MOBI sheets.
constexpr std::string_view kHtmlSheet = R"css(h1, title, .title, .book-title {font-family:fantasy; text-indent:0; text-shadow:1; font-size:1.44rem; text-align:center; margin-left:10%; margin-right:10%; hyphens:none}
h2, .subtitle {font-family:fantasy; text-indent:0; font-size:1.2rem; text-align:center; margin-left:10%; margin-right:10%}
h3, h4, h5, h6 {font-size:1.1rem; text-indent:0; text-align:center; margin-left:5%; margin-right:5%}
q, blockquote, cite, .cite {font-size:0.92rem; text-align:justify; margin-left:5%; margin-right:5%}
pre, tt {font-family:monospace; text-indent:0; font-size:0.83rem; text-align:left; white-space:pre; hyphens:none; margin-top:1%; margin-bottom:1%}
code {font-family:monospace; font-size:0.83rem; white-space:pre}
.author, .text-author, .date {font-size:69%; text-indent:0; text-align:right; margin-right:10%}
.annotation {font-size:0.83rem; text-indent:0em; font-style:italic; text-align:left; margin-left:45%; margin-right:5%}
.epigraph, .epigraf {font-size:0.83rem; text-align:right; text-indent:0; margin-left:55%}
.poem, .stanza, .v {font-size:1rem; text-align:left; text-indent:0; text-align-last:right}
table, tr {text-align:justify; margin-bottom:2%}
)css";

// The selectors are element names: epigraph, poem or annotation match as elements here, while the
// HTML sheet matches the same names as classes.
constexpr std::string_view kFb3Sheet = R"css(title, book-title {font-family:fantasy; text-shadow:1; text-indent:0; font-size:1.44rem; text-align:center; margin-left:10%; margin-right:10%; hyphens:none}
subtitle {font-family:fantasy; font-size:1.2rem; text-indent:0; text-align:center; margin-left:10%; margin-right:10%}
h3, h4, h5, h6 {font-size:1.1rem; text-align:center; text-indent:0; margin-left:5%; margin-right:5%}
cite {font-size:0.92rem; text-align:justify; margin-left:5%; margin-right:5%}
pre {font-family:monospace; text-indent:0; font-size:0.83rem; text-align:left; white-space:pre; hyphens:none}
code {font-family:monospace; font-size:0.83rem; white-space:pre}
subscription, author, text-author {font-size:69%; text-align:right; margin-right:10%; text-indent:0}
annotation {font-size:0.83rem; text-indent:0em; font-style:italic; text-align:left; margin-left:45%; margin-right:5%}
epigraph {font-size:0.83rem; text-align:right; margin-left:55%; text-indent:0}
stanza {margin-bottom:2%; white-space:pre; text-indent:0; text-align-last:right}
poem {font-size:1rem; text-align:left; text-indent:0; text-align-last:right; white-space:pre}
table, tr {text-align:justify; margin-bottom:2%}
)css";

// Unlike the FB3 sheet, this one gives titles, subtitles and citations vertical margins and has
// rules for date, v, sequence and image.
constexpr std::string_view kFb2Sheet = R"css(title, book-title {font-family:fantasy; text-indent:0; text-shadow:1; font-size:1.44rem; text-align:center; margin-top:2%; margin-bottom:2%; margin-left:10%; margin-right:10%; hyphens:none}
subtitle {font-size:1.2rem; text-align:center; text-indent:0; margin-top:1%; margin-bottom:1%; margin-left:5%; margin-right:5%}
cite {font-size:0.92rem; text-align:justify; margin-top:1%; margin-bottom:1%; margin-left:5%; margin-right:5%}
pre {font-family:monospace; font-size:0.83rem; text-indent:0; text-align:left; white-space:pre; margin-top:2%; margin-bottom:2%; hyphens:none}
code {font-family:monospace; font-size:0.83rem; white-space:pre}
date, author, text-author {font-size:69%; letter-spacing:1; font-style:italic; text-indent:0; text-align:right; margin-top:1%; margin-bottom:1%; margin-right:5%}
annotation {font-size:0.83rem; text-indent:0em; text-align:justify; margin-top:2%; margin-bottom:2%; margin-left:35%; margin-right:2%}
epigraph {font-size:0.83rem; text-indent:0; text-align:right; margin-top:2%; margin-bottom:2%; margin-left:40%; margin-right:4%}
poem {font-size:1rem; text-indent:0; margin-top:1%; margin-bottom:1%; text-align:left; white-space:pre; text-align-last:right}
stanza {margin-top:1%; margin-bottom:1%; white-space:pre; text-indent:0; text-align-last:right}
v {font-size:1rem; white-space:pre; text-indent:0}
table, tr {text-align:justify; margin-bottom:2%}
sequence {font-size:0.83rem; margin-top:2%; letter-spacing:1; margin-bottom:2%; margin-left:35%; margin-right:2%; text-indent:0; text-align:right}
image {font-size:0.83rem; text-align:center; letter-spacing:1; text-indent:0; margin-top:1%; margin-bottom:1%}
)css";

// Count must stay the last enumerator, because its value is the number of slots (7 now). A value
// added before it also needs a case in builtInCSSText, or its slot starts out empty.
constexpr size_t kTextCount = static_cast<size_t>(LmCSSText::Count);

using Snapshot = std::shared_ptr<const std::string>;

// Made on first use, freed when the library unloads.
struct Texts {
  // Runs while the static in texts() is being initialised, so nothing called from here may call
  // texts() again. Each slot gets a string of its own, even where several share one built-in
  // sheet: replacing the EPUB text leaves MOBI and HTML as they were.
  Texts() {
    for (size_t i = 0; i < kTextCount; ++i)
      current[i] = std::make_shared<const std::string>(builtInCSSText(static_cast<LmCSSText>(i)));
  }
  // Guards the slots of current, not the strings they point to. Those are const, so a reader needs
  // the lock only while it copies the pointer.
  std::mutex lock;
  std::array<Snapshot, kTextCount> current;
};

// The language runs the initialisation of a function-local static once, even when several threads
// make the first call together.
Texts& texts() {
  static Texts instance;
  return instance;
}

}  // namespace

// The views point into string literals, so they stay valid without an owner. Base and Default
// begin with the same text, but only Default can be replaced later. Count and values outside the
// enum give an empty view.
std::string_view builtInCSSText(LmCSSText which) {
  switch (which) {
    case LmCSSText::Base:
    case LmCSSText::Default:
      return kBaseSheet;
    case LmCSSText::FB2:
      return kFb2Sheet;
    case LmCSSText::EPUB:
    case LmCSSText::MOBI:
    case LmCSSText::HTML:
      return kHtmlSheet;
    case LmCSSText::FB3:
      return kFb3Sheet;
    case LmCSSText::Count:
      break;
  }
  return {};
}

std::shared_ptr<const std::string> cssText(LmCSSText which) {
  const size_t i = static_cast<size_t>(which);
  // The cast to size_t turns a negative value into a very large one, so this single comparison
  // rejects both ends. The result is an empty string rather than a null pointer, so callers can
  // dereference it without a test.
  if (i >= kTextCount) return std::make_shared<const std::string>();
  Texts& t = texts();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.current[i];
}

bool replaceCSSText(LmCSSText which, std::string_view text) {
  const size_t i = static_cast<size_t>(which);
  // False covers a refused request as well as a text equal to the current one, so a caller can't
  // tell the two apart from the answer.
  if (i >= kTextCount || which == LmCSSText::Base || text.empty()) return false;
  // The copy is made before the lock is taken, which keeps readers from waiting on it.
  auto fresh = std::make_shared<const std::string>(text);
  Texts& t = texts();
  std::lock_guard<std::mutex> guard(t.lock);
  // Contents are compared, not pointers. An equal text keeps the existing snapshot, and the fresh
  // copy is dropped.
  if (*t.current[i] == *fresh) return false;
  t.current[i] = std::move(fresh);
  return true;
}

bool replaceCSSText(LmCSSText which, const char* text) {
  // The null test must come first, since building a string_view from a null pointer is undefined.
  return text != nullptr && replaceCSSText(which, std::string_view(text));
}

void resetCSSTexts() {
  Texts& t = texts();
  // The lock spans the whole loop, so no cssText call can land between two slots. Every slot gets
  // a new string even if its text was already the built-in one, and snapshots handed out earlier
  // keep their old text.
  std::lock_guard<std::mutex> guard(t.lock);
  for (size_t i = 0; i < kTextCount; ++i)
    t.current[i] =
        std::make_shared<const std::string>(builtInCSSText(static_cast<LmCSSText>(i)));
}

bool cssTextByName(std::string_view name, LmCSSText& which) {
  struct Named {
    std::string_view name;
    LmCSSText text;
  };
  // The match is exact and case-sensitive: "fb2" is found, "FB2" is not. Base has no name here.
  // When nothing matches, which keeps the value the caller gave it.
  static constexpr Named kNames[] = {
      {"fb2", LmCSSText::FB2},   {"fb3", LmCSSText::FB3},   {"html", LmCSSText::HTML},
      {"epub", LmCSSText::EPUB}, {"mobi", LmCSSText::MOBI}, {"def", LmCSSText::Default},
  };
  for (const Named& n : kNames) {
    if (n.name == name) {
      which = n.text;
      return true;
    }
  }
  return false;
}

bool cssTextForFormat(int32_t formatType, LmCSSText& which) {
  switch (formatType) {
    case 1: which = LmCSSText::FB2; return true;
    case 2: which = LmCSSText::EPUB; return true;
    case 3: which = LmCSSText::MOBI; return true;
    case 4: which = LmCSSText::HTML; return true;
    case 7: which = LmCSSText::FB3; return true;
    // As with an unknown name, which is left untouched, so the caller must test the answer before
    // using it.
    default: return false;
  }
}

}  // namespace lm
