// Feeds arbitrary bytes as an archive to the chain builder and the generated
// documents: nested archives, the four package openers, parts added by name
// and role and removed again. The stream must always be the sum of its parts
// and every read must stay inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "containers/LmArchiveChain.h"
#include "containers/LmFilesBypassDecrypt.h"
#include "containers/LmFilesDOCX.h"
#include "containers/LmFilesEPUB.h"
#include "containers/LmFilesFB3.h"
#include "containers/LmFilesODT.h"
#include "containers/LmFilesZIP.h"
#include "containers/LmZipDirectory.h"

namespace {

constexpr int32_t kReadLimit = 16 << 20;

void checkSize(lm::LmFilesZIPRecord& document) {
  int64_t sum = 0;
  for (int32_t i = 0; i < document.recordCount(); ++i) {
    const lm::LmOneZIPRecord* record = document.recordAt(i);
    if (record->partLength != record->prefixLength + record->memberSize + record->suffixLength)
      std::abort();
    sum += record->partLength;
  }
  if (sum != document.getSize()) std::abort();
}

void readStream(lm::LmFiles& layer) {
  const int32_t size = layer.getSize();
  if (size < 0) std::abort();
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min(size, kReadLimit)));
  int32_t got = layer.getBuffer(0, bytes.data(), static_cast<int32_t>(bytes.size()));
  if (got < 0 || got > static_cast<int32_t>(bytes.size())) std::abort();
  for (int32_t p : {size - 1, size / 2, 0, size + 5})
    if (p >= 0 && p < got && layer.getByte(p) != static_cast<int8_t>(bytes[p])) std::abort();
}

std::unique_ptr<lm::LmFilesZIPRecord> makeOpener(uint8_t choice) {
  switch (choice % 4) {
    case 0: return std::make_unique<lm::LmFilesDOCX>();
    case 1: return std::make_unique<lm::LmFilesEPUB>();
    case 2: return std::make_unique<lm::LmFilesFB3>();
    default: return std::make_unique<lm::LmFilesODT>();
  }
}

// Adds and removes parts as a parser would, driven by the input's first bytes.
void editDocument(lm::LmFilesZIPRecord& document, const uint8_t* data, size_t size) {
  const auto& members = document.members();
  for (size_t i = 0; i < members.size() && i < 64; ++i) {
    uint8_t control = data[i % size];
    int32_t before = document.recordCount();
    int32_t answer = document.addMember(members[i].name, control % 10);
    if (answer < before - 1 || answer > before) std::abort();
    checkSize(document);
    if (control & 0x80) document.removeMember(control & 0x40 ? -1 : control % 7);
    checkSize(document);
  }
  document.addMember(u"../../../../etc/passwd", 2);
  checkSize(document);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::u16string text(data, data + size);
  lm::LmTestDecryptSource source(text);
  auto* bottom = new lm::LmFilesBypassDecrypt;
  bottom->setSource(&source);
  if (bottom->open(u"/fuzz/input", nullptr, nullptr) != 0) {
    delete bottom;
    return 0;
  }

  // The chain as the open request builds it, nested archives included.
  lm::LmFiles* top = bottom;
  for (int round = 0; round < 12; ++round) {
    lm::LmArchiveStep step = lm::addArchiveLayer(top, u"", u"", 65001);
    top = step.top;
    if (step.kind != lm::kZipPlain) break;
  }
  std::unique_ptr<lm::LmFiles> chain(top);
  readStream(*chain);
  if (auto* document = dynamic_cast<lm::LmFilesZIPRecord*>(chain.get())) {
    checkSize(*document);
    editDocument(*document, data, size);
    readStream(*document);
    document->loadWhole();
    readStream(*document);
  }

  // Every opener over the first archive level, whatever the archive holds.
  lm::LmTestDecryptSource again(text);
  auto* base = new lm::LmFilesBypassDecrypt;
  base->setSource(&again);
  base->open(u"/fuzz/input", nullptr, nullptr);
  std::vector<lm::LmFileZipEntry> members;
  if (lm::scanZipDirectory(base, members, u"", 1252) == lm::kZipNone) {
    delete base;
    return 0;
  }
  auto* zip = new lm::LmFilesZIP;
  zip->open(u"", base, &members);
  std::unique_ptr<lm::LmFilesZIPRecord> document = makeOpener(data[0]);
  document->open(u"ignored", zip, &members);
  checkSize(*document);
  editDocument(*document, data, size);
  readStream(*document);
  return 0;
}
