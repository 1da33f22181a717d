// JPEG through libjpeg-turbo. Errors leave through longjmp, so the guarded
// part lives in a function of its own that owns nothing with a destructor.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/imaging/LmPictureDecoder.h"

namespace lm {

namespace {

constexpr long kMaxDecoderMemory = 512L * 1024 * 1024;

struct JpegContext {
  jpeg_error_mgr error;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  bool truncated = false;
  DecodeStatus failure = DecodeStatus::Corrupt;
  // A hostile progressive file can hold a huge number of tiny scans.
  int64_t maxScans = 0;
};

JpegContext* contextOf(j_common_ptr info) {
  return reinterpret_cast<JpegContext*>(info->err);
}

void onError(j_common_ptr info) { std::longjmp(contextOf(info)->jump, 1); }

void onMessage(j_common_ptr info, int level) {
  // Warnings (level -1) are tolerated except a premature end of data, where
  // the library would otherwise paint the missing rows grey.
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) contextOf(info)->truncated = true;
}

void onOutput(j_common_ptr) {}

void onProgress(j_common_ptr info) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > contextOf(info)->maxScans)
    std::longjmp(contextOf(info)->jump, 1);
}

uint8_t cmykChannel(int ink, int black, bool inverted) {
  // Adobe writes inverted CMYK; plain CMYK stores ink amounts.
  if (inverted) return static_cast<uint8_t>((ink * black + 127) / 255);
  return static_cast<uint8_t>(((255 - ink) * (255 - black) + 127) / 255);
}

bool readRows(j_decompress_ptr info, JpegContext& context, Picture& out) {
  const bool cmyk = info->out_color_space == JCS_CMYK;
  JSAMPARRAY scratch = nullptr;
  if (cmyk) {
    scratch = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                         info->output_width * 4, 1);
  }
  while (info->output_scanline < info->output_height) {
    uint8_t* target = out.row(static_cast<int32_t>(info->output_scanline));
    JSAMPROW row = cmyk ? scratch[0] : target;
    if (jpeg_read_scanlines(info, &row, 1) != 1 || context.truncated) return false;
    if (cmyk) {
      const bool inverted = info->saw_Adobe_marker;
      for (JDIMENSION x = 0; x < info->output_width; ++x) {
        const uint8_t* s = row + x * 4;
        uint8_t* p = target + x * 4;
        p[0] = cmykChannel(s[2], s[3], inverted);
        p[1] = cmykChannel(s[1], s[3], inverted);
        p[2] = cmykChannel(s[0], s[3], inverted);
        p[3] = 255;
      }
    }
  }
  return true;
}

// Everything between setjmp and the last library call; a longjmp lands in
// the caller's check with the decoder still to be destroyed.
bool decodeGuarded(jpeg_decompress_struct* info, JpegContext* context, const uint8_t* data,
                   size_t size, Picture* out, const PictureLimits* limits) {
  if (setjmp(context->jump) != 0) return false;
  jpeg_create_decompress(info);
  info->mem->max_memory_to_use = kMaxDecoderMemory;
  info->progress = &context->progress;
  jpeg_mem_src(info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return false;
  if (!limits->allows(info->image_width, info->image_height)) {
    context->failure = DecodeStatus::TooLarge;
    return false;
  }
  context->maxScans = limits->scansAllowed(info->image_width, info->image_height);
  const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
  info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(info);
  if (!allocatePicture(*out, static_cast<int32_t>(info->output_width),
                       static_cast<int32_t>(info->output_height))) {
    context->failure = DecodeStatus::TooLarge;
    return false;
  }
  if (!readRows(info, *context, *out)) return false;
  jpeg_finish_decompress(info);
  return !context->truncated;
}

}  // namespace

DecodeStatus decodeJpeg(const uint8_t* data, size_t size, Picture& out,
                        const PictureLimits& limits) {
  out = Picture();
  if (data == nullptr || size == 0) return DecodeStatus::Corrupt;
  jpeg_decompress_struct info{};
  JpegContext context;
  info.err = jpeg_std_error(&context.error);
  context.error.error_exit = onError;
  context.error.emit_message = onMessage;
  context.error.output_message = onOutput;
  context.progress.progress_monitor = onProgress;
  context.maxScans = limits.maxScans;
  const bool ok = decodeGuarded(&info, &context, data, size, &out, &limits);
  jpeg_destroy_decompress(&info);
  if (!ok) {
    out = Picture();
    return context.failure;
  }
  return DecodeStatus::Ok;
}

}  // namespace lm
