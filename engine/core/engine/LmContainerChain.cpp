/*
 * Turns a book path into a stack of stream layers. openBottom opens the file or the host's source;
 * the loop then takes one path part a round and offers the current layer to the archive code for
 * wrapping. A plain member starts another round, while a known book kind or no archive at all ends
 * the loop, the latter after the Palm and Word tests. The variable current owns the top of the
 * stack, and answer keeps the latest open result, tested at the start of each round and again
 * after the loop.
 */
#include "core/engine/LmContainerChain.h"

#include "containers/LmArchiveChain.h"
#include "containers/LmComicChain.h"
#include "containers/LmFilesBypassRAR.h"
#include "containers/LmFilesCBZ.h"
#include "containers/LmFilesBypassDecrypt.h"
#include "containers/LmFilesBypassNative.h"
#include "containers/LmFilesDOC.h"
#include "containers/LmPalmChain.h"
#include "containers/LmStopwatch.h"
#include "containers/LmZipDirectory.h"
#include "core/base/LmBookPath.h"
#include "core/base/LmLog.h"
#include "core/base/LmStrings.h"

namespace lm {

namespace {

// The metadata scan leaves out ".cbz", which names ZIP comics.
bool mayBeRar(const std::u16string& part, bool forScan) {
  const std::u16string extension = extensionOf(part);
  return extension == u".rar" || extension == u".cbr" || (extension == u".cbz" && !forScan);
}

// rarTest: the RAR test's answer for the file, 0 when it was not asked.
std::unique_ptr<LmFiles> openBottom(const std::u16string& part, const LmOpenParams& params,
                                    bool forScan, int32_t& answer, int32_t& rarTest) {
  std::unique_ptr<LmFiles> bottom;
  // The extension only decides whether testRar is asked. A .cbz that is no RAR goes on to the
  // other bottom layers; kRarUnusable does too, but the caller then drops the result.
  rarTest = mayBeRar(part, forScan) ? testRar(part, params.memberNameCodePage) : kRarNone;
  if (rarTest == kRarUsable) {
    auto rar = std::make_unique<LmFilesBypassRAR>();
    rar->setNameCodePage(params.memberNameCodePage);
    bottom = std::move(rar);
  } else if (params.source) {
    auto decrypt = std::make_unique<LmFilesBypassDecrypt>();
    decrypt->setSource(static_cast<LmTestDecryptSource*>(params.source));
    bottom = std::move(decrypt);
  } else {
    bottom = std::make_unique<LmFilesBypassNative>();
  }
  answer = bottom->open(part, nullptr, nullptr);
  return bottom;
}

// The extension of the name the layer's stream was found under; the host's
// source may name its own.
std::u16string roundExtension(LmFiles& layer, const std::u16string& part) {
  std::u16string extension = extensionOf(part);
  if (layer.typeName() == u"decrypt") {
    std::u16string reported = static_cast<LmFilesBypassDecrypt&>(layer).sourceExtension();
    // A reported "FB2" and a reported ".fb2" both become ".fb2"; an empty one keeps the path's
    // extension.
    if (!reported.empty()) extension = toLowerCopy(reported[0] == u'.' ? reported : u"." + reported);
  }
  return extension;
}

bool usable(LmFiles& layer, int32_t answer) { return answer == 0 && layer.getSize() != 0; }

}  // namespace

LmChain buildContainerChain(const std::u16string& path, const LmOpenParams& params, bool forScan) {
  LmChain chain;
  std::u16string part;
  std::u16string rest;
  splitBookPath(path, part, rest);
  int32_t answer = -1;
  if (!forScan) timeContainerStage(true);
  int32_t rarTest = kRarNone;
  std::unique_ptr<LmFiles> current = openBottom(part, params, forScan, answer, rarTest);
  if (rarTest == kRarUnusable) {
    chain.outcome = LmChain::kNoMember;
    return chain;
  }

  for (;;) {
    if (!usable(*current, answer)) {
      chain.outcome = LmChain::kBrokenLayer;
      return chain;
    }
    // Taken before the next line replaces part, as it belongs to the layer already open. The copy
    // of rest keeps the input intact while the call writes to it.
    chain.extension = roundExtension(*current, part);
    splitBookPath(std::u16string(rest), part, rest);
    // Asked before release() empties current. The RAR layer got its code page in openBottom, so
    // addRarLayer takes none.
    const bool overRar = current->typeName() == u"bypassrar";
    LmArchiveStep step =
        overRar ? addRarLayer(current.release(), part, chain.extension)
                : addArchiveLayer(current.release(), part, chain.extension, params.memberNameCodePage,
                                  forScan);
    current.reset(step.top);
    if (step.kind == kZipUnreadable) {
      chain.outcome = LmChain::kNoMember;
      return chain;
    }
    if (step.tooDeep) {
      logText(u"archives nest too deep", kLogError);
      chain.outcome = LmChain::kBrokenLayer;
      return chain;
    }
    if (step.kind == kZipPlain) {
      answer = step.openAnswer;
      continue;
    }
    if (step.kind == kZipEPUB || step.kind == kZipDOCX || step.kind == kZipODT ||
        step.kind == kZipFB3 || step.kind == kComicArchive) {
      answer = step.openAnswer;
      // Refused whatever the open answered, so in a scan a DOCX that failed to open also gives
      // kNotScanned.
      if (forScan && (step.kind == kZipDOCX || step.kind == kZipODT)) {
        chain.outcome = LmChain::kNotScanned;
        return chain;
      }
    }
    // Palm databases first, then Word documents.
    LmPalmStep palm;
    if (step.kind == kZipNone) {
      palm = addPalmLayer(current.release(), part, chain.extension, forScan);
      current.reset(palm.top);
      // With no layer added, answer keeps the 0 that let this round go on.
      if (palm.added) answer = palm.openAnswer;
    }
    if (step.kind == kZipNone && !palm.added &&
        isWordDocument(part, current.get(), nullptr, chain.extension) == 2) {
      // The metadata scan has no scanner for Word documents.
      if (forScan) {
        chain.outcome = LmChain::kNotScanned;
        return chain;
      }
      auto doc = std::make_unique<LmFilesDOC>();
      // The Word layer takes over current as the layer beneath; if its open fails, the test after
      // the loop gives kBrokenTop.
      answer = doc->open(part, current.release(), nullptr);
      current = std::move(doc);
    }
    break;
  }
  if (!usable(*current, answer)) {
    chain.outcome = LmChain::kBrokenTop;
    return chain;
  }
  chain.outcome = LmChain::kBuilt;
  // Set only here, so with every other outcome top stays null.
  chain.top = std::move(current);
  return chain;
}

}  // namespace lm
