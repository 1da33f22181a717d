/*
 * Recognises a picture by its leading bytes and hands it to the decoder for that format.
 * decodePicture empties the result, sniffs the kind, runs one decoder and empties the result again
 * on failure. The GIF, PNG and TIFF decoders and the JPEG one come back here for allocatePicture
 * once they have checked the declared size against the limits.
 */
#include "platform/imaging/LmPictureDecoder.h"

#include <cstring>
#include <new>

namespace lm {

namespace {

// The length is passed explicitly because some signatures contain zero bytes; it is compared with
// size before any byte is read.
bool startsWith(const uint8_t* data, size_t size, const char* magic, size_t length) {
  return size >= length && std::memcmp(data, magic, length) == 0;
}

uint32_t readLe32(const uint8_t* p) {
  // The top byte is widened to unsigned first, since shifting 0x80 or more by 24 would not fit a
  // signed int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

PictureKind sniffPictureKind(const uint8_t* data, size_t size) {
  // Four bytes are enough for the direct JPEG test below; longer signatures check the size
  // themselves.
  if (data == nullptr || size < 4) return PictureKind::Unknown;
  if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return PictureKind::Jpeg;
  if (startsWith(data, size, "\x89PNG\r\n\x1a\n", 8)) return PictureKind::Png;
  if (startsWith(data, size, "GIF87a", 6) || startsWith(data, size, "GIF89a", 6))
    return PictureKind::Gif;
  if (startsWith(data, size, "II*\0", 4) || startsWith(data, size, "MM\0*", 4))
    return PictureKind::Tiff;
  if (startsWith(data, size, "BM", 2)) return PictureKind::Bmp;
  // Placeable metafile key, or a plain metafile header (memory or disk type).
  if (startsWith(data, size, "\xD7\xCD\xC6\x9A", 4) ||
      startsWith(data, size, "\x01\x00\x09\x00\x00\x03", 6) ||
      startsWith(data, size, "\x02\x00\x09\x00\x00\x03", 6))
    return PictureKind::Wmf;
  // An EMF header starts with record type 1 and has its signature at offset 40, so 40 + 4 = 44
  // bytes must be present.
  if (size >= 44 && readLe32(data) == 1 && std::memcmp(data + 40, " EMF", 4) == 0)
    return PictureKind::Emf;
  return PictureKind::Unknown;
}

const char16_t* pictureKindName(PictureKind kind) {
  switch (kind) {
    case PictureKind::Jpeg: return u"JPEG";
    case PictureKind::Png: return u"PNG";
    case PictureKind::Gif: return u"GIF";
    case PictureKind::Tiff: return u"TIFF";
    case PictureKind::Bmp: return u"BMP";
    case PictureKind::Wmf: return u"WMF";
    case PictureKind::Emf: return u"EMF";
    case PictureKind::Unknown: break;
  }
  return u"unknown";
}

const char16_t* decodeStatusText(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::Ok: return u"decoded";
    case DecodeStatus::Unsupported: return u"kind not supported";
    case DecodeStatus::Corrupt: return u"corrupt or truncated";
    case DecodeStatus::TooLarge: return u"declared size too large";
  }
  return u"failed";
}

// The caller must have checked the limits, as negative sides are not caught here. The product is
// formed in size_t: 4000 by 3000 takes 48,000,000 bytes. The dimensions are set only once the
// memory is there, so a failure leaves an empty picture.
bool allocatePicture(Picture& out, int32_t width, int32_t height) {
  if (!out.pixels.allocate(static_cast<size_t>(width) * static_cast<size_t>(height) * 4)) {
    out = Picture();
    return false;
  }
  out.width = width;
  out.height = height;
  out.hasAlpha = false;
  return true;
}

DecodeStatus decodePicture(const uint8_t* data, size_t size, Picture& out,
                           const PictureLimits& limits) {
  out = Picture();
  DecodeStatus status = DecodeStatus::Unsupported;
  switch (sniffPictureKind(data, size)) {
    case PictureKind::Jpeg: status = decodeJpeg(data, size, out, limits); break;
    case PictureKind::Png: status = decodePng(data, size, out, limits); break;
    case PictureKind::Gif: status = decodeGif(data, size, out, limits); break;
    case PictureKind::Tiff: status = decodeTiff(data, size, out, limits); break;
    case PictureKind::Bmp: status = decodeBmp(data, size, out, limits); break;
    // Metafiles are recognised so that they can be named, but they keep the Unsupported status.
    case PictureKind::Wmf:
    case PictureKind::Emf:
    case PictureKind::Unknown: break;
  }
  if (status != DecodeStatus::Ok) out = Picture();
  return status;
}

}  // namespace lm
