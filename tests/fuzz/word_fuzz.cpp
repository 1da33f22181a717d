// Feeds arbitrary bytes to the Word layer: the open with its FIB, tables,
// pieces, styles, lists, notes, bookmarks, sections and drawings, then the
// text stream, the run and section properties and the pictures, must stay
// inside their buffers and end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "containers/LmFilesBypassDecrypt.h"
#include "containers/LmFilesDOC.h"

namespace {

constexpr int32_t kWalkLimit = 1 << 20;

std::u16string number(int64_t value) {
  std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(data, data + size);
  lm::LmTestDecryptSource source(text);
  auto bottom = std::make_unique<lm::LmFilesBypassDecrypt>();
  bottom->setSource(&source);
  if (bottom->open(u"/fuzz/input.doc", nullptr, nullptr) != 0) return 0;
  lm::LmFilesDOC doc;
  if (doc.open(u"", bottom.release(), nullptr) != 0) return 0;
  const int32_t end = std::min(doc.getSize(), kWalkLimit);
  std::vector<uint8_t> bytes(size_t(std::max(end, 0)));
  if (doc.getBuffer(0, bytes.data(), end) > end) std::abort();
  int32_t runs = 0;
  for (int32_t at = 0; at < end && runs < 4096; ++runs) {
    doc.propertiesAt(at);
    if (doc.props.end <= at) std::abort();
    doc.sectionAt(at);
    const bool special = lm::LmFilesDOC::charBits23to25(doc.props) == 1;
    if (special) {
      lm::LmOneImage image;
      image.name = number(1) + u"_" + number(doc.props.start) + u"_" +
                   number(doc.props.pictureLocation) + u"_" + number(doc.props.bits & 0x3FFFFFF);
      if (doc.findPicture(image)) {
        const int32_t member = doc.findMember(image.name);
        const int32_t bytesWanted = doc.memberSize(member);
        if (member < 0 || bytesWanted < 0) std::abort();
        if (bytesWanted < (4 << 20)) {
          std::vector<uint8_t> picture(size_t(bytesWanted) + 1);
          doc.readMember(member, 0, picture.data(), 0, bytesWanted);
        }
      }
    }
    at = doc.props.end;
  }
  return 0;
}
