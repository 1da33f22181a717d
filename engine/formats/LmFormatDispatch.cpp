/*
 * Picks a parser or scanner object for a book's top layer by asking detectors in turn. An open
 * walks kParsers from the top and stops at the first yes, then tries native images, and falls back
 * to text in createParser. A scan follows its own chain in createScanner, where comic books are
 * asked first instead of last and nothing stands in when no detector agrees.
 */
#include "formats/LmFormatDispatch.h"

#include "formats/LmFormatCOMICS.h"
#include "formats/LmFormatDOC.h"
#include "formats/LmFormatDOCX.h"
#include "formats/LmFormatEPUB.h"
#include "formats/LmFormatFB2.h"
#include "formats/LmFormatFB3.h"
#include "formats/LmFormatHTML.h"
#include "formats/LmFormatMOBI.h"
#include "formats/LmFormatNativeImages.h"
#include "formats/LmFormatODT.h"
#include "formats/LmFormatRTF.h"
#include "formats/LmFormatTXT.h"
#include "formats/LmScanCOMICS.h"
#include "formats/LmScanEPUB.h"
#include "formats/LmScanFB2.h"
#include "formats/LmScanFB3.h"
#include "formats/LmScanMOBI.h"

namespace lm {

namespace {

using Detector = bool (*)(LmFiles*);
using Factory = std::unique_ptr<LmFormat> (*)();

template <typename Parser>
std::unique_ptr<LmFormat> make() {
  return std::make_unique<Parser>();
}

// Both members are plain function pointers, so the table constructs no parser until its row is
// chosen.
struct Choice {
  Detector detect;
  Factory create;
};

// The open dispatcher's order; whatever no detector claims is read as text.
const Choice kParsers[] = {
    {detectFB3, make<LmFormatFB3>},
    {detectEPUB, make<LmFormatEPUB>},
    {detectMOBI, make<LmFormatMOBI>},
    {detectAnyDOCX, make<LmFormatDOCX>},
    {detectDOC, make<LmFormatDOC>},
    {detectODT, make<LmFormatODT>},
    {detectRTF, make<LmFormatRTF>},
    {detectFB2, make<LmFormatFB2>},
    {detectHTML, make<LmFormatHTML>},
    {detectComicBook, make<LmFormatCOMICS>},
};

const Choice* claimingChoice(LmFiles* top) {
  for (const Choice& choice : kParsers)
    if (choice.detect(top)) return &choice;
  return nullptr;
}

}  // namespace

// Native images stay outside the table because their detector also needs the extension and does
// not fit Detector.
std::unique_ptr<LmFormat> createClaimingParser(LmFiles* top, const std::u16string& extension) {
  if (const Choice* choice = claimingChoice(top)) return choice->create();
  if (detectNativeImage(top, extension)) return std::make_unique<LmFormatNativeImages>();
  return nullptr;
}

std::unique_ptr<LmFormat> createTextParser() { return std::make_unique<LmFormatTXT>(); }

std::unique_ptr<LmFormat> createParser(LmFiles* top, const std::u16string& extension) {
  std::unique_ptr<LmFormat> claiming = createClaimingParser(top, extension);
  // The move is required: unique_ptr cannot be copied into the result of the conditional.
  return claiming ? std::move(claiming) : createTextParser();
}

// A layer that only detectAnyDOCX claims gets null here, although createParser would find it a
// parser.
std::unique_ptr<LmFormat> createScanner(LmFiles* top) {
  if (detectComicBook(top)) return std::make_unique<LmScanCOMICS>();
  if (detectFB3(top)) return std::make_unique<LmScanFB3>();
  if (detectEPUB(top)) return std::make_unique<LmScanEPUB>();
  if (detectMOBI(top)) return std::make_unique<LmScanMOBI>();
  if (detectFB2(top)) return std::make_unique<LmScanFB2>();
  return nullptr;
}

}  // namespace lm
