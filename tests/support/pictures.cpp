/*
 * Turns a TestImage into encoded bytes of several picture formats, using the usual codec libraries
 * for PNG, JPEG, GIF and TIFF and writing BMP by hand. Palette formats first collect the distinct
 * colours with paletteOf and then look up each pixel with indexOf. The small put and get helpers
 * write and read header fields at fixed offsets, both for the BMP encoders and for
 * withDeclaredSize, which alters an already encoded picture. Most results are built in memory;
 * TIFF alone goes through a temporary file.
 */
#include "support/pictures.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include <unistd.h>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include "platform/imaging/LmPicture.h"

namespace lmtest {

// Each group of three bytes becomes four characters of six bits each. Missing bytes count as zero
// and their characters become padding: the single byte 0x4D gives n = 0x4D0000, the indices 19 and
// 16, and so "TQ==". Empty input gives an empty string.
std::string base64(const Bytes& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t n = (bytes[i] << 16) | ((i + 1 < bytes.size() ? bytes[i + 1] : 0) << 8) |
                       (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

namespace {

uint8_t red(uint32_t c) { return static_cast<uint8_t>(c >> 16); }
uint8_t green(uint32_t c) { return static_cast<uint8_t>(c >> 8); }
uint8_t blue(uint32_t c) { return static_cast<uint8_t>(c); }
uint8_t alpha(uint32_t c) { return static_cast<uint8_t>(c >> 24); }

// Little-endian, as BMP, GIF and the TIFF files handled here store numbers. Nothing is
// bounds-checked, so the buffer must already reach at + 1.
void put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}
// Big-endian counterpart for PNG and JPEG fields, with the same need for a buffer that is already
// long enough.
void putBe16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
void putBe32(Bytes& b, size_t at, uint32_t v) {
  putBe16(b, at, v >> 16);
  putBe16(b, at + 2, v & 0xFFFF);
}
uint32_t get16(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t get32(const Bytes& b, size_t at) { return get16(b, at) | (get16(b, at + 2) << 16); }

// Distinct colours in first-seen order, for palette formats.
std::vector<uint32_t> paletteOf(const TestImage& image, size_t limit) {
  // The search is linear for each pixel, which suits small pictures with few colours. The limit is
  // checked after the whole image has been read, and exceeding it throws.
  std::vector<uint32_t> colours;
  for (uint32_t c : image.argb) {
    bool found = false;
    for (uint32_t p : colours) found = found || p == c;
    if (!found) colours.push_back(c);
  }
  if (colours.size() > limit) throw std::runtime_error("too many colours for a palette");
  return colours;
}

uint8_t indexOf(const std::vector<uint32_t>& palette, uint32_t c) {
  for (size_t i = 0; i < palette.size(); ++i)
    if (palette[i] == c) return static_cast<uint8_t>(i);
  // Index 0 also stands for a colour that is not in the palette. The encoders here build the
  // palette from the same image, so their lookups find a match.
  return 0;
}

// A progressive scan script of `count` scans over three components: the DC
// coefficients of each, then one AC coefficient of one component a scan.
// Coefficients left out stay zero, which the format allows.
std::vector<jpeg_scan_info> manyScans(int count) {
  // Three DC scans and 63 * 3 AC scans make 192 the ceiling, and a larger count yields just those.
  // A count of 5 gives the three DC scans, then coefficient 1 of components 0 and 1.
  std::vector<jpeg_scan_info> scans;
  for (int c = 0; c < 3 && static_cast<int>(scans.size()) < count; ++c)
    scans.push_back({1, {c, 0, 0, 0}, 0, 0, 0, 0});
  for (int k = 1; k < 64 && static_cast<int>(scans.size()) < count; ++k)
    for (int c = 0; c < 3 && static_cast<int>(scans.size()) < count; ++c)
      scans.push_back({1, {c, 0, 0, 0}, k, k, 0, 0});
  return scans;
}

// Shared by the JPEG encoders. The colour space must be set before jpeg_set_defaults, which reads
// it, and quality and scan settings come after, since the defaults would overwrite them.
Bytes encodeJpegWith(const TestImage& image, J_COLOR_SPACE space, int components,
                     bool progressive, int quality, int scanCount = 0) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = image.width;
  info.image_height = image.height;
  info.input_components = components;
  info.in_color_space = space;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (space == JCS_CMYK) {
    // The samples are stored as CMYK without a conversion to YCCK, and the Adobe marker goes with
    // them because readers take it as the sign of inverted inks.
    jpeg_set_colorspace(&info, JCS_CMYK);
    info.write_Adobe_marker = TRUE;
  }
  if (progressive) jpeg_simple_progression(&info);
  // The compressor keeps a pointer into this vector, so it has to live until jpeg_finish_compress.
  // It is empty when scanCount is 0, and the settings made above then stand.
  const std::vector<jpeg_scan_info> script = manyScans(scanCount);
  if (scanCount > 0) {
    info.scan_info = script.data();
    info.num_scans = static_cast<int>(script.size());
  }
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(image.width * components);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint32_t c = image.at(x, y);
      uint8_t* p = row.data() + x * components;
      if (space == JCS_GRAYSCALE) {
        // The weights add up to 1000, so white stays 255; pure red becomes 255 * 299 / 1000 = 76.
        p[0] = static_cast<uint8_t>((red(c) * 299 + green(c) * 587 + blue(c) * 114) / 1000);
      } else if (space == JCS_CMYK) {
        // Inverted ink amounts with full black: the decoder's product gives RGB back.
        p[0] = red(c); p[1] = green(c); p[2] = blue(c); p[3] = 255;
      } else {
        p[0] = red(c); p[1] = green(c); p[2] = blue(c);
      }
    }
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  jpeg_finish_compress(&info);
  // The buffer pointer and size are final only after jpeg_finish_compress. The memory was
  // allocated by the library but belongs to the caller, so it is copied here and freed below.
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

// Output callback for giflib. UserData is the Bytes object given to EGifOpen, and returning the
// full length reports that everything was written.
int gifWrite(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

}  // namespace

// Clips at the right and bottom edges only, so x and y must not be negative. A width or height of
// zero or less paints nothing.
void TestImage::fillRect(int x, int y, int w, int h, uint32_t colour) {
  for (int j = y; j < y + h && j < height; ++j)
    for (int i = x; i < x + w && i < width; ++i) at(i, j) = colour;
}

// With odd sizes the right and bottom parts take the extra pixel: a width of 5 splits into 2 and
// 3, so no pixel is left at the fill colour.
TestImage quadrantImage(int width, int height) {
  TestImage image(width, height);
  image.fillRect(0, 0, width / 2, height / 2, 0xFFFF0000u);
  image.fillRect(width / 2, 0, width - width / 2, height / 2, 0xFF00FF00u);
  image.fillRect(0, height / 2, width / 2, height - height / 2, 0xFF0000FFu);
  image.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, 0xFFFFFFFFu);
  return image;
}

Bytes encodePng(const TestImage& image, bool withAlpha) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = withAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  const int channels = withAlpha ? 4 : 3;
  std::vector<uint8_t> pixels(image.width * image.height * channels);
  for (size_t i = 0; i < image.argb.size(); ++i) {
    const uint32_t c = image.argb[i];
    uint8_t* p = pixels.data() + i * channels;
    p[0] = red(c); p[1] = green(c); p[2] = blue(c);
    if (withAlpha) p[3] = alpha(c);
  }
  // With no output memory the first call only works out the size needed. The second call writes,
  // and size then holds the true length, to which the result is trimmed.
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, nullptr);
  Bytes out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, pixels.data(), 0, nullptr))
    throw std::runtime_error("png encode failed");
  out.resize(size);
  return out;
}

Bytes encodePngPalette(const TestImage& image) {
  const std::vector<uint32_t> palette = paletteOf(image, 256);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  // In this format the pixel buffer holds one index byte per pixel, and the colours come from a
  // separate table of RGBA entries, so transparency lives in the palette.
  png.format = PNG_FORMAT_RGBA_COLORMAP;
  png.colormap_entries = static_cast<png_uint_32>(palette.size());
  std::vector<uint8_t> map(palette.size() * 4);
  for (size_t i = 0; i < palette.size(); ++i) {
    map[i * 4] = red(palette[i]);
    map[i * 4 + 1] = green(palette[i]);
    map[i * 4 + 2] = blue(palette[i]);
    map[i * 4 + 3] = alpha(palette[i]);
  }
  std::vector<uint8_t> indices(image.argb.size());
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = indexOf(palette, image.argb[i]);
  png_alloc_size_t size = 0;
  // The same two steps as in encodePng, a sizing call and then the write, with the colour table
  // passed along both times.
  png_image_write_to_memory(&png, nullptr, &size, 0, indices.data(), 0, map.data());
  Bytes out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, indices.data(), 0, map.data()))
    throw std::runtime_error("png encode failed");
  out.resize(size);
  return out;
}

// RGB input is converted to YCbCr by the library's defaults, so even at quality 100 decoded
// colours can differ slightly from the originals.
Bytes encodeJpeg(const TestImage& image, int quality) {
  return encodeJpegWith(image, JCS_RGB, 3, false, quality);
}
Bytes encodeJpegGray(const TestImage& image) {
  return encodeJpegWith(image, JCS_GRAYSCALE, 1, false, 100);
}
Bytes encodeJpegCmyk(const TestImage& image) {
  return encodeJpegWith(image, JCS_CMYK, 4, false, 100);
}
Bytes encodeJpegProgressive(const TestImage& image) {
  return encodeJpegWith(image, JCS_RGB, 3, true, 100);
}
// The progressive argument is false because the scan script itself makes the file progressive. At
// least 3 scans are needed, as libjpeg requires DC data for each component; 0 would mean no script
// and an ordinary JPEG.
Bytes encodeJpegScans(const TestImage& image, int scans) {
  return encodeJpegWith(image, JCS_RGB, 3, false, 100, scans);
}

Bytes encodeGif(const TestImage& image, bool interlaced) {
  std::vector<uint32_t> palette = paletteOf(image, 255);
  int transparent = -1;
  // Finds the palette entry with zero alpha, if there is one. Should several exist, the last is
  // the one marked transparent.
  for (size_t i = 0; i < palette.size(); ++i)
    if (alpha(palette[i]) == 0) transparent = static_cast<int>(i);
  GifColorType colours[256] = {};
  for (size_t i = 0; i < palette.size(); ++i)
    colours[i] = GifColorType{red(palette[i]), green(palette[i]), blue(palette[i])};
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, gifWrite, &error);
  // The table is given at its full 256 entries because GifMakeMapObject accepts only powers of
  // two. Unused entries stay black.
  ColorMapObject* map = GifMakeMapObject(256, colours);
  // Selects GIF89a, which the transparency extension belongs to. It has to come before the screen
  // descriptor, as the header is written with that.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, image.width, image.height, 8, 0, map);
  if (transparent >= 0) {
    // A graphic control block: the flag for a transparent colour, a zero delay in two bytes, and
    // the index. It applies to the image that follows, so it precedes the image descriptor.
    const GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(transparent)};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
  }
  EGifPutImageDesc(gif, 0, 0, image.width, image.height, interlaced, nullptr);
  std::vector<int> order;
  if (interlaced) {
    // giflib stores lines in the order they are handed over, so the interlaced order is made here
    // in four passes. Eight rows go out as 0, 4, 2, 6, 1, 3, 5, 7.
    const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = start[pass]; y < image.height; y += step[pass]) order.push_back(y);
  } else {
    for (int y = 0; y < image.height; ++y) order.push_back(y);
  }
  std::vector<GifPixelType> line(image.width);
  for (int y : order) {
    for (int x = 0; x < image.width; ++x) line[x] = indexOf(palette, image.at(x, y));
    EGifPutLine(gif, line.data(), image.width);
  }
  GifFreeMapObject(map);
  // Closing writes the trailer through gifWrite, so the bytes are complete only after this. The
  // map could be freed before it because giflib works on its own copy.
  EGifCloseFile(gif, &error);
  return out;
}

Bytes encodeTiff(const TestImage& image, bool withAlpha) {
  // A writable array, since mkstemp replaces the trailing X characters in place. It also creates
  // the file, which keeps the name unique until TIFFOpen opens it again.
  char path[] = "/tmp/lmtest-tiff-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("no temporary file");
  close(fd);
  TIFF* tiff = TIFFOpen(path, "w");
  const int samples = withAlpha ? 4 : 3;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  // Two rows per strip make all but the smallest pictures span several strips; 5 rows give 3
  // strips, the last one short.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2);
  if (withAlpha) {
    // Unassociated means that colours are not multiplied by alpha, which matches how TestImage
    // holds them.
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  std::vector<uint8_t> row(image.width * samples);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint32_t c = image.at(x, y);
      uint8_t* p = row.data() + x * samples;
      p[0] = red(c); p[1] = green(c); p[2] = blue(c);
      if (withAlpha) p[3] = alpha(c);
    }
    TIFFWriteScanline(tiff, row.data(), y, 0);
  }
  // The directory is written on closing, so the file must not be read back before this.
  TIFFClose(tiff);
  Bytes out;
  readFile(path, out);
  std::remove(path);
  return out;
}

// Sizes are worked out first, then the whole file is allocated and filled in by offset: a 14-byte
// file header, the info header, masks or palette, and the rows.
Bytes encodeBmp(const TestImage& image, int bitCount, bool topDown) {
  const bool paletted = bitCount <= 8;
  const std::vector<uint32_t> palette = paletted ? paletteOf(image, size_t{1} << bitCount)
                                                 : std::vector<uint32_t>();
  // The 108-byte header has room for the colour masks including alpha. The 40-byte one has none,
  // so 16-bit files put three 4-byte masks right after it. Either way the masks begin at offset
  // 54.
  const uint32_t headerSize = bitCount == 32 ? 108 : 40;
  const uint32_t masksSize = bitCount == 16 ? 12 : 0;
  // Space is reserved for the full table of 2^bitCount entries of four bytes, even when the image
  // uses fewer colours.
  const uint32_t paletteSize = paletted ? (1u << bitCount) * 4 : 0;
  const uint32_t offset = 14 + headerSize + masksSize + paletteSize;
  // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits are 15 bytes, and (120 + 31)
  // / 32 * 4 = 16.
  const uint32_t rowBytes = ((image.width * bitCount + 31) / 32) * 4;
  // The zero fill matters: padding and unused palette entries rely on it, and so do the 1-bit and
  // 4-bit cases, which OR pixels into their bytes.
  Bytes b(offset + rowBytes * image.height, 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, static_cast<uint32_t>(b.size()));
  put32(b, 10, offset);
  put32(b, 14, headerSize);
  put32(b, 18, image.width);
  // A negative height is how BMP marks rows stored top-down.
  put32(b, 22, topDown ? static_cast<uint32_t>(-image.height) : image.height);
  put16(b, 26, 1);
  put16(b, 28, bitCount);
  // Compression 3 says that channel masks are given; 0 is plain uncompressed data.
  put32(b, 30, bitCount == 16 || bitCount == 32 ? 3 : 0);
  put32(b, 34, rowBytes * image.height);
  if (paletted) put32(b, 46, 1u << bitCount);
  if (bitCount == 16) {
    put32(b, 54, 0xF800);
    put32(b, 58, 0x07E0);
    put32(b, 62, 0x001F);
  }
  if (bitCount == 32) {
    put32(b, 54, 0x00FF0000);
    put32(b, 58, 0x0000FF00);
    put32(b, 62, 0x000000FF);
    put32(b, 66, 0xFF000000);
  }
  for (size_t i = 0; i < palette.size(); ++i) {
    // Paletted files have no masks, so the table directly follows the header. Entries are blue,
    // green, red and a reserved byte that stays zero.
    const size_t at = 14 + headerSize + i * 4;
    b[at] = blue(palette[i]);
    b[at + 1] = green(palette[i]);
    b[at + 2] = red(palette[i]);
  }
  for (int y = 0; y < image.height; ++y) {
    // File row 0 is the bottom of the picture unless the file is top-down.
    const int source = topDown ? y : image.height - 1 - y;
    uint8_t* row = b.data() + offset + static_cast<size_t>(y) * rowBytes;
    for (int x = 0; x < image.width; ++x) {
      const uint32_t c = image.at(x, source);
      switch (bitCount) {
        // The leftmost pixel takes the highest bit, and in the 4-bit case the high half of the
        // byte.
        case 1: row[x / 8] |= indexOf(palette, c) << (7 - x % 8); break;
        case 4: row[x / 2] |= indexOf(palette, c) << (x % 2 ? 0 : 4); break;
        case 8: row[x] = indexOf(palette, c); break;
        case 16: {
          // Keeps the top 5, 6 and 5 bits of the channels, in line with the masks above: pure red
          // gives 31 << 11 = 0xF800. The low bits are lost, so decoded colours may be slightly
          // off.
          const uint32_t v = ((red(c) >> 3) << 11) | ((green(c) >> 2) << 5) | (blue(c) >> 3);
          row[x * 2] = static_cast<uint8_t>(v);
          row[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
          break;
        }
        case 24:
          row[x * 3] = blue(c); row[x * 3 + 1] = green(c); row[x * 3 + 2] = red(c);
          break;
        case 32:
          row[x * 4] = blue(c); row[x * 4 + 1] = green(c); row[x * 4 + 2] = red(c);
          row[x * 4 + 3] = alpha(c);
          break;
      }
    }
  }
  return b;
}

// The pixel data is encoded first because the header needs its length. Rows go bottom-up.
Bytes encodeBmpRle8(const TestImage& image) {
  const std::vector<uint32_t> palette = paletteOf(image, 256);
  Bytes runs;
  for (int y = image.height - 1; y >= 0; --y) {
    int x = 0;
    while (x < image.width) {
      const uint8_t index = indexOf(palette, image.at(x, y));
      int count = 1;
      // A run stops at a colour change, at the row's end or at 255, the largest count a byte
      // holds. 300 equal pixels become runs of 255 and 45.
      while (x + count < image.width && count < 255 &&
             indexOf(palette, image.at(x + count, y)) == index)
        ++count;
      runs.push_back(static_cast<uint8_t>(count));
      runs.push_back(index);
      x += count;
    }
    // A zero count introduces an escape: 0, 0 ends a row, and 0, 1 after the last row ends the
    // bitmap.
    runs.push_back(0);
    runs.push_back(0);
  }
  runs.push_back(0);
  runs.push_back(1);
  const uint32_t offset = 14 + 40 + 256 * 4;
  Bytes b(offset, 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, static_cast<uint32_t>(offset + runs.size()));
  put32(b, 10, offset);
  put32(b, 14, 40);
  put32(b, 18, image.width);
  put32(b, 22, image.height);
  put16(b, 26, 1);
  put16(b, 28, 8);
  // Compression 1 is 8-bit run-length coding; the size field after it then has to hold the length
  // of the coded data.
  put32(b, 30, 1);
  put32(b, 34, static_cast<uint32_t>(runs.size()));
  put32(b, 46, 256);
  for (size_t i = 0; i < palette.size(); ++i) {
    const size_t at = 54 + i * 4;
    b[at] = blue(palette[i]);
    b[at + 1] = green(palette[i]);
    b[at + 2] = red(palette[i]);
  }
  b.insert(b.end(), runs.begin(), runs.end());
  return b;
}

// The format is told from the first two bytes, and a picture that is too short or unknown comes
// back unchanged. Pixel data is never touched, so the declared size no longer agrees with it.
Bytes withDeclaredSize(const Bytes& picture, uint32_t width, uint32_t height) {
  Bytes b = picture;
  if (b.size() > 33 && b[0] == 0x89 && b[1] == 'P') {
    putBe32(b, 16, width);
    putBe32(b, 20, height);
    // The PNG checksum covers the chunk type and its 13 data bytes, 17 bytes from offset 12, and
    // must be computed after the new size is in place.
    putBe32(b, 29, static_cast<uint32_t>(crc32(0, b.data() + 12, 17)));
  } else if (b.size() > 4 && b[0] == 0xFF && b[1] == 0xD8) {
    // Steps from segment to segment after the start marker until a frame header turns up. A
    // segment's length counts its own two bytes but not the marker, hence 2 + length.
    size_t at = 2;
    while (at + 9 < b.size() && b[at] == 0xFF) {
      const uint8_t marker = b[at + 1];
      const size_t length = (b[at + 2] << 8) | b[at + 3];
      // Frame headers use the markers C0 to CF except C4, C8 and CC, which have other meanings.
      const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                         marker != 0xC8 && marker != 0xCC;
      if (frame) {
        // Height comes before width in a frame header. Both are 16-bit fields, so larger requests
        // are capped at 65535.
        putBe16(b, at + 5, height > 65535 ? 65535 : height);
        putBe16(b, at + 7, width > 65535 ? 65535 : width);
        break;
      }
      at += 2 + length;
    }
  } else if (b.size() > 13 && b[0] == 'G' && b[1] == 'I') {
    const uint16_t w = width > 65535 ? 65535 : width, h = height > 65535 ? 65535 : height;
    put16(b, 6, w);
    put16(b, 8, h);
    size_t at = 13;
    // A global colour table holds 2^(n + 1) entries of three bytes, n being the low three flag
    // bits; n = 7 gives 3 << 8 = 768 bytes to skip.
    if (b[10] & 0x80) at += 3u << ((b[10] & 7) + 1);
    while (at < b.size() && b[at] == 0x21) {  // skip extensions
      // Past the introducer and label come sub-blocks, each led by its length, up to a zero length
      // byte.
      at += 2;
      while (at < b.size() && b[at] != 0) at += b[at] + 1;
      ++at;
    }
    // The first image descriptor has its own size after the left and top positions, and it is set
    // to match the screen size.
    if (at + 9 < b.size() && b[at] == 0x2C) {
      put16(b, at + 5, w);
      put16(b, at + 7, h);
    }
  } else if (b.size() > 8 && b[0] == 'I' && b[1] == 'I') {
    // Handles little-endian TIFF, whose header gives the offset of the first directory. That
    // begins with an entry count, followed by entries of 12 bytes.
    const size_t ifd = get32(b, 4);
    const size_t count = get16(b, ifd);
    for (size_t i = 0; i < count; ++i) {
      const size_t entry = ifd + 2 + i * 12;
      const uint32_t tag = get16(b, entry);
      // Tags 256 and 257 are the width and the height. Their type is rewritten as a single LONG so
      // that a 32-bit value fits in the entry, whatever type stood there before.
      if (tag != 256 && tag != 257) continue;
      put16(b, entry + 2, 4);  // LONG
      put32(b, entry + 4, 1);
      put32(b, entry + 8, tag == 256 ? width : height);
    }
  } else if (b.size() > 26 && b[0] == 'B' && b[1] == 'M') {
    // BMP needs only these two fields changed, as it has no checksum.
    put32(b, 18, width);
    put32(b, 22, height);
  }
  return b;
}

lm::Picture toPicture(const TestImage& image) {
  lm::Picture picture;
  picture.width = image.width;
  picture.height = image.height;
  picture.pixels.allocate(image.argb.size() * 4);
  for (size_t i = 0; i < image.argb.size(); ++i) {
    const uint32_t c = image.argb[i];
    lm::putStraightPixel(picture.pixels.data() + i * 4, red(c), green(c), blue(c), alpha(c));
    // One pixel that is not fully opaque is enough to set the flag; an opaque image leaves it as
    // the Picture was constructed.
    if (alpha(c) != 255) picture.hasAlpha = true;
  }
  return picture;
}

// A keep beyond the end returns all the bytes.
Bytes truncated(const Bytes& bytes, size_t keep) {
  return Bytes(bytes.begin(), bytes.begin() + std::min(keep, bytes.size()));
}

bool readFile(const std::string& path, Bytes& bytes) {
  std::ifstream in(path, std::ios::binary);
  // When the file cannot be opened, bytes keeps its old contents. An empty file counts as success
  // and leaves bytes empty.
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Replaces an existing file. A failed open leaves the stream in a failed state, so the final check
// covers that as well as the write.
bool writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string encodeBase64(const std::string& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // The cast to uint8_t comes first because char may be signed: a byte of 0xFF would otherwise
    // be extended to a negative number and spoil the other bits of n.
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
    out += digits[(n >> 18) & 63];
    out += digits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? digits[n & 63] : '=';
  }
  return out;
}

}  // namespace lmtest
