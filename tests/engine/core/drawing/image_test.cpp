/*
 * Tests the picture cache from payload to decoded slot with sources held in memory. A record
 * starts with a source range or member name, loadImagePayload fills its data, and
 * decodeImageToSlot turns that data into one of two slots, while gc empties the data of records
 * long unused so that they can be loaded again. The notLoaded and lastUse fields carry this state
 * between the calls, so tests that skip loading set them by hand. Log lines are gathered in a list
 * shared by the tests, which the fixture clears before each one.
 */
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "containers/LmFiles.h"
#include "core/drawing/LmImage.h"
#include "core/base/LmLog.h"
#include "model/LmFormat.h"
#include "platform/imaging/LmPicture.h"
#include "support/pictures.h"

namespace {

using lm::LmImage;
using lm::LmOneImage;
using lmtest::Bytes;

// A source layer over bytes in memory, with named members.
class MemoryFiles : public lm::LmFiles {
 public:
  // The inherited size_ must match the buffer, because readRaw uses it as its only upper bound.
  explicit MemoryFiles(Bytes bytes) : bytes_(std::move(bytes)) {
    size_ = static_cast<int32_t>(bytes_.size());
  }
  // Reads are cut at the end of the source: with 4 bytes, a request for 5 at position 3 copies 1
  // and returns 1. A position outside the source copies nothing.
  int32_t readRaw(int32_t position, uint8_t* destination, int32_t count) override {
    if (position < 0 || position >= size_) return 0;
    count = std::min(count, size_ - position);
    std::memcpy(destination, bytes_.data() + position, static_cast<size_t>(count));
    return count;
  }
  // Returns the index the other member calls take, or -1 for an unknown name. Those calls do not
  // check the index, so -1 must not reach them. With duplicate names the first one added wins.
  int32_t findMember(const std::u16string& name) override {
    for (size_t i = 0; i < names_.size(); ++i)
      if (names_[i] == name) return static_cast<int32_t>(i);
    return -1;
  }
  int32_t memberSize(int32_t index) override {
    return declared_[static_cast<size_t>(index)];
  }
  // Serves reads from the start of a member only. A count below the member's size gives its first
  // bytes, and a count above it fails without copying, which is how a member that declares too
  // much shows itself.
  bool readMember(int32_t index, int32_t position, uint8_t* destination, int32_t offset,
                  int32_t count) override {
    const Bytes& member = members_[static_cast<size_t>(index)];
    if (position != 0 || count > static_cast<int32_t>(member.size())) return false;
    std::memcpy(destination + offset, member.data(), static_cast<size_t>(count));
    return true;
  }
  // The declared size is kept apart from the bytes so that a test can make the two disagree; a
  // negative value means the real size. That size has to be taken before the bytes are moved away.
  void addMember(const std::u16string& name, Bytes bytes, int32_t declared = -1) {
    names_.push_back(name);
    declared_.push_back(declared >= 0 ? declared : static_cast<int32_t>(bytes.size()));
    members_.push_back(std::move(bytes));
  }

 private:
  Bytes bytes_;
  std::vector<std::u16string> names_;
  std::vector<int32_t> declared_;
  std::vector<Bytes> members_;
};

class TestFormat : public lm::LmFormat {
 public:
  explicit TestFormat(lm::LmFiles* files) { openFormat(nullptr, files, &settings); }
  void parseRange(int32_t, int32_t) override {}
  void addSymbol(char16_t unit, bool flag) override { appendSymbol(unit, flag); }
  // The record lives on the heap under a unique_ptr, so the returned reference stays valid when
  // later additions make the vector grow.
  LmOneImage& add(const std::u16string& name, int32_t encoding, int32_t start, int32_t end) {
    auto image = std::make_unique<LmOneImage>();
    image->name = name;
    image->encoding = encoding;
    image->sourceStart = start;
    image->sourceEnd = end;
    images.push_back(std::move(image));
    return *images.back();
  }
  lm::LmStyleSettings settings;
};

// Log lines the engine writes while a test runs.
std::mutex logMutex;
std::vector<std::u16string> logLines;
void recordLog(const LmWChar* text, int32_t) {
  std::lock_guard<std::mutex> lock(logMutex);
  logLines.emplace_back(text);
}

class ImageTest : public ::testing::Test {
 protected:
  ImageTest() {
    // The list outlives each fixture, so lines from an earlier test would otherwise be counted in
    // this one.
    logLines.clear();
    lm::setLogCallback(recordLog);
  }
  ~ImageTest() override { lm::setLogCallback(nullptr); }

  // Makes a record that already counts as loaded, so decoding can work from its data with no
  // source behind it. Its width keeps the default of -1 until something measures it.
  static LmOneImage picture(const std::u16string& name, const Bytes& bytes) {
    LmOneImage image;
    image.name = name;
    image.data = bytes;
    image.notLoaded = 0;
    return image;
  }

  LmImage cache;
};

Bytes ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST_F(ImageTest, LoadsPayloadsByEncoding) {
  struct Case {
    int32_t encoding;
    std::string text;
    Bytes expected;
  };
  // QQ== is 010000 010000, whose first eight bits are 0x41; QUI gives 18 bits, so two bytes and
  // two bits dropped. References have to be skipped whole, since the 1 and 0 of &#10; are
  // themselves base64 digits, and reading has to stop at < because the letters of a closing tag
  // are digits too. Padding also ends the data, even with more groups behind it. In hex an odd
  // last digit is dropped. The split literal keeps D out of the hex escape before it.
  const Case cases[] = {
      {lm::kImageBase64, "QQ==", {0x41}},  // the decoded count: no padding bytes
      {lm::kImageBase64, "QUJD", ascii("ABC")},
      {lm::kImageBase64, "QU&#10;JD&#x0A;", ascii("ABC")},
      {lm::kImageBase64, "Q U\r\nJ\xC3\xA9" "D", ascii("ABC")},
      {lm::kImageBase64, "QUI", ascii("AB")},  // an unpadded last group keeps its bytes
      {lm::kImageBase64, "QQ==QUJD", {0x41}},
      {lm::kImageBase64, "QUJD</binary>", ascii("ABC")},
      // Whole groups and groups broken by skipped bytes, references and the end.
      {lm::kImageBase64, "QUJDREVG\nR0hJ", ascii("ABCDEFGHI")},
      {lm::kImageBase64, "QUJDR\nEVGR0hJSktM", ascii("ABCDEFGHIJKL")},
      {lm::kImageBase64, "QUJD&#10;REVGR0hJ", ascii("ABCDEFGHI")},
      {lm::kImageBase64, "QUJDRE\xC3\xA9VGR0hJ", ascii("ABCDEFGHI")},
      {lm::kImageBase64, "QUJDREU=R0hJ", ascii("ABCDE")},
      {lm::kImageBase64, "QUJDREVGR0<>", ascii("ABCDEFG")},
      {lm::kImageHex, "4 1 4\n2", ascii("AB")},
      {lm::kImageHex, "6a6B7", {0x6A, 0x6B}},
      {lm::kImageRaw, "raw\x01", ascii("raw\x01")},
      {lm::kImageNone, "QUJD", {}},
  };
  for (const Case& c : cases) {
    // The brackets put foreign bytes on both sides of the range, so a raw read that strays by one
    // byte changes the result.
    const std::string source = "<<" + c.text + ">>";
    MemoryFiles files(ascii(source));
    LmOneImage image;
    image.encoding = c.encoding;
    image.sourceStart = 2;
    // The end is exclusive: QUJD occupies 2 to 6.
    image.sourceEnd = static_cast<int32_t>(2 + c.text.size());
    cache.loadImagePayload(image, &files);
    EXPECT_EQ(image.data, c.expected) << c.text;
    // This holds for the empty result as well: notLoaded records that loading was done, not that
    // it produced bytes.
    EXPECT_EQ(image.notLoaded, 0);
    EXPECT_GT(image.lastUse, 0);
  }
}

TEST_F(ImageTest, RangesOutsideTheSourceLoadNothing) {
  MemoryFiles files(ascii("QUJD"));
  // With a source of 4 bytes these are a negative start, an end one past the source, an empty
  // range and a reversed one. Each still leaves the record marked as loaded.
  for (auto range : {std::pair{-1, 4}, std::pair{0, 5}, std::pair{3, 3}, std::pair{4, 2}}) {
    LmOneImage image;
    image.encoding = lm::kImageBase64;
    image.sourceStart = range.first;
    image.sourceEnd = range.second;
    cache.loadImagePayload(image, &files);
    EXPECT_TRUE(image.data.empty());
    EXPECT_EQ(image.notLoaded, 0);
  }
  LmOneImage image;
  image.encoding = lm::kImageRaw;
  cache.loadImagePayload(image, static_cast<lm::LmFiles*>(nullptr));
  EXPECT_TRUE(image.data.empty());
}

TEST_F(ImageTest, LoadsContainerMembersWithinTheirDeclaredSize) {
  MemoryFiles files(ascii(""));
  files.addMember(u"\\a.png", ascii("PNGBYTES"));
  files.addMember(u"\\short.png", ascii("AB"), 10);  // declares more than it has
  // One byte over the limit by its declared size alone; the member really holds two bytes, so the
  // refusal cannot come from what was read.
  files.addMember(u"\\huge.png", ascii("AB"), LmImage::kMaxPictureBytes + 1);
  struct Case {
    std::u16string name;
    Bytes expected;
  };
  const Case cases[] = {{u"\\a.png", ascii("PNGBYTES")},
                        {u"\\missing.png", {}},
                        {u"\\short.png", {}},
                        {u"\\huge.png", {}}};
  for (const Case& c : cases) {
    LmOneImage image;
    image.name = c.name;
    image.encoding = lm::kImageMember;
    cache.loadImagePayload(image, &files);
    EXPECT_EQ(image.data, c.expected);
    EXPECT_EQ(image.notLoaded, 0);
  }
  // The oversized member comes last in the table, so the newest log line is the one about it.
  ASSERT_FALSE(logLines.empty());
  EXPECT_NE(logLines.back().find(u"too large"), std::u16string::npos);
}

TEST_F(ImageTest, KeepsTheTwoMostRecentlyDecodedPictures) {
  LmOneImage a = picture(u"a", lmtest::encodePng(lmtest::TestImage(3, 2, 0xFFFF0000u), false));
  LmOneImage b = picture(u"b", lmtest::encodeGif(lmtest::TestImage(5, 4, 0xFF00FF00u), false));
  LmOneImage c = picture(u"c", lmtest::encodeBmp(lmtest::TestImage(7, 6, 0xFF0000FFu), 24));
  // With two slots the order of use decides what stays. The second hit on a makes b the older one,
  // so c takes the place of b; when b returns, a is the older one and goes, leaving b and c.
  LmPageBitmap* first = cache.decodeImageToSlot(a);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->width, 3);
  ASSERT_NE(first->image, nullptr);
  EXPECT_EQ(static_cast<const lm::Picture*>(first->image)->argbAt(1, 1), 0xFFFF0000u);
  EXPECT_GT(a.lastUse, 0);
  EXPECT_EQ(cache.decodeImageToSlot(a), first);  // a hit
  // The measuring form answers with a bool and writes the size into the record, whereas the
  // drawing form returns the slot's bitmap.
  ASSERT_TRUE(cache.decodeImageToSlot(b, lm::LmMeasureOnly{}));
  EXPECT_EQ(b.width, 5);
  EXPECT_EQ(b.height, 4);
  EXPECT_EQ(cache.decodeImageToSlot(a), first);  // still held
  ASSERT_NE(cache.decodeImageToSlot(c), nullptr);
  EXPECT_EQ(a.width, -1);  // the drawing form leaves the record's size alone
  // Either order is accepted, since which slot holds which picture is not part of the rule.
  const std::u16string keys[2] = {cache.slotKey(0), cache.slotKey(1)};
  EXPECT_TRUE((keys[0] == u"a" && keys[1] == u"c") || (keys[0] == u"c" && keys[1] == u"a"));
  ASSERT_NE(cache.decodeImageToSlot(b), nullptr);
  EXPECT_TRUE(cache.slotKey(0) == u"b" || cache.slotKey(1) == u"b");
  EXPECT_TRUE(cache.slotKey(0) == u"c" || cache.slotKey(1) == u"c");
  cache.clearDecoded();
  EXPECT_TRUE(cache.slotKey(0).empty() && cache.slotKey(1).empty());
}

TEST_F(ImageTest, BadPicturesFailWithOneLogLineEach) {
  const Bytes png = lmtest::encodePng(lmtest::quadrantImage(16, 16), false);
  Bytes wmf = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    LmOneImage image;
    std::u16string logged;
  };
  Case cases[] = {
      {picture(u"cut", lmtest::truncated(png, png.size() / 2)), u"PNG"},
      {picture(u"huge", lmtest::withDeclaredSize(png, 100000, 100000)), u"too large"},
      {picture(u"svg", ascii("<?xml version=\"1.0\"?><svg/>")), u"vector"},
      {picture(u"meta", wmf), u"WMF"},
      {picture(u"noise", ascii("not a picture at all")), u"unknown"},
  };
  for (Case& c : cases) {
    logLines.clear();
    EXPECT_EQ(cache.decodeImageToSlot(c.image), nullptr);
    EXPECT_FALSE(cache.decodeImageToSlot(c.image, lm::LmMeasureOnly{}));
    EXPECT_EQ(c.image.width, -1);
    // Two attempts were made, one in each form, so the failure has to be remembered across both.
    ASSERT_EQ(logLines.size(), 1u);  // repeated tries are not logged again
    EXPECT_NE(logLines[0].find(c.image.name), std::u16string::npos);
    EXPECT_NE(logLines[0].find(c.logged), std::u16string::npos);
  }
  LmOneImage empty = picture(u"empty", {});
  EXPECT_EQ(cache.decodeImageToSlot(empty), nullptr);
}

// Vector XML is told from the first bytes of every encoding, without
// loading the payload, which a host may still ask for whole.
TEST_F(ImageTest, VectorPicturesAreToldFromTheirFirstBytes) {
  // The long run of spaces puts the closing tag far behind the first bytes, and gives the payload
  // a length that the check after loading can tell from a mere prefix.
  const std::string svg = "<?xml version=\"1.0\"?><svg>" + std::string(4000, ' ') + "</svg>";
  const std::string bare = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  const Bytes png = lmtest::encodePng(lmtest::quadrantImage(6, 4), false);
  const std::string pngText(png.begin(), png.end());
  struct Case {
    int32_t encoding;
    std::string payload;
    bool vector;
  };
  const Case cases[] = {
      {lm::kImageBase64, lmtest::base64(ascii(svg)), true},
      {lm::kImageBase64, "&#10;" + lmtest::base64(ascii(bare)), true},
      {lm::kImageBase64, lmtest::base64(png), false},
      {lm::kImageRaw, svg, true},
      {lm::kImageRaw, pngText, false},
      {lm::kImageMember, svg, true},
      {lm::kImageMember, pngText, false},
  };
  for (const Case& c : cases) {
    std::string source = "<<";
    // A member's payload stays out of the raw source, so it can only be found by name.
    if (c.encoding != lm::kImageMember) source += c.payload;
    MemoryFiles files(ascii(source + ">>"));
    files.addMember(u"picture", ascii(c.payload));
    LmOneImage image;
    image.name = u"picture";
    image.encoding = c.encoding;
    image.sourceStart = c.encoding == lm::kImageMember ? -1 : 2;
    // Taken before the closing brackets are added, so the range ends exactly where the payload
    // does.
    image.sourceEnd = c.encoding == lm::kImageMember ? -1 : static_cast<int32_t>(source.size());
    cache.clearDecoded();  // forgets what was logged
    logLines.clear();
    EXPECT_EQ(cache.isUnloadedVector(image, &files), c.vector) << c.payload.substr(0, 20);
    // The look at the first bytes must leave the record unloaded, or a later request for the whole
    // payload would find it marked as done.
    EXPECT_EQ(image.notLoaded, 1);
    EXPECT_TRUE(image.data.empty());
    EXPECT_EQ(logLines.size(), c.vector ? 1u : 0u);
    if (!c.vector) continue;
    cache.loadImagePayload(image, &files);
    // Only the bare payload begins with a character reference, so the & tells which of the two
    // texts to measure against.
    EXPECT_EQ(image.data.size(), c.encoding == lm::kImageBase64 && c.payload[0] == '&' ? bare.size() : svg.size());
    EXPECT_FALSE(cache.isUnloadedVector(image, &files)) << "loaded: decided by decoding";
  }
}

TEST_F(ImageTest, IdleBytesAreFreedBeyondSixtyFourPictures) {
  std::vector<std::unique_ptr<LmOneImage>> images;
  const uint64_t now = 1000000;
  for (int i = 0; i < 200; ++i) {
    auto image = std::make_unique<LmOneImage>(picture(u"p" + std::u16string(1, u'0' + i % 10), {1, 2, 3}));
    image->lastUse = static_cast<int64_t>(now - 1000 - i);  // all used within the minute
    images.push_back(std::move(image));
  }
  cache.gc(images, now);
  // All 200 keep their bytes although that is far more than 64, because the limit counts only
  // pictures idle for over a minute.
  for (const auto& image : images) EXPECT_FALSE(image->data.empty());

  // Seventy seconds on, 150 of them have been idle for over a minute, since
  // different times; the others were used again.
  const uint64_t later = now + 70000;
  for (int i = 150; i < 200; ++i) images[static_cast<size_t>(i)]->lastUse = static_cast<int64_t>(later - 5);
  // Idle times run from 71,000 ms for the first up to 72,490 ms for number 149, so a lower index
  // means more recent use. Of these 150, the first 64 stay and the other 86 are freed.
  for (int i = 0; i < 150; ++i) images[static_cast<size_t>(i)]->lastUse = static_cast<int64_t>(now - 1000 - i * 10);
  cache.gc(images, later);
  for (int i = 0; i < 200; ++i) {
    const LmOneImage& image = *images[static_cast<size_t>(i)];
    const bool kept = i < 64 || i >= 150;  // the 64 most recently used idle ones, and the busy ones
    EXPECT_EQ(!image.data.empty(), kept) << i;
    EXPECT_EQ(image.notLoaded, kept ? 0 : 1) << i;
    if (!kept) {
      // A freed record goes back to its state before loading, with no time of use, so a later load
      // fills it afresh.
      EXPECT_EQ(image.lastUse, 0);
    }
  }

  // Used again and idle once more: freed only when among the oldest.
  cache.gc(images, later + 1000);
  // Number 63 is the oldest idle picture still holding bytes. The idle ones number exactly 64 and
  // the busy ones have rested for about a second, so another pass frees nothing.
  EXPECT_FALSE(images[63]->data.empty());

  std::vector<std::unique_ptr<LmOneImage>> few;
  for (int i = 0; i < 64; ++i) {
    few.push_back(std::make_unique<LmOneImage>(picture(u"f", {1})));
    // Idle for the whole 1,000,000 ms, yet kept: age alone frees nothing while there are no more
    // than 64.
    few.back()->lastUse = 0;
  }
  cache.gc(few, now);
  for (const auto& image : few) EXPECT_FALSE(image->data.empty());
}

// A reader paging through a comic of many pages, a page every 100 ms: each
// page's picture is loaded and gc runs after it. gc's work stays
// proportional to the pages read, and no more than 64 idle pictures ever
// keep their bytes.
TEST_F(ImageTest, IdleBytesAreFoundAtLinearCost) {
  // At 100 ms a page the reading takes 2,000 seconds. Looking at all 20,000 records on each of
  // 20,000 calls would be 400 million steps, against the 2 million allowed at the end.
  constexpr size_t kPages = 20000;
  std::vector<std::unique_ptr<LmOneImage>> images;
  for (size_t i = 0; i < kPages; ++i) {
    images.push_back(std::make_unique<LmOneImage>(picture(u"page", {})));
    images.back()->notLoaded = 1;
  }
  // Starts well above a minute so that a freed record, whose lastUse is 0, counts as idle from the
  // first call.
  uint64_t now = 5000000;
  auto idle = [&now](const LmOneImage& image) {
    return now - static_cast<uint64_t>(image.lastUse) > LmImage::kIdleMs;
  };
  size_t mostIdleKept = 0;
  // Stands in for showing a page: bytes are restored only if they were freed, but the time of use
  // is always renewed. That renewal makes an idle record busy again without gc being told.
  auto show = [&](LmOneImage& image) {
    if (image.notLoaded) {
      image.data = {1, 2, 3};
      image.notLoaded = 0;
    }
    image.lastUse = static_cast<int64_t>(now);
  };
  for (size_t page = 0; page < kPages; ++page) {
    now += 100;
    show(*images[page]);
    // Now and then the reader looks back at an earlier page.
    if (page % 1000 == 999) show(*images[page - 900]);
    cache.gc(images, now);
    if (page % 997 == 0) {
      size_t kept = 0;
      // Freed records are idle too, so the bytes have to be checked as well. Counting walks all
      // pages read so far, which is why it is done only every 997 pages.
      for (size_t i = 0; i <= page; ++i) kept += !images[i]->data.empty() && idle(*images[i]);
      mostIdleKept = std::max(mostIdleKept, kept);
    }
  }
  // Equality shows both that the limit is never exceeded at the sampled pages and that it is
  // reached, so gc does not free too eagerly.
  EXPECT_EQ(mostIdleKept, LmImage::kKeptIdlePictures);
  size_t idleKept = 0;
  for (const auto& image : images) {
    if (idle(*image)) {
      idleKept += image->data.empty() ? 0 : 1;
    } else {
      EXPECT_FALSE(image->data.empty());
    }
  }
  EXPECT_EQ(idleKept, LmImage::kKeptIdlePictures);
  // A constant a page (the idle ones kept, every record once a minute),
  // where looking at every record on each call costs the page count.
  EXPECT_LT(cache.gcSteps(), 100 * kPages);
}

TEST(ImageFit, FitsPicturesIntoTheirBox) {
  struct Case {
    int w, h, maxW, maxH;
    bool reflowable, grow;
    int doublings;
    int fitW, fitH, halvings;
  };
  // Halving 2000 x 1000 twice gives 500 x 250, the first size inside 600 x 800, so halvings is 2
  // although the fitted size is the full 600 x 300. A side of 1,000,000 would need 11 halvings,
  // but the count stops at 7. For 4000 x 1 the height is 600 / 4000, which truncates to 0. Two
  // doublings take 100 x 50 to 400 x 200, while growing goes on until the box stops it.
  const Case cases[] = {
      {2000, 1000, 600, 800, true, false, 0, 600, 300, 2},
      {300, 200, 600, 800, true, false, 0, 300, 200, 0},    // fits as it is
      {100, 50, 600, 800, true, true, 0, 600, 300, 0},      // grown: 800 x 400 was outside
      {100, 50, 600, 800, true, false, 2, 400, 200, 0},     // two doublings for the scale
      {2000, 1000, 600, 800, false, false, 0, 600, 300, 0},  // fixed pages scale directly
      {4000, 1, 600, 800, true, false, 0, 600, 0, 0},       // a hairline never divides by zero
      {1000000, 1000000, 600, 800, true, false, 0, 600, 600, 7},
  };
  for (const Case& c : cases) {
    const lm::LmImageFit fit =
        lm::fitImageInBox(c.w, c.h, c.maxW, c.maxH, c.reflowable, c.grow, c.doublings);
    EXPECT_EQ(fit.width, c.fitW) << c.w << "x" << c.h;
    EXPECT_EQ(fit.height, c.fitH) << c.w << "x" << c.h;
    EXPECT_EQ(fit.halvings, c.halvings) << c.w << "x" << c.h;
  }
}

TEST_F(ImageTest, ImageSourceHandsOutTheEncodedBytes) {
  const Bytes png = lmtest::encodePng(lmtest::quadrantImage(6, 4), false);
  // The picture lies between four bytes before and three after, so a range wrong at either end
  // shows in the byte comparison.
  Bytes source = ascii("head");
  source.insert(source.end(), png.begin(), png.end());
  source.insert(source.end(), {'x', 'y', 'z'});
  MemoryFiles files(source);
  TestFormat model(&files);
  model.add(u"good", lm::kImageRaw, 4, static_cast<int32_t>(4 + png.size()));
  model.add(u"bad", lm::kImageRaw, 0, 4);
  LmImageSource* good = cache.getImageSource(model, u"good");
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(good->width, 6);
  EXPECT_EQ(good->height, 4);
  ASSERT_EQ(good->byteCount, static_cast<int32_t>(png.size()));
  EXPECT_EQ(std::memcmp(good->bytes, png.data(), png.size()), 0);
  LmImageSource* bad = cache.getImageSource(model, u"bad");
  // Bytes that are no picture are still handed out with their count, and the width of -1 is the
  // sign that they could not be measured. Only the empty name gives null here.
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(bad->width, -1);
  EXPECT_EQ(bad->byteCount, 4);
  EXPECT_EQ(cache.getImageSource(model, u""), nullptr);
}

}  // namespace
