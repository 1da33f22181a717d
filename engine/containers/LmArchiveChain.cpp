/*
 * Puts at most one archive on top of a chain of LmFiles layers. The directory scan decides the
 * kind: a plain archive gets a ZIP layer, and a known document package gets a second layer above
 * it that presents its parts as a book. The LmArchiveStep carries the outcome: top is the new
 * upper end of the chain, or still the prior layer when nothing was added, and kind, tooDeep and
 * openAnswer tell why or how the opening went.
 */
#include "containers/LmArchiveChain.h"

#include <memory>
#include <vector>

#include "containers/LmComicChain.h"
#include "containers/LmFilesDOCX.h"
#include "containers/LmFilesEPUB.h"
#include "containers/LmFilesFB3.h"
#include "containers/LmFilesODT.h"
#include "containers/LmFilesZIP.h"
#include "containers/LmZipDirectory.h"
#include "core/base/LmLog.h"

namespace lm {

namespace {

// Walks down through parent() and counts only the layers that call themselves zip, so other layers
// in the chain do not use up the depth limit.
int32_t archiveLayers(const LmFiles* layer) {
  int32_t count = 0;
  for (; layer; layer = layer->parent())
    if (layer->typeName() == u"zip") ++count;
  return count;
}

// The member each package kind is entered by. The kinds must match those of makePackage:
// addArchiveLayer uses both results without testing for null.
const char16_t* packageRoot(int32_t kind) {
  switch (kind) {
    case kZipEPUB: return u"\\META-INF\\container.xml";
    case kZipDOCX: return u"\\word\\document.xml";
    case kZipODT: return u"\\content.xml";
    case kZipFB3: return u"\\fb3\\body.xml";
    default: return nullptr;
  }
}

std::unique_ptr<LmFilesZIPRecord> makePackage(int32_t kind) {
  switch (kind) {
    case kZipEPUB: return std::make_unique<LmFilesEPUB>();
    case kZipDOCX: return std::make_unique<LmFilesDOCX>();
    case kZipODT: return std::make_unique<LmFilesODT>();
    case kZipFB3: return std::make_unique<LmFilesFB3>();
    default: return nullptr;
  }
}

}  // namespace

LmArchiveStep addArchiveLayer(LmFiles* prior, const std::u16string& member,
                              const std::u16string& extension, int32_t nameCodePage,
                              bool forScan) {
  LmArchiveStep step;
  step.top = prior;
  if (!prior) return step;
  std::vector<LmFileZipEntry> members;
  LmZipBody body;
  // A metadata scan passes no body, since only the prefetch for a full open uses it.
  int32_t kind =
      scanZipDirectory(prior, members, extension, nameCodePage, forScan ? nullptr : &body);
  if (kind == kZipNone && beginsAsZipArchive(prior)) {
    // Its bytes are an archive's, never a book's text.
    logText(u"zip archive damaged: its central directory cannot be found", kLogError);
    step.kind = kZipUnreadable;
    return step;
  }
  if (kind == kZipNone) return step;
  if (kind == kZipUnreadable) {
    logText(u"zip archive without a member that can be read", kLogError);
    step.kind = kind;
    return step;
  }
  // Counts the archives already below: with the limit reached, this one is refused and top stays
  // the prior layer.
  if (archiveLayers(prior) >= kMaxArchiveDepth) {
    logNumber(u"archives nested deeper than", kMaxArchiveDepth, kLogError);
    step.tooDeep = true;
    return step;
  }
  auto zip = std::make_unique<LmFilesZIP>();
  step.kind = kind;
  if (kind == kZipPlain) {
    step.openAnswer = zip->open(member, prior, &members);
    // A DOCX package whose main part has a name of its writer's choosing.
    const std::u16string mainPart = extension.empty() || extension == u".docx"
                                        ? LmFilesDOCX::relatedMainPart(*zip)
                                        : std::u16string();
    if (!mainPart.empty()) {
      auto package = std::make_unique<LmFilesDOCX>();
      step.kind = kZipDOCX;
      // The package is given the ZIP layer by release, which leaves zip null; hence the return
      // before the plain path uses it.
      step.openAnswer = package->openWithMainPart(mainPart, zip.release(), &members);
      step.top = package.release();
      return step;
    }
    step.top = zip.release();
    addComicLayer(step, member, extension, u".cbz", forScan ? nullptr : u".cbr");
    return step;
  }
  // The ZIP layer is opened at the package's entry member, while the name the caller asked for
  // goes to the package layer, whose answer is the one reported.
  zip->open(packageRoot(kind), prior, &members);
  // A book's parts are all read, soon: they are inflated while its package
  // document is read. The metadata scan reads the package document alone.
  if (kind == kZipEPUB && !forScan) zip->prefetchTextMembers(std::move(body));
  std::unique_ptr<LmFilesZIPRecord> package = makePackage(kind);
  step.openAnswer = package->open(member, zip.release(), &members);
  step.top = package.release();
  return step;
}

}  // namespace lm
