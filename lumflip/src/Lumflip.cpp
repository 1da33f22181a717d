// The exported functions: one instance per page surface, holding the two
// page pictures of the running curl and the frame it draws into.
#include "lumflip/lumflip.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "CurlRender.h"

namespace {

// Larger surfaces than this are refused rather than allocated.
constexpr int kMaxSide = 16384;
constexpr int64_t kMaxPixels = int64_t(8192) * 8192;
// Keys with all ones in the upper half name pages without a place.
constexpr uint64_t kPlacelessKey = 0xFFFFFFFF00000000ull;

struct Slot {
  lumflip::Picture picture;
  uint64_t key = 0;
  bool known = false;  // the key may be matched again
};

}  // namespace

struct LfInstance {
  LfWindow window{};
  bool bound = false;
  LfLogCallback log = nullptr;
  lumflip::CurlLook look;
  int width = 0;
  int height = 0;
  Slot slots[2];
  int top = 0;  // slot of the page on top, the one that is folded
  bool running = false;
  bool moved = false;  // a move since the start fixed the corner's row
  double cornerY = 0;
  std::vector<uint32_t> frame;
};

namespace {

void logLine(const LfInstance* instance, int flag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

void logLine(const LfInstance* instance, int flag, const char* format, ...) {
  if (!instance->log) return;
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  instance->log(text, flag);
}

bool validBitmap(const LfBitmap* bitmap, int width, int height) {
  return bitmap && bitmap->pixels && bitmap->width == width && bitmap->height == height &&
         bitmap->stride >= width * 4;
}

void copyPicture(const LfBitmap& bitmap, lumflip::Picture& picture) {
  picture.width = bitmap.width;
  picture.height = bitmap.height;
  picture.pixels.resize(size_t(bitmap.width) * size_t(bitmap.height));
  for (int y = 0; y < bitmap.height; ++y)
    std::memcpy(&picture.pixels[size_t(y) * size_t(bitmap.width)],
                bitmap.pixels + size_t(y) * size_t(bitmap.stride), size_t(bitmap.width) * 4);
}

// Puts a page into a slot other than avoid (or finds the slot that already
// holds it) and answers the slot, sparing the slot of keepKey when it can;
// counts the copies it made.
int loadPage(LfInstance* instance, const LfBitmap& bitmap, uint64_t key, int avoid,
             uint64_t keepKey, int& copies) {
  const bool known = (key & kPlacelessKey) != kPlacelessKey;
  for (int i = 0; i < 2; ++i) {
    const Slot& slot = instance->slots[i];
    if (i != avoid && known && slot.known && slot.key == key &&
        slot.picture.width == bitmap.width && slot.picture.height == bitmap.height)
      return i;
  }
  int chosen = avoid == 0 ? 1 : 0;
  if (avoid < 0 && instance->slots[0].known && instance->slots[0].key == keepKey) chosen = 1;
  Slot& slot = instance->slots[chosen];
  copyPicture(bitmap, slot.picture);
  slot.key = key;
  slot.known = known;
  ++copies;
  return chosen;
}

}  // namespace

extern "C" {

int ogl_create(LfHandle* handle, void* /*module*/) {
  if (!handle) return 0;
  *handle = new (std::nothrow) LfInstance;
  return *handle != nullptr;
}

int ogl_setLogMessage(LfHandle handle, LfLogCallback callback) {
  if (!handle) return 0;
  handle->log = callback;
  return 1;
}

int ogl_initOwner(LfHandle handle, const LfWindow* window) {
  if (!handle || !window || !window->present) return 0;
  handle->window = *window;
  handle->bound = true;
  return 1;
}

int ogl_setMode(LfHandle handle, int mode) {
  if (!handle) return 0;
  handle->look.printThrough = (mode & LF_MODE_PRINT_THROUGH) != 0;
  return 1;
}

int ogl_isListProcess(LfHandle handle) { return handle && handle->running; }

int ogl_stop(LfHandle handle) {
  if (!handle) return 0;
  handle->running = false;
  return 1;
}

int ogl_setSinglePage(LfHandle handle, int single) {
  if (!handle) return 0;
  handle->look.singlePage = single != 0;
  return 1;
}

int ogl_resizeWindow(LfHandle handle, int width, int height) {
  if (!handle) return 0;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      int64_t(width) * height > kMaxPixels) {
    logLine(handle, 1, "resize refused %dx%d", width, height);
    return 0;
  }
  if (width == handle->width && height == handle->height) return 1;
  handle->running = false;
  try {
    handle->frame.assign(size_t(width) * size_t(height), 0xFF000000u);
  } catch (const std::bad_alloc&) {
    handle->frame = {};
    handle->width = handle->height = 0;
    logLine(handle, 1, "resize refused: out of memory");
    return 0;
  }
  handle->width = width;
  handle->height = height;
  return 1;
}

int ogl_setShadowColor(LfHandle handle, uint32_t argb) {
  if (!handle) return 0;
  handle->look.shadowArgb = argb;
  return 1;
}

int ogl_start(LfHandle handle, const LfBitmap* from, const LfBitmap* to, int forward,
              uint64_t keyFrom, uint64_t keyTo) {
  if (!handle) return 0;
  handle->running = false;
  if (!handle->bound || handle->width <= 0 || !validBitmap(from, handle->width, handle->height) ||
      !validBitmap(to, handle->width, handle->height)) {
    logLine(handle, 1, "start refused: no surface or pages of another size");
    return 0;
  }
  // A forward curl folds the current page off the next; a backward one lays
  // the previous page back over the current, the same fold run backwards.
  const LfBitmap& top = forward ? *from : *to;
  const LfBitmap& under = forward ? *to : *from;
  int copies = 0;
  try {
    const uint64_t topKey = forward ? keyFrom : keyTo;
    const uint64_t underKey = forward ? keyTo : keyFrom;
    handle->top = loadPage(handle, top, topKey, -1, underKey, copies);
    loadPage(handle, under, underKey, handle->top, topKey, copies);
  } catch (const std::bad_alloc&) {
    // A copy may have stopped half way: nothing held is trusted any more.
    for (Slot& slot : handle->slots) slot = Slot{};
    logLine(handle, 1, "start refused: out of memory");
    return 0;
  }
  handle->moved = false;
  handle->running = true;
  logLine(handle, 0, "start %s %dx%d, pages copied %d", forward ? "forward" : "back", handle->width,
          handle->height, copies);
  return 1;
}

int ogl_listToXY(LfHandle handle, int x, int y, LfDragRecord* /*record*/) {
  if (!handle || !handle->running) return 0;
  const double px = std::clamp(x, 0, handle->width);
  const double py = std::clamp(y, 0, handle->height);
  if (!handle->moved) {
    handle->cornerY = py;
    handle->moved = true;
  }
  const lumflip::Picture& top = handle->slots[handle->top].picture;
  const lumflip::Picture& under = handle->slots[1 - handle->top].picture;
  lumflip::drawCurl(top, under, {px, py, handle->cornerY}, handle->look, handle->frame.data());
  const LfFrame frame{reinterpret_cast<const uint8_t*>(handle->frame.data()), handle->width,
                      handle->height, handle->width * 4};
  handle->window.present(handle->window.user, &frame);
  return 1;
}

int ogl_freeOwner(LfHandle handle, const LfWindow* window) {
  if (!handle) return 0;
  if (window && handle->bound && window->user != handle->window.user) return 0;
  handle->running = false;
  handle->bound = false;
  handle->window = {};
  return 1;
}

int ogl_free(LfHandle* handle) {
  if (!handle) return 0;
  delete *handle;
  *handle = nullptr;
  return 1;
}

}  // extern "C"
