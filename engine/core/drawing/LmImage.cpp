#include "core/drawing/LmImage.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "containers/LmFiles.h"
#include "core/base/LmLog.h"
#include "core/drawing/LmPlatform.h"
#include "model/LmFormat.h"

namespace lm {

namespace {

// Base64 values; 64 marks padding and the end of the text, -1 a byte that
// is skipped.
constexpr int8_t base64Value(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<int8_t>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<int8_t>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<int8_t>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  if (c == '=' || c == '<') return 64;
  return -1;
}

struct Base64Table {
  int8_t value[256];
  constexpr Base64Table() : value() {
    for (int c = 0; c < 256; ++c) value[c] = base64Value(static_cast<uint8_t>(c));
  }
};
constexpr Base64Table kBase64;

int hexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isReferenceChar(uint8_t c) { return hexValue(c) >= 0 || c == '#' || c == 'x' || c == 'X'; }

// Decodes base64 text: bytes with the top bit set and foreign bytes are
// skipped, numeric character references (&#10;, &#x0A;) dropped, and '=' (padding)
// or '<' (the element's end) ends the data. A final partial group gives the
// whole bytes it holds; nothing else is written.
std::vector<uint8_t> decodeBase64(const std::vector<uint8_t>& text) {
  // Written in place into room for the whole text, then cut to what came.
  std::vector<uint8_t> out(text.size() * 3 / 4 + 3);
  size_t length = 0;
  uint32_t group = 0;
  int values = 0;
  const uint8_t* bytes = text.data();
  const size_t size = text.size();
  for (size_t i = 0; i < size; ++i) {
    // Whole groups of four plain characters at once: no value among them is
    // -1 or 64, which both have one of the top two bits set.
    while (values == 0 && i + 4 <= size) {
      const uint8_t a = static_cast<uint8_t>(kBase64.value[bytes[i]]);
      const uint8_t b = static_cast<uint8_t>(kBase64.value[bytes[i + 1]]);
      const uint8_t c = static_cast<uint8_t>(kBase64.value[bytes[i + 2]]);
      const uint8_t d = static_cast<uint8_t>(kBase64.value[bytes[i + 3]]);
      if ((a | b | c | d) & 0xC0) break;
      const uint32_t whole = uint32_t{a} << 18 | uint32_t{b} << 12 | uint32_t{c} << 6 | d;
      out[length++] = static_cast<uint8_t>(whole >> 16);
      out[length++] = static_cast<uint8_t>(whole >> 8);
      out[length++] = static_cast<uint8_t>(whole);
      i += 4;
    }
    if (i >= size) break;
    const uint8_t c = text[i];
    if (c == '&') {
      size_t j = i + 1;
      while (j < text.size() && isReferenceChar(text[j])) ++j;
      if (j < text.size() && text[j] == ';') {
        i = j;
        continue;
      }
    }
    const int value = kBase64.value[c];  // -1 also for bytes with the top bit set
    if (value < 0) continue;
    if (value == 64) break;
    group = (group << 6) | static_cast<uint32_t>(value);
    if (++values == 4) {
      out[length++] = static_cast<uint8_t>(group >> 16);
      out[length++] = static_cast<uint8_t>(group >> 8);
      out[length++] = static_cast<uint8_t>(group);
      group = 0;
      values = 0;
    }
  }
  if (values >= 2) {
    group <<= 6 * (4 - values);
    out[length++] = static_cast<uint8_t>(group >> 16);
    if (values == 3) out[length++] = static_cast<uint8_t>(group >> 8);
  }
  out.resize(length);
  return out;
}

// Every pair of hexadecimal digits is a byte, high digit first; other
// characters are skipped and an odd last digit dropped.
std::vector<uint8_t> decodeHex(const std::vector<uint8_t>& text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() / 2 + 1);
  int high = -1;
  for (uint8_t c : text) {
    const int value = hexValue(c);
    if (value < 0) continue;
    if (high < 0) {
      high = value;
    } else {
      out.push_back(static_cast<uint8_t>((high << 4) | value));
      high = -1;
    }
  }
  return out;
}

// The source bytes [start, end) of the layer, or nothing when the range
// does not lie inside it.
bool readRange(LmFiles* source, int32_t start, int32_t end, std::vector<uint8_t>& bytes) {
  if (source == nullptr || start < 0 || end <= start || end > source->getSize()) return false;
  bytes.assign(static_cast<size_t>(end - start), 0);
  const int32_t read = source->getBuffer(start, bytes.data(), end - start);
  bytes.resize(static_cast<size_t>(std::max(read, 0)));
  return read > 0;
}

bool startsWith(const std::vector<uint8_t>& data, std::string_view text) {
  return data.size() >= text.size() && std::memcmp(data.data(), text.data(), text.size()) == 0;
}

bool startsWithXml(const std::vector<uint8_t>& data) {
  return startsWith(data, "<?xml") || startsWith(data, "<svg");
}

// Encoded characters read to tell a picture's kind: the first 96 bytes of a
// base64 payload, 64 of a hexadecimal one.
constexpr int32_t kHeadCharacters = 128;

// The first decoded bytes of a picture's payload, or nothing.
std::vector<uint8_t> payloadHead(const LmOneImage& image, LmFiles* source) {
  std::vector<uint8_t> text;
  switch (image.encoding) {
    case kImageBase64:
    case kImageHex:
    case kImageRaw: {
      const int32_t end = static_cast<int32_t>(
          std::min<int64_t>(image.sourceEnd, int64_t{image.sourceStart} + kHeadCharacters));
      if (!readRange(source, image.sourceStart, end, text)) return {};
      if (image.encoding == kImageBase64) return decodeBase64(text);
      if (image.encoding == kImageHex) return decodeHex(text);
      return text;
    }
    case kImageMember: {
      const int32_t index = source != nullptr ? source->findMember(image.name) : -1;
      const int32_t whole = index >= 0 ? source->memberSize(index) : 0;
      // A member too large to load is not unpacked for its first bytes
      // either (an archive member is unpacked whole to be read).
      if (whole <= 0 || whole > LmImage::kMaxPictureBytes) return {};
      const int32_t size = std::min(whole, 16);
      text.assign(static_cast<size_t>(size), 0);
      if (!source->readMember(index, 0, text.data(), 0, size)) return {};
      return text;
    }
    default:
      return {};
  }
}

// Vector XML pictures are not shown.
bool decodeSvg(const LmOneImage&) { return false; }

}  // namespace

LmImageFit fitImageInBox(int32_t width, int32_t height, int32_t maxWidth, int32_t maxHeight,
                         bool reflowable, bool grow, int32_t doublings) {
  LmImageFit fit{width, height, 0};
  if (width <= 0 || height <= 0) return fit;
  int32_t w = width, h = height, n = 0;
  if (reflowable) {
    while ((h > maxHeight || w > maxWidth) && n < 7 && h > 1 && w > 1) {
      h >>= 1;
      w >>= 1;
      ++n;
    }
  }
  auto doubleInside = [&]() {
    if (!(h < maxHeight && w < maxWidth)) return false;
    h *= 2;
    w *= 2;
    if (n > 0) --n;
    return true;
  };
  if (grow) {
    while (doubleInside()) {
    }
  } else {
    for (int32_t i = 0; i < doublings && doubleInside(); ++i) {
    }
  }
  if (h > maxHeight || w > maxWidth || n != 0) {
    const float byHeight = static_cast<float>(maxHeight) / h;
    const float byWidth = static_cast<float>(maxWidth) / w;
    const float factor = byWidth > byHeight ? byHeight : byWidth;
    h = static_cast<int32_t>(h * factor);
    w = static_cast<int32_t>(w * factor);
  }
  fit.width = w;
  fit.height = h;
  fit.halvings = n;
  return fit;
}

LmImage::LmImage() {
  for (Slot& slot : slots_) slot.record = newPageBitmap();
}

LmImage::~LmImage() { clearDecoded(); }

void LmImage::recycle(Slot& slot) {
  slot.picture.reset();
  slot.key.clear();
  slot.record = newPageBitmap();
}

void LmImage::clearDecoded() {
  for (Slot& slot : slots_) recycle(slot);
  logged_.clear();
  // The next book's pictures are looked at afresh.
  holders_.clear();
  idleKept_.clear();
  looked_ = false;
}

void LmImage::logFailure(const LmOneImage& image, PictureKind kind, const char16_t* reason) {
  // Once per picture and book: a page with a broken picture is repainted often.
  if (!logged_.insert(image.name).second) return;
  std::u16string text = u"picture not shown: ";
  text += image.name;
  text += u" (";
  text += pictureKindName(kind);
  text += u", ";
  text += reason;
  text += u")";
  logText(text, kLogError);
}

LmImage::Slot* LmImage::findOrDecode(LmOneImage& image) {
  if (image.data.empty()) return nullptr;
  if (slots_[static_cast<size_t>(current_)].key == image.name && !image.name.empty())
    return &slots_[static_cast<size_t>(current_)];
  current_ ^= 1;
  Slot& slot = slots_[static_cast<size_t>(current_)];
  if (slot.key == image.name && !image.name.empty()) return &slot;
  // A miss recycles the less recently decoded slot, now the current one.
  recycle(slot);
  if (startsWithXml(image.data)) {
    if (!decodeSvg(image)) logFailure(image, PictureKind::Unknown, u"vector XML pictures are not shown");
    return nullptr;
  }
  const PictureKind kind = sniffPictureKind(image.data.data(), image.data.size());
  DecodeStatus status = DecodeStatus::Corrupt;
  try {
    auto picture = std::make_unique<Picture>();
    status = decodePicture(image.data.data(), image.data.size(), *picture, limits);
    if (status == DecodeStatus::Ok) slot.picture = std::move(picture);
  } catch (const std::bad_alloc&) {
    status = DecodeStatus::TooLarge;
  }
  if (!slot.picture) {
    logFailure(image, kind, decodeStatusText(status));
    return nullptr;
  }
  slot.key = image.name;
  slot.record.image = slot.picture.get();
  slot.record.width = slot.picture->width;
  slot.record.height = slot.picture->height;
  return &slot;
}

LmPageBitmap* LmImage::decodeImageToSlot(LmOneImage& image) {
  Slot* slot = findOrDecode(image);
  if (slot == nullptr) return nullptr;
  image.lastUse = static_cast<int64_t>(currentTicks());
  return &slot->record;
}

bool LmImage::decodeImageToSlot(LmOneImage& image, LmMeasureOnly) {
  Slot* slot = findOrDecode(image);
  if (slot == nullptr) return false;
  image.width = slot->record.width;
  image.height = slot->record.height;
  return true;
}

void LmImage::measureImage(LmOneImage& image) {
  if (image.measured || image.data.empty()) return;
  image.measured = 1;
  decodeImageToSlot(image, LmMeasureOnly{});
}

void LmImage::gc(std::vector<std::unique_ptr<LmOneImage>>& images) {
  gc(images, currentTicks());
}

void LmImage::lookAtEveryPicture(std::vector<std::unique_ptr<LmOneImage>>& images,
                                 uint64_t now) {
  holders_.clear();
  for (size_t i = 0; i < images.size(); ++i) {
    ++gcSteps_;
    if (images[i] != nullptr && !images[i]->data.empty()) holders_.push_back({images[i]->lastUse, i});
  }
  std::stable_sort(holders_.begin(), holders_.end(),
                   [](const Holder& a, const Holder& b) { return a.lastUse < b.lastUse; });
  holdersPassed_ = 0;
  idleKept_.clear();
  lookedAt_ = now;
  looked_ = true;
}

void LmImage::gc(std::vector<std::unique_ptr<LmOneImage>>& images, uint64_t now) {
  if (images.size() <= kKeptIdlePictures) return;
  if (!looked_ || now < lookedAt_ || now - lookedAt_ >= kIdleMs) lookAtEveryPicture(images, now);
  const int64_t idleBefore = static_cast<int64_t>(now) - static_cast<int64_t>(kIdleMs);
  // A holder still idle has kept the last use it had at the look.
  auto stillIdle = [&images](const Holder& holder) {
    const LmOneImage* image = holder.index < images.size() ? images[holder.index].get() : nullptr;
    return image != nullptr && !image->data.empty() && image->lastUse == holder.lastUse;
  };
  for (; holdersPassed_ < holders_.size() && holders_[holdersPassed_].lastUse < idleBefore;
       ++holdersPassed_) {
    ++gcSteps_;
    if (stillIdle(holders_[holdersPassed_])) idleKept_.push_back(holders_[holdersPassed_]);
  }
  // Those used again since are no longer idle.
  gcSteps_ += idleKept_.size();
  idleKept_.erase(std::remove_if(idleKept_.begin(), idleKept_.end(),
                                 [&](const Holder& holder) { return !stillIdle(holder); }),
                  idleKept_.end());
  while (idleKept_.size() > kKeptIdlePictures) {
    LmOneImage& image = *images[idleKept_.front().index];
    std::vector<uint8_t>().swap(image.data);
    image.notLoaded = 1;
    image.lastUse = 0;
    idleKept_.pop_front();
  }
}

void LmImage::loadImagePayload(LmOneImage& image, LmFormat& model) {
  loadImagePayload(image, model.files());
}

void LmImage::loadImagePayload(LmOneImage& image, LmFiles* source) {
  std::vector<uint8_t>().swap(image.data);
  try {
    std::vector<uint8_t> text;
    switch (image.encoding) {
      case kImageBase64:
        if (readRange(source, image.sourceStart, image.sourceEnd, text))
          image.data = decodeBase64(text);
        break;
      case kImageHex:
        if (readRange(source, image.sourceStart, image.sourceEnd, text))
          image.data = decodeHex(text);
        break;
      case kImageRaw:
        if (readRange(source, image.sourceStart, image.sourceEnd, text)) image.data.swap(text);
        break;
      case kImageMember: {
        const int32_t index = source != nullptr ? source->findMember(image.name) : -1;
        const int32_t size = index >= 0 ? source->memberSize(index) : 0;
        if (size > kMaxPictureBytes) {
          logNumber(u"picture member too large: " + image.name + u",", size, kLogError);
        } else if (size > 0) {
          image.data.assign(static_cast<size_t>(size), 0);
          if (!source->readMember(index, 0, image.data.data(), 0, size))
            std::vector<uint8_t>().swap(image.data);
        }
        break;
      }
      default:
        break;
    }
  } catch (const std::bad_alloc&) {
    std::vector<uint8_t>().swap(image.data);
    logText(u"picture bytes not loaded: " + image.name, kLogError);
  }
  image.notLoaded = 0;
  image.lastUse = static_cast<int64_t>(currentTicks());
}

bool LmImage::isUnloadedVector(LmOneImage& image, LmFiles* source) {
  if (!image.notLoaded || !startsWithXml(payloadHead(image, source))) return false;
  logFailure(image, PictureKind::Unknown, u"vector XML pictures are not shown");
  return true;
}

LmImageSource* LmImage::getImageSource(LmFormat& model, const char16_t* name) {
  if (name == nullptr) return nullptr;
  std::u16string key(name);
  LmOneImage* image = model.getImage(key);
  if (image == nullptr) return nullptr;
  if (image->notLoaded) loadImagePayload(*image, model);
  measureImage(*image);
  source_.width = image->width;
  source_.height = image->height;
  source_.bytes = image->data.empty() ? nullptr : image->data.data();
  source_.byteCount = static_cast<int32_t>(image->data.size());
  return &source_;
}

}  // namespace lm
