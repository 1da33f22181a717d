// Opening a markup parser over bytes in memory, for the parser tests.
#pragma once

#include <memory>
#include <string>

#include "engine/model/memory_files.h"
#include "formats/LmFormatHTML.h"
#include "markup_support.h"

namespace lmtest {

struct OpenOptions {
  int32_t codePage = 65001;  // -1: detect
  int32_t defaultCodePage = 1251;
  int32_t tableMode = 1;
  uint32_t flags = 0x80000000u;
  uint8_t hideCover = 0;
};

// A parser with its settings and its container, opened and finished as the
// engine does it.
template <typename Parser>
struct Opened {
  std::unique_ptr<MemoryFiles> files;
  std::unique_ptr<lm::LmStyleSettings> settings = std::make_unique<lm::LmStyleSettings>();
  std::unique_ptr<Parser> book = std::make_unique<Parser>();

  Parser* operator->() const { return book.get(); }
  std::vector<std::u16string> texts() const { return paragraphTexts(*book); }
  std::string text() const { return visible(texts()); }
  const lm::LmOneParagraph& paragraph(int32_t i) const { return *book->store.getParagraph(i); }
};

template <typename Parser>
Opened<Parser> openBytes(std::string bytes, const OpenOptions& options = {}) {
  Opened<Parser> o;
  o.files = std::make_unique<MemoryFiles>(std::move(bytes));
  o.settings->tableMode = options.tableMode;
  LmOpenParams params{};
  params.requestedCodePage = options.codePage;
  params.defaultCodePage = options.defaultCodePage;
  params.flags = options.flags;
  params.hideCover = options.hideCover;
  o.book->openFormat(&params, o.files.get(), o.settings.get());
  o.book->finishParse();
  return o;
}

inline Opened<lm::LmFormatHTML> openHtml(std::string bytes, const OpenOptions& options = {}) {
  return openBytes<lm::LmFormatHTML>(std::move(bytes), options);
}

}  // namespace lmtest
