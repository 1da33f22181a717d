/*
 * Drives lumflip through a table of functions for one curl at a time. initCurl creates the
 * instance and binds it to this object, startCurl hands over both page bitmaps, and each dragCurl
 * moves the curl during a paint, with lumflip's frames coming back through present() onto the
 * painter held for that call. stopCurl ends the curl and freeCurl the instance, logging the
 * timings gathered meanwhile. Without a handle the calls do no drawing, so startCurl fails and its
 * caller has to turn the page another way.
 */
#include "app/Scrollpage3D.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "app/Customdevice.h"
#include "app/Log.h"
#include "app/Mainapp.h"
#include "app/Pagesurface.h"
#include "app/Unitmainact.h"
#include "settings/Pref.h"

namespace lm {

namespace {

constexpr uint32_t kShadowColour = 0x40808080;
// Start calls this short say nothing about the library's work.
constexpr int64_t kCountedStartTicks = 101;

void logCurl(const QString& message) { writeLog(QStringLiteral("OpenGL"), message); }

// Page bitmaps may be larger than the surface (their sides are powers of
// two): the curl takes the part the surface shows.
LfBitmap bitmapOf(const LmPageBitmap& page, QSize surface) {
  // The stride stays that of the whole bitmap, because cropping does not bring its rows closer
  // together.
  return {page.pixels, std::min(page.width, surface.width()), std::min(page.height, surface.height()),
          page.stride};
}

// The product is formed in 128 bits, since 64 would overflow for values above about 1.8e13. The
// frequency must be positive, which statisticsLine checks. 5000 ticks at 10000000 a second give
// 500.
uint64_t microseconds(uint64_t value, int64_t frequency) {
  return uint64_t(static_cast<unsigned __int128>(value) * 1000000u / uint64_t(frequency));
}

}  // namespace

const CurlLibrary& lumflipLibrary() {
  // The order must match the fields of CurlLibrary. Several neighbours share a signature, such as
  // isListProcess and stop, so swapping them would still compile.
  static const CurlLibrary library{
      ogl_create,     ogl_setLogMessage, ogl_initOwner,      ogl_setMode, ogl_isListProcess,
      ogl_stop,       ogl_setSinglePage, ogl_resizeWindow,   ogl_setShadowColor,
      ogl_start,      ogl_listToXY,      ogl_freeOwner,      ogl_free};
  return library;
}

void ScrollPage3D::Statistics::add(uint64_t value) {
  sum += value;
  // The minimum starts at 2^48 - 1, so the first ordinary sample replaces it.
  minimum = std::min(minimum, value);
  maximum = std::max(maximum, value);
  ++count;
}

// The table is kept by reference and must outlive the driver.
ScrollPage3D::ScrollPage3D(const CurlLibrary& library) : library_(library) {}

ScrollPage3D::~ScrollPage3D() { freeCurl(); }

QWidget* ScrollPage3D::surface() const {
  TMainActivity_LMVIEW* form = getGlobals().mainForm;
  return form ? &form->pageSurface() : nullptr;
}

bool ScrollPage3D::twoColumns() const {
  Pref* pref = getGlobals().settings;
  return pref && pref->getProfile()->twoColumns;
}

int ScrollPage3D::animationType() const {
  const Pref* pref = getGlobals().settings;
  return pref ? pref->animationType : 0;
}

int64_t ScrollPage3D::readCounter() const {
  const CustomDevice* device = getGlobals().device;
  return device ? device->readCounter() : 0;
}

uint64_t ScrollPage3D::pageKey(const LmPageBitmap& page) {
  // The generation fills the upper half: position 5 with generation 2 gives 0x200000005.
  return uint64_t(int64_t(page.position)) | (uint64_t(uint32_t(page.generation)) << 32);
}

void ScrollPage3D::initCurl() {
  startStats_ = {};
  dragStats_ = {};
  library_.create(&handle_, nullptr);
  library_.setLogMessage(handle_, curlLogCallback);
  // This may be null while no main form is registered. startCurl compares it with the surface of
  // the moment and binds the owner again when they differ.
  window_ = surface();
  // The first field comes back to present() as its user pointer, so the driver must stay at its
  // address while the instance lives.
  owner_ = {this, &ScrollPage3D::present};
  library_.initOwner(handle_, &owner_);
  library_.setMode(handle_, 1);
  logCurl(QStringLiteral("init> 1"));
}

void ScrollPage3D::freeCurl() {
  if (!handle_) return;
  // The owner is released while the handle is still valid, and the handle is cleared afterwards,
  // which makes a repeated freeCurl harmless.
  library_.freeOwner(handle_, &owner_);
  library_.free(&handle_);
  handle_ = nullptr;
  const CustomDevice* device = getGlobals().device;
  const int64_t frequency = device ? device->getCounterFrequency() : 0;
  logCurl(QStringLiteral("sec: %1").arg(uint64_t(frequency)));
  if (startStats_.count != 0) logCurl(statisticsLine("load", startStats_, frequency));
  if (dragStats_.count != 0) logCurl(statisticsLine("List", dragStats_, frequency));
  logCurl(QStringLiteral("free> 1"));
}

QString ScrollPage3D::statisticsLine(const char* tag, const Statistics& stats, int64_t frequency) {
  if (stats.count == 0) return {};
  const uint64_t count = uint64_t(stats.count);
  uint64_t average = stats.sum / count, minimum = stats.minimum, maximum = stats.maximum;
  if (frequency > 0) {
    // Converting the sum before dividing keeps the fraction: 10 ticks over 4 calls at 1000 a
    // second average 2500us, where a whole-tick average of 2 would give 2000us.
    average = microseconds(stats.sum, frequency) / count;
    minimum = microseconds(minimum, frequency);
    maximum = microseconds(maximum, frequency);
  }
  return QString::asprintf("%s: cnt %d, avr %lluus, min %lluus, max %lluus", tag, stats.count,
                           static_cast<unsigned long long>(average),
                           static_cast<unsigned long long>(minimum),
                           static_cast<unsigned long long>(maximum));
}

bool ScrollPage3D::startCurl(const LmPageBitmap& from, const LmPageBitmap& to, int direction) {
  if (!handle_) return false;
  // A curl still running is stopped before mode, window and size change.
  if (library_.isListProcess(handle_)) library_.stop(handle_);
  library_.setSinglePage(handle_, !twoColumns());
  // Only the lowest bit of the setting reaches lumflip: 2 selects mode 0 and 3 selects mode 1.
  library_.setMode(handle_, animationType() & 1);
  QWidget* current = surface();
  if (current != window_) {
    window_ = current;
    library_.initOwner(handle_, &owner_);
  }
  const QSize size = window_ ? window_->size() : QSize(0, 0);
  library_.resizeWindow(handle_, size.width(), size.height());
  library_.setShadowColor(handle_, kShadowColour);
  const bool forward = direction == 1;
  // A forward curl starts at the right edge. On a surface 784 wide a drag of -200 moves it to x
  // 584; a backward curl counts from 0.
  xOffset_ = forward ? size.width() : 0;

  const LfBitmap fromBitmap = bitmapOf(from, size), toBitmap = bitmapOf(to, size);
  const int64_t startedAt = readCounter();
  library_.start(handle_, &fromBitmap, &toBitmap, forward, pageKey(from), pageKey(to));
  // Success is judged by whether lumflip now reports a running curl, not by what start returned.
  if (!library_.isListProcess(handle_)) return false;
  const int64_t took = readCounter() - startedAt;
  if (took >= kCountedStartTicks) startStats_.add(uint64_t(took));
  // Raised only for a curl that runs; stopCurl restores it.
  if (CustomDevice* device = getGlobals().device) device->raiseProcessPriority();
  return true;
}

void ScrollPage3D::dragCurl(int dx, int y, bool completing, QPainter& painter) {
  if (!handle_) return;
  dragRecord_ = {uint8_t(completing ? 1 : 0), 1, 2};
  // present() draws only while this is set, so a frame arriving outside a move is dropped.
  painter_ = &painter;
  const int64_t draggedAt = readCounter();
  library_.listToXY(handle_, xOffset_ + dx, y, &dragRecord_);
  // A counter that stepped back counts as 0 instead of wrapping to a huge unsigned value.
  dragStats_.add(uint64_t(std::max<int64_t>(0, readCounter() - draggedAt)));
  painter_ = nullptr;
}

bool ScrollPage3D::stopCurl() {
  if (CustomDevice* device = getGlobals().device) device->restoreProcessPriority();
  if (!handle_) return true;
  library_.stop(handle_);
  return !library_.isListProcess(handle_);
}

void ScrollPage3D::curlLogCallback(const char* text, int flag) {
  writeLog(QStringLiteral("lumflip lib> "), QString::fromUtf8(text ? text : ""), flag != 0);
}

// lumflip's frame goes onto the page surface during its paint.
void ScrollPage3D::present(void* user, const LfFrame* frame) {
  auto* driver = static_cast<ScrollPage3D*>(user);
  if (!driver || !driver->painter_ || !frame || !frame->pixels) return;
  // Wraps lumflip's pixels without a copy; they are drawn before this returns.
  const QImage image(frame->pixels, frame->width, frame->height, frame->stride,
                     QImage::Format_RGB32);
  driver->painter_->save();
  driver->painter_->setCompositionMode(QPainter::CompositionMode_Source);
  driver->painter_->drawImage(QPoint(0, 0), image);
  driver->painter_->restore();
}

}  // namespace lm
