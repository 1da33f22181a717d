// The debug dump of the parsed book: "<path>_tlmdeb.f", UTF-16LE text.
#include <cinttypes>
#include <cstdio>

#include "containers/LmFiles.h"
#include "core/base/LmStrings.h"
#include "model/LmFormat.h"

namespace lm {

namespace {

// Writes the parsed model as readable text, in one pass from book-wide facts to single paragraphs.
// dumpDebug opens the file and writes the header, then the links, images, tables and contents,
// leaving out lists that are empty. dumpFormatDebug adds its part before the paragraphs, which
// come last, each as a line of numbers followed by its text. The result is 0 only if the file also
// closes well.
constexpr std::u16string_view kBreak = u"\n\r";

void writeNumber(LmDumpFile& file, int64_t value) { file.write(int64ToWide(value)); }

// Each item gets its own quotes and a trailing space, as in "A" "B" ; quotes inside an item are
// not escaped.
void writeQuotedList(LmDumpFile& file, const std::vector<std::u16string>& items) {
  for (const auto& item : items) {
    file.write(u"\"");
    file.write(item);
    file.write(u"\" ");
  }
}

// Puts an optional marker line before the numbers: * for a line break, @ for a page break before,
// *@ for both.
void writeParagraphLine(LmDumpFile& file, const LmOneParagraph& p) {
  const bool lineBreak = p.style.paraStyle & kParaLineBreak;
  const bool pageBreak = p.style.paraStyle & kParaPageBreakBefore;
  if (lineBreak && pageBreak)
    file.write(u"*@\r\n");
  else if (lineBreak)
    file.write(u"*\r\n");
  else if (pageBreak)
    file.write(u"@\r\n");
  char line[160];
  // snprintf limits the line to the buffer. stackDepth is widened by hand because a variadic call
  // would not convert it to the 64 bits that PRId64 reads.
  std::snprintf(line, sizeof line,
                "%d/%d/%d/%d 0x%016" PRIx64 "-0x%016" PRIx64 "-0x%016" PRIx64 " %" PRId64 " %d %d %d",
                p.sourceStart, p.sourceEnd, p.firstSymbol, p.length, p.style.charStyle,
                p.style.paraStyle, p.style.boxStyle, int64_t{p.stackDepth}, p.tableId, p.cellState,
                p.partition);
  file.writeAscii(line);
}

}  // namespace

int32_t LmFormat::dumpDebug(const char16_t* path) {
  // The path is only a prefix for the names of the dumps, so without it there is nothing to
  // create.
  if (!path) return 1;
  const std::u16string prefix(path);
  // The file layers are dumped first, and a nonzero result ends the call before the book's own
  // dump is created.
  if (files_ && files_->dumpAllLayers(prefix)) return 1;
  // The whole prefix, however long: a cut name could name another file.
  LmDumpFile file;
  if (!file.create(prefix + u"_tlmdeb.f")) return 1;

  // The byte order mark must be the first unit, so that a reader recognises the text as UTF-16.
  file.write(u"\xFEFF");
  if (files_) file.write(files_->pathKey());
  file.write(kBreak);
  file.write(getFormatInfo());
  file.write(u"\n\rCalculation page time: ");
  writeNumber(file, lastPageTimeMs);
  file.write(u"\n\rCalculation page count: ");
  writeNumber(file, lastPageCount);
  if (!title.empty()) {
    file.write(u"\n\rTitle: \"");
    file.write(title);
    file.write(u"\"");
  }
  if (!authors.empty()) {
    file.write(u"\n\rAuthors: ");
    writeQuotedList(file, authors);
  }
  if (!coverName.empty()) {
    file.write(u"\n\rCover: \"");
    file.write(coverName);
    file.write(u"\"");
  }
  if (!genres.empty()) {
    file.write(u"\n\rGenres: ");
    writeQuotedList(file, genres);
  }
  if (!language.empty()) {
    file.write(u"\n\rLang: \"");
    file.write(language);
    file.write(u"\"");
  }
  if (!series.empty()) {
    file.write(u"\n\rSeries: ");
    writeQuotedList(file, series);
    file.write(kBreak);
  }
  if (!links.empty()) {
    file.write(u"\n\rLinks:");
    for (const auto& link : links) {
      file.write(kBreak);
      file.write(link->name);
      // Fields are joined by slashes without escaping, so a link may read note1/250/300/1; an end
      // of -1 shows a link that was never closed.
      file.write(u"/" + int64ToWide(link->start) + u"/" + int64ToWide(link->end) + u"/" +
                 int64ToWide(link->kind));
    }
  }
  if (!images.empty()) {
    file.write(u"\n\r\n\rImages:");
    for (const auto& image : images) {
      file.write(kBreak);
      file.write(image->name);
      file.write(u"/" + int64ToWide(image->sourceStart) + u"/" + int64ToWide(image->sourceEnd) +
                 u"/" + int64ToWide(image->encoding));
    }
  }
  if (!tables.empty()) {
    file.write(u"\n\r\n\rTables:");
    for (const auto& table : tables) {
      file.write(kBreak);
      file.write(int64ToWide(table.id) + u"/" + int64ToWide(table.sourceEnd) + u"/" +
                 (table.flag ? u"N" : u"Y"));
    }
  }
  if (!contents.empty()) {
    file.write(u"\n\r\n\rContent:");
    for (const auto& entry : contents) {
      file.write(kBreak);
      file.write(int64ToWide(entry.level) + u"/");
      file.write(entry.titleText);
      file.write(u"/" + int64ToWide(entry.position) + u"/" + int64ToWide(entry.itemIndex));
    }
  }
  dumpFormatDebug(file);
  for (int32_t i = 0; i < store.getParagraphCount(); ++i) {
    const LmOneParagraph& p = *store.getParagraph(i);
    file.write(u"\n\r\n\r");
    writeParagraphLine(file, p);
    file.write(kBreak);
    // The text goes out as stored, with its in-band codes and marks, so its units can be matched
    // to the positions in the line above.
    file.write(p.text);
  }
  // A dump cut short (a full disk) is a failed dump.
  return file.close() ? 0 : 1;
}

}  // namespace lm
