/*
 * Writes encoded pictures to a scratch folder and passes their paths to the exported load and free
 * calls, checking the record that comes back field by field. The fixture owns the folder for the
 * length of one test, and put() turns a file's UTF-8 path into the UTF-16 form the calls take. A
 * successful load is paired with a free, which clears the caller's pointer; input that cannot be
 * loaded must give null and leave nothing to free.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "core/base/LmStrings.h"
#include "lumcore/lumcore.h"
#include "platform/imaging/LmPicture.h"
#include "support/pictures.h"

namespace {

class ImageFileTest : public ::testing::Test {
 protected:
  ImageFileTest() {
    // The process id keeps test processes running at the same time out of each other's folders,
    // which the destructor deletes whole.
    dir = std::filesystem::temp_directory_path() /
          ("lmtest-image-files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  ~ImageFileTest() override { std::filesystem::remove_all(dir); }

  std::u16string put(const std::string& name, const lmtest::Bytes& bytes) {
    const std::filesystem::path path = dir / name;
    lmtest::writeFile(path.string(), bytes);
    return lm::fromUtf8(path.string());
  }

  std::filesystem::path dir;
};

TEST_F(ImageFileTest, LoadsAPictureWithOrWithoutABitmap) {
  lmtest::TestImage image = lmtest::quadrantImage(10, 6);
  image.at(0, 0) = 0x80FF0000u;  // translucent
  const std::u16string path = put("q.png", lmtest::encodePng(image, true));
  LmPageBitmap* record = tlm_loadImageFromFileSystem(0, path.c_str(), true);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->width, 10);
  EXPECT_EQ(record->height, 6);
  EXPECT_EQ(record->generation, -100);
  ASSERT_NE(record->image, nullptr);
  EXPECT_TRUE(static_cast<const lm::Picture*>(record->image)->hasAlpha);
  ASSERT_NE(record->bitmap, nullptr);
  ASSERT_NE(record->pixels, nullptr);
  // Four bytes a pixel in the order blue, green, red, alpha, with the top row first, so (9, 0)
  // starts at byte 36.
  const uint8_t* green = record->pixels + 9 * 4;  // (9, 0)
  EXPECT_EQ(green[0], 0);
  EXPECT_EQ(green[1], 0xFF);
  EXPECT_EQ(green[3], 0xFF);
  EXPECT_EQ(record->pixels[3], 0xFF);  // bitmaps are opaque: the picture on black
  // Red 0xFF at alpha 0x80 over black leaves 0x80, and byte 2 is the red one.
  EXPECT_EQ(record->pixels[2], 0x80);
  LmPageBitmap** address = tlm_freeImageFromFileSystem(&record);
  EXPECT_EQ(address, &record);
  EXPECT_EQ(record, nullptr);

  LmPageBitmap* plain = tlm_loadImageFromFileSystem(0, path.c_str(), false);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->bitmap, nullptr);
  EXPECT_EQ(plain->pixels, nullptr);
  EXPECT_NE(plain->image, nullptr);
  tlm_freeImageFromFileSystem(&plain);
}

TEST_F(ImageFileTest, AnythingElseAnswersNull) {
  const lmtest::Bytes jpeg = lmtest::encodeJpeg(lmtest::quadrantImage(32, 32));
  const std::u16string cases[] = {
      u"",
      put("cut.jpg", lmtest::truncated(jpeg, jpeg.size() / 2)),
      put("huge.jpg", lmtest::withDeclaredSize(jpeg, 60000, 60000)),
      put("meta.wmf", {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0}),
      put("empty.png", {}),
      lm::fromUtf8((dir / "missing.png").string()),
      lm::fromUtf8(dir.string()),  // a folder
  };
  for (const std::u16string& path : cases) {
    EXPECT_EQ(tlm_loadImageFromFileSystem(0, path.c_str(), true), nullptr);
  }
  EXPECT_EQ(tlm_loadImageFromFileSystem(0, nullptr, true), nullptr);
  LmPageBitmap* none = nullptr;
  EXPECT_EQ(tlm_freeImageFromFileSystem(&none), &none);
  EXPECT_EQ(tlm_freeImageFromFileSystem(nullptr), nullptr);
}

// A FIFO is refused at once, as books refuse it: an open that waited for a
// writer would hang the host.
TEST_F(ImageFileTest, AFifoIsRefusedWithoutWaiting) {
  const std::filesystem::path fifo = dir / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::u16string path = lm::fromUtf8(fifo.string());
  // The async policy forces a second thread. A deferred load would run only inside get(), where no
  // time limit applies.
  auto load = std::async(std::launch::async,
                         [&path] { return tlm_loadImageFromFileSystem(0, path.c_str(), true); });
  if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Give the waiting open its writer, so the test ends with a failure.
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    // Closing the writer gives the reader its end of file, so get() below can return.
    if (writer >= 0) ::close(writer);
    ADD_FAILURE() << "the load waited on the FIFO";
  }
  EXPECT_EQ(load.get(), nullptr);
}

}  // namespace
