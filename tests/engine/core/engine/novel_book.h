// A novel-sized FB2 book written by the tests that page through it.
#pragma once

#include <cctype>
#include <cstdint>
#include <iterator>
#include <string>

namespace lmtest {

// A deterministic novel of about 0.6 MB: chapters with titles and
// epigraphs, paragraphs from one line to a page long, dialogue, poems,
// words in italics and bold, and footnotes.
inline std::string novel(int chapters = 30) {
  // One seed feeds every random choice, so the text is the same on each run. Adding, removing or
  // reordering a call of next changes everything generated after it, and with it any position or
  // page number a test relies on.
  uint32_t seed = 271828;
  auto next = [&](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short cycles, so they are shifted out. The
    // answer lies in 0 to n - 1; n must not be zero.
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
      // Done before the markup is added, so the capital lands on the word and not on a tag.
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
  // Notes are gathered apart while the chapters grow, because they go into a second body after the
  // main one.
  std::string notes;
  int noteCount = 0;
  for (int chapter = 1; chapter <= chapters; ++chapter) {
    body += "<section><title><p>Chapter " + std::to_string(chapter) + "</p></title>\n";
    // With the default 30 chapters this picks 1, 8, 15, 22 and 29.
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
      // One paragraph in six has a single sentence. Of the rest, one in eight draws from 1 to 30
      // sentences and the others from 1 to 7.
      const int sentences = next(6) == 0 ? 1 : 1 + static_cast<int>(next(next(8) == 0 ? 30 : 7));
      for (int s = 0; s < sentences; ++s) {
        if (s) body += ' ';
        sentence(body, 4 + static_cast<int>(next(18)));
        if (next(70) == 0) {
          ++noteCount;
          // Numbers run through the whole book, so ids stay unique: the third note is linked as
          // #n3 and its section carries the id n3.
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

}  // namespace lmtest
