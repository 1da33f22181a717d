// Style-sheet speed: reading a 1 MB book sheet (over the default sheets of
// an EPUB parser), and the cascade of 100,000 elements through the cache as
// a parser asks for it (push a level, apply the element's rules, pop).
// One line per figure, best of several runs.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/base/LmStrings.h"
#include "model/LmCSSHtml.h"
#include "model/LmStyleStack.h"

namespace {

constexpr size_t kSheetBytes = 1024 * 1024;
constexpr int kElements = 100000;
constexpr int kRuns = 5;

const char* const kElementNames[] = {"p",  "div", "span", "h1", "h2",     "h3", "a",  "em",
                                     "li", "ul",  "td",   "tr", "blockquote", "img", "sup", "b"};
const char* const kDeclarations[] = {
    "font-weight:bold",          "font-style:italic",     "text-align:center",
    "text-indent:1.5em",         "margin:0 auto",         "width:60%",
    "margin-top:0.5em",          "padding:1em 2em",       "font-size:0.83rem",
    "font-family:\"Georgia\", serif", "text-decoration:underline", "letter-spacing:1px",
    "page-break-before:always",  "color:#333",            "line-height:1.2"};

std::string className(unsigned n) { return "c" + std::to_string(n); }

// Rules of every supported shape with three to six declarations, comments
// and an occasional unsupported selector, until the sheet holds 1 MB.
std::string makeSheet(std::mt19937& random) {
  std::string sheet;
  sheet.reserve(kSheetBytes + 1024);
  const size_t names = sizeof kElementNames / sizeof kElementNames[0];
  const size_t decls = sizeof kDeclarations / sizeof kDeclarations[0];
  while (sheet.size() < kSheetBytes) {
    const unsigned shape = random() % 6;
    const std::string element = kElementNames[random() % names];
    const std::string cls = className(random() % 2000);
    if (shape == 0) sheet += element;
    else if (shape == 1) sheet += "." + cls;
    else if (shape == 2) sheet += element + "." + cls;
    else if (shape == 3) sheet += "." + className(random() % 2000) + " " + element + "." + cls;
    else if (shape == 4) sheet += element + ", ." + cls + ", h4";
    else sheet += "div > " + element;  // not supported: no rule
    sheet += " {";
    const unsigned count = 3 + random() % 4;
    for (unsigned i = 0; i < count; ++i) {
      sheet += ' ';
      sheet += kDeclarations[random() % decls];
      sheet += ';';
    }
    sheet += " }\n";
    if (random() % 10 == 0) sheet += "/* a comment between the rules */\n";
  }
  return sheet;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main() {
  std::mt19937 random(20240601);
  const std::string sheet = makeSheet(random);

  // The elements of a document: 500 distinct (element, classes) pairs, some
  // with two classes, repeated as a book repeats its markup.
  struct Element {
    uint32_t hash;
    lm::LmClassList classes;
  };
  std::vector<Element> pool;
  const size_t names = sizeof kElementNames / sizeof kElementNames[0];
  for (int i = 0; i < 500; ++i) {
    Element e;
    e.hash = lm::hashCSSName(lm::fromAscii(kElementNames[random() % names]));
    const unsigned classCount = random() % 3;
    for (unsigned k = 0; k < classCount; ++k)
      e.classes.add(lm::hashClassName(lm::fromAscii(className(random() % 2000))));
    pool.push_back(e);
  }
  std::vector<int> order(kElements);
  for (int& n : order) n = static_cast<int>(random() % pool.size());

  double bestParse = 1e30, bestCascade = 1e30;
  size_t rules = 0;
  int applied = 0;
  for (int run = 0; run < kRuns; ++run) {
    lm::LmCSSHtml styles;
    styles.initCSS(nullptr, 65001, 2, lm::kAcceptAll);
    auto start = std::chrono::steady_clock::now();
    styles.addInlineCSS(reinterpret_cast<const uint8_t*>(sheet.data()),
                        static_cast<int32_t>(sheet.size()), 65001, u"\\OEBPS\\book.html");
    bestParse = std::min(bestParse, millisecondsSince(start));
    const lm::LmSetCSS& book = styles.sheets.back();
    rules = book.byElement.size() + book.byClass.size() + book.byElementClass.size();

    lm::LmStyleStack stack;
    applied = 0;
    start = std::chrono::steady_clock::now();
    for (int n : order) {
      stack.pushLevel();
      applied += styles.applyElementStyles(pool[n].hash, &pool[n].classes, stack) ? 1 : 0;
      stack.popToDepth(stack.depth() - 1);
    }
    bestCascade = std::min(bestCascade, millisecondsSince(start));
  }
  std::printf("css parse 1 MB sheet (%zu rules): %.1f ms, %.1f MB/s\n", rules, bestParse,
              static_cast<double>(sheet.size()) / (1024.0 * 1024.0) / (bestParse / 1000.0));
  std::printf("css cascade %d elements through the cache (%d matched): %.2f ms, %.0f ns/element\n",
              kElements, applied, bestCascade, bestCascade * 1e6 / kElements);
  return 0;
}
