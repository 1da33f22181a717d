// The page-curl driver: horizontal page turns are drawn by lumflip as a page
// curling off the current page bitmap onto its neighbour. The driver binds
// one lumflip instance to the page surface, starts and moves the curl, and
// measures how long lumflip's start and move calls take.
#pragma once

#include <QSize>
#include <cstdint>

#include "lumcore/lumcore.h"
#include "lumflip/lumflip.h"

class QPainter;
class QWidget;

namespace lm {

// The lumflip functions the driver calls, behind a table so that tests
// record the calls.
struct CurlLibrary {
  int (*create)(LfHandle*, void*);
  int (*setLogMessage)(LfHandle, LfLogCallback);
  int (*initOwner)(LfHandle, const LfWindow*);
  int (*setMode)(LfHandle, int);
  int (*isListProcess)(LfHandle);
  int (*stop)(LfHandle);
  int (*setSinglePage)(LfHandle, int);
  int (*resizeWindow)(LfHandle, int, int);
  int (*setShadowColor)(LfHandle, uint32_t);
  int (*start)(LfHandle, const LfBitmap*, const LfBitmap*, int, uint64_t, uint64_t);
  int (*listToXY)(LfHandle, int, int, LfDragRecord*);
  int (*freeOwner)(LfHandle, const LfWindow*);
  int (*free)(LfHandle*);
};

const CurlLibrary& lumflipLibrary();

class ScrollPage3D {
 public:
  explicit ScrollPage3D(const CurlLibrary& library = lumflipLibrary());
  virtual ~ScrollPage3D();

  void initCurl();
  void freeCurl();
  // From the current page to its neighbour; direction 1 forward, 2 back.
  // True when the curl runs.
  bool startCurl(const LmPageBitmap& from, const LmPageBitmap& to, int direction);
  // The pointer moved by dx from where the turn began; frames go to the
  // painter of the paint in progress.
  void dragCurl(int dx, int y, bool completing, QPainter& painter);
  // True when no curl runs any more.
  bool stopCurl();

  static void curlLogCallback(const char* text, int flag);
  // (signed 64-bit position) OR (generation << 32): the same page painted
  // for the same layout has the same key.
  static uint64_t pageKey(const LmPageBitmap& page);

  struct Statistics {
    uint64_t sum = 0;
    uint64_t minimum = (uint64_t(1) << 48) - 1;
    uint64_t maximum = 0;
    int count = 0;
    void add(uint64_t value);
  };
  const Statistics& startStatistics() const { return startStats_; }
  const Statistics& dragStatistics() const { return dragStats_; }
  // "<tag>: cnt N, avr Aus, min Bus, max Cus"; raw counter values when the
  // frequency is 0.
  static QString statisticsLine(const char* tag, const Statistics& stats, int64_t frequency);

 protected:
  // The page surface and the settings the curl reads; tests replace them.
  virtual QWidget* surface() const;
  virtual bool twoColumns() const;
  virtual int animationType() const;

 private:
  static void present(void* user, const LfFrame* frame);
  int64_t readCounter() const;

  const CurlLibrary& library_;
  LfHandle handle_ = nullptr;
  QWidget* window_ = nullptr;
  LfWindow owner_{};
  LfDragRecord dragRecord_{};
  int xOffset_ = 0;
  Statistics startStats_;
  Statistics dragStats_;
  QPainter* painter_ = nullptr;  // set only while a move draws
};

}  // namespace lm
