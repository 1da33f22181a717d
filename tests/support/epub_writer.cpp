/*
 * Builds an EPUB in memory by wrapping the caller's metadata, manifest items and chapter body in
 * fixed XML, then packing the list of name and content pairs with makeStoredZip. The caller's
 * strings are joined in as they are, without escaping, so they must already be valid markup.
 */
#include "support/epub_writer.h"

#include "support/zip_writer.h"

namespace lmtest {

std::string makeEpub(const std::string& metadata, const std::string& manifestItems,
                     const std::vector<std::pair<std::string, std::string>>& members,
                     const std::string& chapterBody) {
  // The mimetype entry stays first because the EPUB container format wants it as the archive's
  // first member.
  std::vector<std::pair<std::string, std::string>> all = {
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml",
       "<?xml version=\"1.0\"?>\n<container><rootfiles><rootfile full-path=\"book.opf\" "
       "media-type=\"application/oebps-package+xml\"/></rootfiles></container>\n"},
      {"book.opf",
       "<?xml version=\"1.0\"?>\n<package version=\"3.0\" xmlns=\"http://www.idpf.org/2007/opf\">"
       "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
       "xmlns:opf=\"http://www.idpf.org/2007/opf\">" +
           metadata +
           "</metadata><manifest><item id=\"chapter\" href=\"chapter.xhtml\" "
           "media-type=\"application/xhtml+xml\"/>" +
           manifestItems + "</manifest><spine><itemref idref=\"chapter\"/></spine></package>\n"},
      {"chapter.xhtml", "<html><body>" + chapterBody + "</body></html>"},
  };
  // Further members follow the fixed ones; a repeated name is passed on as a second entry.
  all.insert(all.end(), members.begin(), members.end());
  return makeStoredZip(all);
}

}  // namespace lmtest
