// A host of the engine for the test tool and the page tests: it opens a
// book through the C interface with a fixed profile (DejaVu fonts, drop
// caps, footnotes on the page, hyphenation from the generated patterns) and
// writes page bitmaps as PNG, so that the tool and the tests paint alike.
#pragma once

#include <png.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/LmStrings.h"
#include "lumcore/lumcore.h"

namespace lmtest {

struct RenderOptions {
  int32_t width = 600;
  int32_t height = 800;
  bool twoColumns = false;
  float fontSize = 20.0f;
  std::u16string font = u"DejaVu Serif";
  // Folder of the pattern files, ending with '/'; empty for none.
  std::string assets;
  int32_t tableMode = 0;  // 1: tables drawn as tables
  LmPageBitmap* skin = nullptr;  // a background picture, laid as skinTiling says
  int32_t skinTiling = 0;
};

class BookHost {
 public:
  explicit BookHost(const RenderOptions& options) : options_(options) {
    tlm_createLumcore(&engine);
    folder_ = lm::fromUtf8(options.assets);
    LmInitParams init{};
    init.versionWord = 6162;
    init.scale = 1.0;
    init.dictionaryFolder = folder_.empty() ? nullptr : folder_.c_str();
    init.hyphenationLanguage = folder_.empty() ? 0 : 3;
    init.tableMode = options.tableMode;
    init.notesPerPage = 2;
    tlm_initializeLumcore(engine, &init);
    LmOwner owner{};
    owner.callback = &BookHost::onEvent;
    tlm_initializeOwner(engine, &owner);
    LmProfile p{};
    p.fontsize = options.fontSize;
    p.fontsizemono = 90;
    p.fontsizetitle = 100;
    p.fontsizeflet = 100;
    p.fontsizenotes = 80;
    std::copy(options.font.begin(), options.font.end(), p.fontname);
    p.fontwidth = 100;
    p.fontcleartype = 1;
    p.colortext = 0x202020;
    p.colorbg = 0xF0F8FF;
    p.colorlink = 0x8B4513;
    p.colorfletter = 0x00008B;
    p.mleft = p.mright = 5;
    p.mtop = p.mbottom = 4;
    p.justify = 1;
    p.shownotes = 1;
    p.twoColumns = options.twoColumns ? 1 : 0;
    p.skinImage = options.skin;
    p.bgtype = options.skinTiling;
    p.firstletter = 1 | 4;  // every paragraph's capital, dropped
    tlm_setNewProfile(engine, &p);
    tlm_setNewScreenSize(engine, options.width, options.height);
  }
  ~BookHost() { tlm_freeLumcore(&engine); }
  BookHost(const BookHost&) = delete;
  BookHost& operator=(const BookHost&) = delete;

  bool open(const std::string& path) {
    path_ = lm::fromUtf8(path);
    request_ = LmOpenParams{};
    request_.requestedCodePage = -1;
    request_.defaultCodePage = 1251;
    {
      std::lock_guard<std::mutex> hold(lock());
      result() = -1;
    }
    if (tlm_openBook(engine, path_.c_str(), &request_) != 0) return false;
    std::unique_lock<std::mutex> hold(lock());
    changed().wait(hold, [] { return result() >= 0; });
    return result() == 0;
  }

  // Searches the book and waits for the search to end: its hits are marked
  // on the pages painted after it. True when the search ran.
  bool find(const char16_t* text) {
    {
      std::lock_guard<std::mutex> hold(lock());
      found() = -1;
    }
    if (tlm_findText(engine, text) != 0) return false;
    std::unique_lock<std::mutex> hold(lock());
    changed().wait(hold, [] { return found() >= 0; });
    return found() == TLM_RESULT_DONE;
  }

  // The page starts from the first page to the last, paging forwards.
  std::vector<int32_t> pageStarts() {
    std::vector<int32_t> starts;
    tlm_gotoPosition(engine, 4, 0);
    LmPageCount count{};
    while (tlm_getPageCount(engine, &count) == 0) {
      starts.push_back(count.pageStart);
      if (count.atEnd || tlm_gotoPosition(engine, 1, 0) != 0) break;
    }
    return starts;
  }

  // The current page's bitmap after going to `start`.
  const LmPageBitmap* pageAt(int32_t start) {
    tlm_gotoPosition(engine, 5, start);
    return tlm_getPageBitmap(engine, 1, options_.width, options_.height);
  }

  LmEngine* engine = nullptr;

 private:
  static std::mutex& lock() {
    static std::mutex m;
    return m;
  }
  static std::condition_variable& changed() {
    static std::condition_variable c;
    return c;
  }
  static int& result() {
    static int r = -1;
    return r;
  }
  static int& found() {
    static int r = -1;
    return r;
  }
  static void onEvent(uint32_t, int32_t event, int32_t value) {
    if (event != TLM_JOB_OPEN_BOOK && event != TLM_JOB_FIND_TEXT) return;
    std::lock_guard<std::mutex> hold(lock());
    (event == TLM_JOB_OPEN_BOOK ? result() : found()) = value;
    changed().notify_all();
  }

  RenderOptions options_;
  std::u16string folder_;
  std::u16string path_;
  LmOpenParams request_{};
};

// The visible part of a page bitmap as opaque BGRA rows.
inline std::vector<uint8_t> visiblePixels(const LmPageBitmap& page, int32_t width, int32_t height) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(&out[static_cast<size_t>(y) * width * 4], page.pixels + static_cast<size_t>(y) * page.stride,
                static_cast<size_t>(width) * 4);
  for (size_t i = 3; i < out.size(); i += 4) out[i] = 0xFF;
  return out;
}

inline bool writePng(const std::string& path, const std::vector<uint8_t>& bgra, int32_t width,
                     int32_t height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_BGRA;
  return png_image_write_to_file(&image, path.c_str(), 0, bgra.data(), 0, nullptr) != 0;
}

inline bool readPng(const std::string& path, std::vector<uint8_t>& bgra, int32_t& width,
                    int32_t& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;
  bgra.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, bgra.data(), 0, nullptr)) return false;
  width = static_cast<int32_t>(image.width);
  height = static_cast<int32_t>(image.height);
  return true;
}

}  // namespace lmtest
