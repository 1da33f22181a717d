// Any bytes as a Word document: the Word layer's open, then the Word binary
// parser's whole walk (runs, sections, notes, fields, pictures) and the
// model's finishing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "containers/LmFilesBypassDecrypt.h"
#include "containers/LmFilesDOC.h"
#include "formats/LmFormatDOC.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(data, data + size);
  lm::LmTestDecryptSource source(text);
  auto bottom = std::make_unique<lm::LmFilesBypassDecrypt>();
  bottom->setSource(&source);
  if (bottom->open(u"/fuzz/book.doc", nullptr, nullptr) != 0) return 0;
  auto doc = std::make_unique<lm::LmFilesDOC>();
  if (doc->open(u"", bottom.release(), nullptr) != 0) return 0;
  LmOpenParams request{};
  request.requestedCodePage = -1;
  request.defaultCodePage = 1251;
  lm::LmStyleSettings settings;
  auto parser = std::make_unique<lm::LmFormatDOC>();
  parser->openFormat(&request, doc.get(), &settings);
  parser->finishParse();
  // Every picture the text names, as the image cache asks for it.
  for (int32_t i = 0; i < parser->getParagraphCount(); ++i) {
    const std::u16string_view paragraph = parser->store.getParagraph(i)->text;
    for (size_t open = paragraph.find(u'\u0002'); open != std::u16string::npos;
         open = paragraph.find(u'\u0002', open + 1)) {
      const size_t close = paragraph.find(u'\u0003', open);
      if (close == std::u16string::npos) break;
      std::u16string name(paragraph.substr(open + 1, close - open - 1));
      parser->getImage(name);
    }
  }
  for (auto& image : parser->images) {
    if (image->encoding != lm::kImageMember) continue;
    const int32_t member = doc->findMember(image->name);
    const int32_t bytes = doc->memberSize(member);
    if (member >= 0 && bytes > 0 && bytes < (4 << 20)) {
      std::string picture(size_t(bytes), '\0');
      doc->readMember(member, 0, reinterpret_cast<uint8_t*>(picture.data()), 0, bytes);
    }
  }
  doc.reset();  // the chain goes before the parser, as in the engine
  return 0;
}
