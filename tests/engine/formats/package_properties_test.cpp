// The packaged formats opened through the exported functions as a host
// opens them: the book properties the host reads (title, authors, genres,
// contents with their levels).
#include <gtest/gtest.h>

#include <string>

#include "package_support.h"

namespace {

std::string text(const LmWChar* units) { return units ? lm::toUtf8(units) : "<null>"; }

// "title | author, author | genre, genre" and one line per contents entry.
std::string propertiesOf(const char* fixture) {
  lmtest::ExportedBook book(fixture);
  if (!book.opened()) return "not opened";
  LmBookProperties* p = book.properties();
  if (!p) return "no properties";
  std::string out = text(tlm_getBookPropertiesSTDTitle(p)) + " |";
  for (int32_t i = 0; i < tlm_getBookPropertiesSTDAuthorsCount(p); ++i)
    out += " " + text(tlm_getBookPropertiesSTDAuthorsItem(p, i)) + ",";
  out += " |";
  for (int32_t i = 0; i < tlm_getBookPropertiesSTDGenresCount(p); ++i)
    out += " " + text(tlm_getBookPropertiesSTDGenresItem(p, i)) + ",";
  out += "\n";
  for (int32_t i = 0; i < tlm_getBookPropertiesSTDContentCount(p); ++i) {
    const LmOneContent* e = tlm_getBookPropertiesSTDContentItem(p, i);
    out += std::to_string(e->level) + " " + text(e->title) + "\n";
  }
  return out;
}

TEST(PackageProperties, ThroughTheExportedFunctions) {
  struct Case {
    const char* fixture;
    const char* expected;
  } cases[] = {
      {"epub2_ncx.epub",
       "The Lighthouse Keeper | Ada North, Ben South, |\n"
       "0 Part One\n1 Chapter One\n1 The Storm\n0 Notes\n0 Lost\n"},
      {"epub3_nav.epub", "Orchard Songs | Cleo West, |\n0 Apples\n1 Red apples\n1 Pears\n"},
      {"pandoc2.epub",
       "The Quiet Harbour | Mara Lind, |\n0 The Quiet Harbour\n0 Arrival\n1 The Dock\n0 Departure\n"},
      {"fb3_full.fb3",
       "Winter Garden | Petrova Olga Ivanovna, Novak Jan, | Literary fiction, fiction,\n"
       "0 Winter Garden\n1 First Snow\n2 Under the Ice\n1 Thaw\n0 Notes\n"},
      // DOCX and ODT carry no book properties of their own here.
      {"docx_runs.docx", "<null> | |\n"},
      {"odt_mill.odt", "<null> | |\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(propertiesOf(c.fixture), c.expected) << c.fixture;
}

}  // namespace
