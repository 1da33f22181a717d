// Any bytes as a Word document: the Word layer's open, then the Word binary
// parser's whole walk (runs, sections, notes, fields, pictures) and the
// model's finishing. The model built with runs of text must be the one
// built a character at a time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "containers/LmFilesBypassDecrypt.h"
#include "containers/LmFilesDOC.h"
#include "formats/LmFormatDOC.h"
#include "markup_fuzz_support.h"

namespace {

// The Word layer over the bytes, or null when it does not open.
std::unique_ptr<lm::LmFilesDOC> openDocument(lm::LmTestDecryptSource& source) {
  auto bottom = std::make_unique<lm::LmFilesBypassDecrypt>();
  bottom->setSource(&source);
  if (bottom->open(u"/fuzz/book.doc", nullptr, nullptr) != 0) return nullptr;
  auto doc = std::make_unique<lm::LmFilesDOC>();
  if (doc->open(u"", bottom.release(), nullptr) != 0) return nullptr;
  return doc;
}

void parse(lm::LmFormatDOC& parser, lm::LmFilesDOC& doc, lm::LmStyleSettings& settings) {
  LmOpenParams request{};
  request.requestedCodePage = -1;
  request.defaultCodePage = 1251;
  parser.openFormat(&request, &doc, &settings);
  parser.finishParse();
}

// Every picture the text names, as the image cache asks for it.
void readPictures(lm::LmFormatDOC& parser, lm::LmFilesDOC& doc) {
  for (int32_t i = 0; i < parser.getParagraphCount(); ++i) {
    const std::u16string_view paragraph = parser.store.getParagraph(i)->text;
    for (size_t open = paragraph.find(u'\u0002'); open != std::u16string::npos;
         open = paragraph.find(u'\u0002', open + 1)) {
      const size_t close = paragraph.find(u'\u0003', open);
      if (close == std::u16string::npos) break;
      std::u16string name(paragraph.substr(open + 1, close - open - 1));
      parser.getImage(name);
    }
  }
  for (auto& image : parser.images) {
    if (image->encoding != lm::kImageMember) continue;
    const int32_t member = doc.findMember(image->name);
    const int32_t bytes = doc.memberSize(member);
    if (member >= 0 && bytes > 0 && bytes < (4 << 20)) {
      std::string picture(size_t(bytes), '\0');
      doc.readMember(member, 0, reinterpret_cast<uint8_t*>(picture.data()), 0, bytes);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(data, data + size);
  lm::LmTestDecryptSource runsSource(text), charactersSource(text);
  auto doc = openDocument(runsSource);
  if (!doc) return 0;
  lm::LmStyleSettings settings;
  auto parser = std::make_unique<lm::LmFormatDOC>();
  parse(*parser, *doc, settings);
  if (auto again = openDocument(charactersSource)) {
    lm::LmFormatDOC characters;
    characters.textRuns = false;
    parse(characters, *again, settings);
    if (!lmfuzz::sameParagraphs(*parser, characters)) std::abort();
  }
  readPictures(*parser, *doc);
  doc.reset();  // the chain goes before the parser, as in the engine
  return 0;
}
