#include "formats/LmFormatDispatch.h"

#include "formats/LmFormatTXT.h"

namespace lm {

std::unique_ptr<LmFormat> createParser(LmFiles* top, const std::u16string& extension) {
  (void)extension;
  // Detectors are asked in this order as their parsers join: FB3, EPUB,
  // MOBI, DOCX (or a flat DOCX), DOC, ODT, RTF, FB2, HTML, comics (or
  // ACBF), a single picture; whatever none claims is read as text.
  (void)top;
  return std::make_unique<LmFormatTXT>();
}

std::unique_ptr<LmFormat> createScanner(LmFiles* top) {
  // Scanners are asked in this order as they join: comics (or ACBF), FB3,
  // EPUB, MOBI, FB2.
  (void)top;
  return nullptr;
}

}  // namespace lm
