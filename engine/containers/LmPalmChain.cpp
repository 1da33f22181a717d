/*
 * Asks detectPalmType what the prior layer holds, opens the matching layer over it and answers the
 * new top of the chain.
 */
#include "containers/LmPalmChain.h"

#include <memory>
#include <vector>

#include "containers/LmFilesMOBI.h"
#include "containers/LmFilesPDB.h"

namespace lm {

LmPalmStep addPalmLayer(LmFiles* prior, const std::u16string& member,
                        const std::u16string& extension, bool forScan) {
  LmPalmStep step;
  step.top = prior;
  if (!prior) return step;
  const std::vector<LmFileZipEntry> members;
  const int32_t kind = detectPalmType(member, prior, &members, extension);
  std::unique_ptr<LmFiles> layer;
  if (kind == kPalmMobi) {
    auto mobi = std::make_unique<LmFilesMOBI>();
    if (forScan) mobi->setHeadersOnly();
    layer = std::move(mobi);
  }
  else if (kind == kPalmDoc && !forScan)
    layer = std::make_unique<LmFilesPDB>();
  else if (kind == kPalmOther && !forScan)
    layer = std::make_unique<LmFilesPDBUnk>();
  if (!layer) return step;
  // The layer goes on top whatever open answers, so added alone does not mean success: callers
  // must look at openAnswer too.
  step.openAnswer = layer->open(member, prior, &members);
  step.added = true;
  step.top = layer.release();
  return step;
}

}  // namespace lm
