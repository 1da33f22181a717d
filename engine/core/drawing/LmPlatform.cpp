/*
 * Makes and frees the pixel memory behind page-bitmap records, turns image files into such
 * records, and wraps the font list, the clock and sleeping. A record holds raw pointers: bitmap
 * owns a PixelBuffer, while pixels and stride only describe it, so the three are set and cleared
 * together. createPageBitmap resizes a record in place; loadImageFile builds a new one that also
 * owns its decoded picture and has to end in freeImageFile.
 */
#include "core/drawing/LmPlatform.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "containers/LmFileHandle.h"
#include "core/base/LmLog.h"
#include "core/base/LmStrings.h"
#include "platform/fonts/LmFontFamilies.h"
#include "platform/gdi/LmPixelBuffer.h"
#include "platform/imaging/LmPictureDecoder.h"

namespace lm {

LmPageBitmap newPageBitmap() {
  LmPageBitmap bitmap{};
  bitmap.generation = -100;
  bitmap.position = -100;
  // Sides of -1 match no request, since createPageBitmap raises negative sides to 0, so the first
  // sizing of a new record always goes through.
  bitmap.width = -1;
  bitmap.height = -1;
  return bitmap;
}

PixelBuffer* pageBitmapBuffer(const LmPageBitmap& bitmap) {
  return static_cast<PixelBuffer*>(bitmap.bitmap);
}

void releasePageBitmap(LmPageBitmap& bitmap) {
  // Deleting null does nothing, so a record without pixels may come here; image is left to whoever
  // owns the decoded picture.
  delete pageBitmapBuffer(bitmap);
  bitmap.bitmap = nullptr;
  bitmap.pixels = nullptr;
  bitmap.stride = 0;
}

int32_t createPageBitmap(LmPageBitmap& bitmap, int32_t width, int32_t height, int32_t* counter) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == bitmap.width && height == bitmap.height) return 0;
  bitmap.width = width;
  bitmap.height = height;
  releasePageBitmap(bitmap);
  if (width == 0) return 0;
  if (counter) ++*counter;
  // Every page request paints the whole buffer before it is shown.
  std::unique_ptr<PixelBuffer> buffer = PixelBuffer::createBlank(width, height);
  if (!buffer) return -1;
  bitmap.pixels = buffer->pixels();
  bitmap.stride = buffer->stride();
  bitmap.bitmap = buffer.release();
  return 1;
}

namespace {

// Image files larger than this are not read.
constexpr int32_t kMaxImageFileBytes = 128 * 1024 * 1024;

// The whole of a regular file, or false. Opened as books are (regular files
// only, without blocking), so a FIFO or a device named here cannot hang the
// host.
bool readImageFile(const std::u16string& path, std::vector<uint8_t>& bytes) {
  LmFileHandle file;
  if (file.open(path, false) != 0) return false;
  const int32_t size = file.size();
  if (size <= 0 || size > kMaxImageFileBytes) return false;
  bytes.resize(static_cast<size_t>(size));
  return file.read(bytes.data(), 0, size) == size;
}

// The picture as an opaque pixel buffer, as a bitmap of it on black.
std::unique_ptr<PixelBuffer> bitmapOf(const Picture& picture) {
  std::unique_ptr<PixelBuffer> buffer = PixelBuffer::create(picture.width, picture.height);
  if (!buffer) return nullptr;
  for (int32_t y = 0; y < picture.height; ++y) {
    const uint8_t* from = picture.row(y);
    uint8_t* to = buffer->row(y);
    std::memcpy(to, from, static_cast<size_t>(picture.stride()));
    // Four bytes a pixel with opacity last: for x = 2 byte 11 becomes 0xFF, and bytes 8 to 10 stay
    // as copied.
    for (int32_t x = 0; x < picture.width; ++x) to[x * 4 + 3] = 0xFF;
  }
  return buffer;
}

}  // namespace

LmPageBitmap* loadImageFile(int32_t, const char16_t* path, bool makeBitmap) {
  if (!path || !*path) return nullptr;
  const std::u16string name(path);
  try {
    std::vector<uint8_t> bytes;
    if (!readImageFile(name, bytes)) return nullptr;
    auto picture = std::make_unique<Picture>();
    const DecodeStatus status = decodePicture(bytes.data(), bytes.size(), *picture);
    if (status != DecodeStatus::Ok) {
      std::u16string text = u"image file not decoded: ";
      text += name;
      text += u" (";
      text += pictureKindName(sniffPictureKind(bytes.data(), bytes.size()));
      text += u", ";
      text += decodeStatusText(status);
      text += u")";
      logText(text, kLogError);
      return nullptr;
    }
    auto record = std::make_unique<LmPageBitmap>(newPageBitmap());
    record->width = picture->width;
    record->height = picture->height;
    if (makeBitmap) {
      // Without a buffer the record is still returned, with null pixels and the decoded picture in
      // image.
      if (std::unique_ptr<PixelBuffer> buffer = bitmapOf(*picture)) {
        record->pixels = buffer->pixels();
        record->stride = buffer->stride();
        record->bitmap = buffer.release();
      }
    }
    // The smart pointers let go last, when nothing more can throw; until then an exception frees
    // both picture and record.
    record->image = picture.release();
    return record.release();
  } catch (const std::bad_alloc&) {
    logText(u"image file too large: " + name, kLogError);
    return nullptr;
  }
}

// Only for records from loadImageFile: the picture of a record in LmImage's slots belongs to the
// slot. The record is deleted last because the other two are reached through it, and the caller's
// pointer becomes null, so a second call does nothing.
LmPageBitmap** freeImageFile(LmPageBitmap** image) {
  if (image && *image) {
    releasePageBitmap(**image);
    delete static_cast<Picture*>((*image)->image);
    delete *image;
    *image = nullptr;
  }
  return image;
}

// familyName points into the same entry's string, so it holds only until the list next grows. The
// second loop also renews entries that were there before, which the appending may have moved.
int32_t enumerateFontFamilies(LmFontList& fonts) {
  for (std::u16string& family : installedFontFamilies()) {
    LmOneFont font{};
    font.familyText = std::move(family);
    fonts.push_back(std::move(font));
  }
  // Point at the names only now: the list no longer moves.
  for (LmOneFont& font : fonts)
    font.familyName = font.familyText.empty() ? nullptr : font.familyText.c_str();
  return 0;
}

// The starting point is arbitrary, so only differences count: LmImage::gc subtracts kIdleMs from a
// reading to find idle pictures.
uint64_t currentTicks() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void sleepMs(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace lm
