// Golden files of the markup parsers: a fixture book opened over the disk
// container layer, its model's debug dump made readable and compared with
// tests/fixtures/formats/<name>.golden. Set LUMORA_UPDATE_GOLDEN=1 to write
// the golden files instead.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "containers/LmFilesBypassNative.h"
#include "core/base/LmStrings.h"
#include "formats/LmAXML.h"
#include "markup_support.h"
#include "model/LmCSSHtml.h"
#include "lumcore/lumcore.h"
#include "support/fixtures.h"
#include "support/recording_host.h"

namespace lmtest {

// A parser opened over a fixture file as the engine opens a book.
template <typename Parser>
struct DiskBook {
  std::unique_ptr<lm::LmFilesBypassNative> files = std::make_unique<lm::LmFilesBypassNative>();
  std::unique_ptr<lm::LmStyleSettings> settings = std::make_unique<lm::LmStyleSettings>();
  std::unique_ptr<Parser> book = std::make_unique<Parser>();
  bool opened = false;

  explicit DiskBook(const std::string& fixture, int32_t codePage = -1, uint32_t flags = 0) {
    settings->tableMode = 1;
    if (files->open(lm::fromUtf8(fixturePath("formats/" + fixture)), nullptr, nullptr) != 0) return;
    LmOpenParams params{};
    params.requestedCodePage = codePage;
    params.defaultCodePage = 1251;
    params.flags = 0x80000000u | flags;
    book->openFormat(&params, files.get(), settings.get());
    book->finishParse();
    opened = true;
  }
  Parser* operator->() const { return book.get(); }
};

inline std::u16string readUtf16File(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    units.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                          (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  return units;
}

// A dump file's text made readable, without what varies from run to run or
// belongs to other parts: the container's path and timings (everything
// before the format line), the pagination figures, and the style-sheet dump
// (the style sheets' own golden test covers it; its effect shows in the
// paragraphs' style words).
inline std::string readableDumpText(std::u16string dump, const std::u16string& formatName,
                                    const std::u16string& cssText) {
  const size_t format = dump.find(u"\r\n\r\n" + formatName + u" ");
  if (format != std::u16string::npos) dump.erase(0, format + 4);
  for (std::u16string_view label : {u"Calculation page time: ", u"Calculation page count: "}) {
    const size_t at = dump.find(label);
    if (at == std::u16string::npos) continue;
    size_t end = at + label.size();
    while (end < dump.size() && dump[end] >= u'0' && dump[end] <= u'9') ++end;
    dump = dump.substr(0, at + label.size()) + u'#' + dump.substr(end);
  }
  const size_t css = cssText.empty() ? std::u16string::npos : dump.find(cssText);
  if (css != std::u16string::npos) dump.erase(css, cssText.size());

  // Line ends ("\n\r" in the dump, "\r\n" inside texts) become newlines;
  // every other control unit is shown as \uXXXX.
  std::string out;
  size_t start = 0;
  for (size_t i = 0; i < dump.size(); ++i) {
    const char16_t u = dump[i];
    if (u != u'\n' && u != u'\r') continue;
    out += visible(std::u16string_view(dump).substr(start, i - start)) + "\n";
    const char16_t pair = u == u'\n' ? u'\r' : u'\n';
    if (i + 1 < dump.size() && dump[i + 1] == pair) ++i;
    start = i + 1;
  }
  out += visible(std::u16string_view(dump).substr(start));
  return out;
}

inline std::string makeTempFolder() {
  char pattern[] = "/tmp/lmgoldenXXXXXX";
  return mkdtemp(pattern) ? std::string(pattern) : std::string();
}

// The model's debug dump, made readable.
inline std::string readableDump(lm::LmAXML& model) {
  const std::filesystem::path dir = makeTempFolder();
  if (dir.empty()) return "cannot make a folder";
  const std::u16string prefix = lm::fromUtf8((dir / "book").string());
  const int32_t result = model.dumpDebug(prefix.c_str());
  const std::u16string dump = readUtf16File(dir / "book_tlmdeb.f");
  std::filesystem::remove_all(dir);
  if (result != 0) return "dump failed";
  return readableDumpText(dump, model.formatName,
                          model.styleSheets() ? model.styleSheets()->dumpCSSText() : u"");
}

// A fixture opened through the exported functions as a host opens a book,
// with the engine's debug dump and book properties.
class ExportedBook {
 public:
  explicit ExportedBook(const std::string& fixture) {
    resetRecording();
    if (tlm_createLumcore(&engine_) != 0 || !engine_) return;
    LmInitParams init{};
    init.scale = 1.0;
    init.tableMode = 1;
    init.logCallback = recordLog;
    tlm_initializeLumcore(engine_, &init);
    LmOwner owner = recordingOwner();
    tlm_initializeOwner(engine_, &owner);
    // An absolute path names a copy outside the fixtures.
    path_ = lm::fromUtf8(fixture.front() == '/' ? fixture : fixturePath("formats/" + fixture));
    request_.requestedCodePage = -1;
    request_.defaultCodePage = 1251;
    if (tlm_openBook(engine_, path_.c_str(), &request_) != 0) return;
    opened_ = waitForJobEnd(TLM_JOB_OPEN_BOOK) &&
              events().back() == Event(TLM_JOB_OPEN_BOOK, TLM_RESULT_DONE);
  }
  ~ExportedBook() {
    if (engine_) tlm_freeLumcore(&engine_);
  }
  ExportedBook(const ExportedBook&) = delete;
  ExportedBook& operator=(const ExportedBook&) = delete;

  bool opened() const { return opened_; }
  LmBookProperties* properties() { return tlm_getBookProperties(engine_, false); }

  // The engine's dump of the model: readable, with the style sheets of
  // `cssText` left out.
  std::string readableDump(const std::u16string& formatName, const std::u16string& cssText) {
    const std::filesystem::path dir = makeTempFolder();
    if (dir.empty()) return "cannot make a folder";
    const std::u16string prefix = lm::fromUtf8((dir / "book").string());
    resetRecording();
    std::u16string dump;
    if (tlm_createDebugFile(engine_, prefix.c_str()) == 0 && waitForJobEnd(TLM_JOB_DEBUG_DUMP))
      dump = readUtf16File(dir / "book_tlmdeb.f");
    std::filesystem::remove_all(dir);
    if (dump.empty()) return "dump failed";
    return readableDumpText(dump, formatName, cssText);
  }

 private:
  LmEngine* engine_ = nullptr;
  std::u16string path_;
  LmOpenParams request_{};
  bool opened_ = false;
};

inline void expectGolden(const std::string& name, const std::string& actual) {
  const std::string path = fixturePath("formats/" + name + ".golden");
  const char* update = std::getenv("LUMORA_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no golden file " << path << " (LUMORA_UPDATE_GOLDEN=1 makes it)";
  const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(actual, expected) << name;
}

}  // namespace lmtest
