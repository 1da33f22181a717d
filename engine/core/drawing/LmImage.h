// LmImage: the engine's picture cache. It loads a book picture's bytes on
// first use (base64 or hexadecimal text in the source, raw source bytes, or
// a container member), decodes them, keeps the two most recently decoded
// pictures, frees the bytes of pictures idle for a minute once a book has
// many, fits inline pictures into their box and hands the host a picture's
// encoded bytes.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lumcore/lumcore.h"
#include "model/LmModelRecords.h"
#include "platform/imaging/LmPictureDecoder.h"

namespace lm {

class LmFiles;
class LmFormat;

struct LmMeasureOnly {};

// The size an inline picture is shown at, and the halving count the layout
// stores with it.
struct LmImageFit {
  int32_t width = 0;
  int32_t height = 0;
  int32_t halvings = 0;
};

// Fits a picture of width x height into a box: reflowable books halve it
// (up to seven times) until it fits; then it is doubled while it stays
// inside, when `grow` is set without limit, else up to `doublings` times;
// finally a picture still outside the box, or one that was halved, is
// scaled to touch the box. Halving and doubling never reach zero.
LmImageFit fitImageInBox(int32_t width, int32_t height, int32_t maxWidth, int32_t maxHeight,
                         bool reflowable, bool grow, int32_t doublings);

class LmImage {
 public:
  static constexpr size_t kKeptIdlePictures = 64;
  static constexpr uint64_t kIdleMs = 60000;
  // A container member larger than this is not loaded.
  static constexpr int32_t kMaxPictureBytes = 128 * 1024 * 1024;

  LmImage();
  ~LmImage();
  LmImage(const LmImage&) = delete;
  LmImage& operator=(const LmImage&) = delete;

  // Drawing form: the slot's record (its image is the decoded picture), or
  // null when the picture cannot be shown.
  LmPageBitmap* decodeImageToSlot(LmOneImage& image);
  // Measuring form: true when the picture decodes; sets its width and height.
  bool decodeImageToSlot(LmOneImage& image, LmMeasureOnly);
  // Measures a picture once its bytes are loaded, whoever loaded them (the
  // book's properties load the cover's), and only the first time.
  void measureImage(LmOneImage& image);
  void clearDecoded();

  // Frees the bytes of idle pictures once the book has more than 64.
  void gc(std::vector<std::unique_ptr<LmOneImage>>& images);
  void gc(std::vector<std::unique_ptr<LmOneImage>>& images, uint64_t now);
  // Picture records gc has looked at, for the tests.
  uint64_t gcSteps() const { return gcSteps_; }

  // Loads the bytes by encoding; afterwards the picture counts as loaded
  // and used now, whether or not bytes came. It touches no state of the
  // cache, so a metadata scan may load its cover beside painting.
  static void loadImagePayload(LmOneImage& image, LmFormat& model);
  static void loadImagePayload(LmOneImage& image, LmFiles* source);
  // True, with a log line once, when an unloaded picture is vector XML,
  // which is not shown: told from its first bytes, so that its payload is
  // not decoded only to be dropped. The picture stays unloaded for a host
  // that asks for its bytes.
  bool isUnloadedVector(LmOneImage& image, LmFiles* source);

  // The picture's encoded bytes for the host, loading and measuring it on
  // first use; width and height -1 when it does not decode. The engine
  // calls it only while the book is ready.
  LmImageSource* getImageSource(LmFormat& model, const char16_t* name);

  // The name of the picture a slot holds (empty when free), for tests.
  const std::u16string& slotKey(int32_t slot) const { return slots_[static_cast<size_t>(slot)].key; }

  PictureLimits limits;

 private:
  struct Slot {
    std::u16string key;
    std::unique_ptr<Picture> picture;
    LmPageBitmap record{};
  };

  // A picture that held bytes when gc last looked at every record, and its
  // last use then.
  struct Holder {
    int64_t lastUse = 0;
    size_t index = 0;
  };

  // Takes the holders of bytes afresh from every record, oldest use first.
  void lookAtEveryPicture(std::vector<std::unique_ptr<LmOneImage>>& images, uint64_t now);
  Slot* findOrDecode(LmOneImage& image);
  void recycle(Slot& slot);
  void logFailure(const LmOneImage& image, PictureKind kind, const char16_t* reason);

  std::array<Slot, 2> slots_;
  int32_t current_ = 0;
  LmImageSource source_{};
  std::set<std::u16string> logged_;

  // gc looks at every record at most once a minute: until then only the
  // pictures that held bytes at that look can become idle (bytes loaded
  // since were used since), in the order of their last use then.
  std::vector<Holder> holders_;
  size_t holdersPassed_ = 0;
  std::deque<Holder> idleKept_;  // oldest first
  uint64_t lookedAt_ = 0;
  bool looked_ = false;
  uint64_t gcSteps_ = 0;
};

}  // namespace lm
