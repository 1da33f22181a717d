/*
 * Recognises a picture file by its leading bytes and turns it into a one-page model.
 * detectNativeImage() reads the head once and asks the signature tests in turn, each behind a
 * check of the extension. openFormat() prepares the store and the format fields first, since
 * parseRange() then writes the page's symbols and the image record into the model.
 */
#include "formats/LmFormatNativeImages.h"

#include <initializer_list>

#include "containers/LmFiles.h"
#include "formats/LmImageRecord.h"

namespace lm {

namespace {

constexpr int32_t kHeadBytes = 32;

// Built byte by byte, so neither alignment nor the machine's byte order matters: 28 00 00 00 gives
// 40.
uint32_t le32(const uint8_t* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

bool allowed(const std::u16string& extension, std::initializer_list<const char16_t*> kinds) {
  if (extension.empty()) return true;
  for (const char16_t* kind : kinds)
    if (extension == kind) return true;
  return false;
}

bool isJpeg(const uint8_t* b) {
  // FF D8, then any marker: FF E0 (JFIF), FF E1 (Exif), FF DB (tables) ...
  return b[0] == 0xFF && b[1] > 0xBF && b[2] == 0xFF && b[3] >= 0xC0;
}

// The second byte is let through from 0x50, the letter P, upwards; the other seven have to match
// exactly.
bool isPng(const uint8_t* b) {
  return b[0] == 0x89 && b[1] > 0x4F && b[2] == 'N' && b[3] == 'G' && b[4] == 0x0D &&
         b[5] == 0x0A && b[6] == 0x1A && b[7] == 0x0A;
}

// "BM" and one of the known sizes of the header that follows the file
// header, so that a text starting with 'B' is no picture.
bool isBmp(const uint8_t* b) {
  if (b[0] != 'B' || b[1] != 'M') return false;
  const uint32_t infoSize = le32(b + 14);
  for (uint32_t known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u})
    if (infoSize == known) return true;
  return false;
}

bool isGif(const uint8_t* b) { return b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[3] == '8'; }

// Differs from isEmf() in the third byte, 09 against 00, so no head passes both.
bool isWmf(const uint8_t* b) {
  return b[0] == 0x01 && b[1] == 0x00 && b[2] == 0x09 && b[3] == 0x00 && b[4] == 0x00 &&
         b[5] == 0x03;
}

bool isEmf(const uint8_t* b) { return b[0] == 0x01 && b[1] == 0 && b[2] == 0 && b[3] == 0; }

// "II" means little-endian, in which the number 42 is stored as 2A 00.
bool isTiff(const uint8_t* b) { return b[0] == 'I' && b[1] == 'I' && b[2] == 0x2A && b[3] == 0; }

}  // namespace

bool detectNativeImage(LmFiles* layer, const std::u16string& extension) {
  uint8_t b[kHeadBytes];
  // A stream shorter than the head is refused here, so the tests can index the buffer without
  // checks of their own.
  if (!layer || layer->getBuffer(0, b, kHeadBytes) < kHeadBytes) return false;
  // The extension of one kind rules out the others: PNG bytes under ".jpg" give false.
  return (allowed(extension, {u".jpg", u".jpeg"}) && isJpeg(b)) ||
         (allowed(extension, {u".png"}) && isPng(b)) ||
         (allowed(extension, {u".bmp"}) && isBmp(b)) ||
         (allowed(extension, {u".gif"}) && isGif(b)) ||
         (allowed(extension, {u".wmf"}) && isWmf(b)) ||
         (allowed(extension, {u".emf"}) && isEmf(b)) ||
         (allowed(extension, {u".tif", u".tiff"}) && isTiff(b));
}

int32_t LmFormatNativeImages::openFormat(LmOpenParams* params, LmFiles* files,
                                         const LmStyleSettings* settings) {
  LmFormat::openFormat(params, files, settings);
  store.openSinglePartition();
  formatName = u"IMAGE";
  reflowable = 0;
  codePageUnknown = 1;
  codePage = -1;
  skipDepth = 0;
  parseRange(0, files ? files->getSize() : 0);
  newParagraph();
  return 0;
}

int32_t LmFormatNativeImages::getFixedPageCount() { return 1; }

int32_t LmFormatNativeImages::getFixedPageStart(int32_t) { return 0; }

void LmFormatNativeImages::parseRange(int32_t, int32_t) {
  sourceOffset = 0;
  coverName = files_ ? files_->name() : std::u16string();
  setCharBits(kCharCover);
  insertSymbol(kMarkImageOpen, false);
  insertSymbol(u'*', false);
  insertSymbol(kMarkImageClose, false);
  // The text holds a '*' between the marks, not the name; the name goes into coverName and this
  // record.
  images.push_back(makeImageRecord(coverName, 0, 0, kImageMember));
  newParagraph();
}

void LmFormatNativeImages::addSymbol(char16_t unit, bool flag) { appendSymbol(unit, flag); }

}  // namespace lm
