/*
 * Checks how a picture of the book is shown, saved, copied and shared. Two plain tests fix the
 * rules for the saved file: its extension comes from the first bytes of the data, and its name is
 * the picture's name made fit for one folder. The fixture tests open the viewer by a long tap or
 * by command, which reads the binding's imageSource and imageName and writes the file at
 * savedPath(). They then press its buttons or Esc and look at the folder, the clipboard and the
 * opened links.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QToolButton>

#include "PanelRun.h"
#include "app/Commands.h"
#include "app/Customdevice.h"
#include "dialogs/FittedImage.h"
#include "dialogs/FormShowImage.h"
#include "support/ReaderTestSupport.h"

namespace {

TEST(SavedImages, ExtensionByFirstBytes) {
  // Heads that contain a zero byte are given with their length, because a QByteArray made from a
  // plain literal ends at the first zero. The single "B" checks that a head too short for a match
  // is answered with .unk.
  const struct {
    QByteArray head;
    const char* extension;
  } cases[] = {
      {QByteArray("\x01\0\0\0", 4), ".emf"},        {QByteArray("\x01\0\x09\0", 4), ".wmf"},
      {QByteArray("BM6\0", 4), ".bmp"},             {QByteArray("BA\0\0", 4), ".unk"},
      {QByteArray("GIF8"), ".gif"},                 {QByteArray("II*\0", 4), ".tif"},
      {QByteArray("\x89PNG"), ".png"},              {QByteArray("\xFF\x00\x12\x34", 4), ".jpg"},
      {QByteArray("\xD7\xCD\xC6\x9A"), ".unk"},     {QByteArray("<svg"), ".unk"},
      {QByteArray("B"), ".unk"},
  };
  // The head is printed as hex on failure, since several contain bytes that cannot be shown as
  // text.
  for (const auto& c : cases)
    EXPECT_EQ(lm::imageExtension(c.head), QLatin1String(c.extension)) << c.head.toHex().constData();
}

TEST(SavedImages, NamesStayInTheirFolder) {
  EXPECT_EQ(lm::savedImageName(QStringLiteral("images_fig1.png")), QStringLiteral("images_fig1.png"));
  EXPECT_EQ(lm::savedImageName(QStringLiteral("../../x")), QStringLiteral("__x"));
  EXPECT_EQ(lm::savedImageName(QStringLiteral("/etc/x")), QStringLiteral("_etc_x"));
  // Each slash becomes an underscore and each pair of dots is dropped, while a single dot stays:
  // "..." leaves one dot and ".." leaves nothing, which gives a_.__b.
  EXPECT_EQ(lm::savedImageName(QStringLiteral("a/.../../b")), QStringLiteral("a_.__b"));
  // When nothing remains of the name, a fixed one takes its place, so the file never has an empty
  // base name.
  EXPECT_EQ(lm::savedImageName(QStringLiteral("....")), QStringLiteral("image"));
  EXPECT_EQ(lm::savedImageName(QStringLiteral("a\nb")), QStringLiteral("ab"));
  // Long names are cut to 120 characters.
  EXPECT_EQ(lm::savedImageName(QString(500, u'n')).size(), 120);
}

class ImageViewer : public lmtest::PanelTest {
 protected:
  void SetUp() override {
    openBook(lmtest::fixture(QStringLiteral("formats/fb2_full.fb2")));
    viewer = panel<lm::TFormShowImage>("FormShowImage");
    ASSERT_NE(viewer, nullptr);
    // The folder's path ends with a slash, so the tests append file names to it directly.
    folder = lm::getGlobals().device->savedImagesFolder;
  }
  lm::TFormShowImage* viewer = nullptr;
  QString folder;
};

TEST_F(ImageViewer, ALongTapOnAnImageShowsSavesAndCopiesIt) {
  // The checks run in this order for a reason: imageName has to be non-null before its first
  // character is read, and a zero there means an empty name.
  const auto at = findOnPages([](const LmTapInfo& info) {
    // A picture of the text, not the cover ("*").
    return info.position != -100 && info.inlineImage && info.imageName && info.imageName[0] != 0 &&
           info.imageName[0] != u'*';
  });
  // This has to stop the test, because the point is dereferenced next.
  ASSERT_TRUE(at.has_value()) << "the book's picture is on a page";
  longPress(*at);
  ASSERT_TRUE(viewer->isVisible());
  EXPECT_EQ(run->form().activeDialog(), viewer);
  EXPECT_FALSE(viewer->image1()->image().isNull());
  const QString name = viewer->staticTextImageName()->text();
  EXPECT_TRUE(name.endsWith(QStringLiteral(".png"))) << name.toStdString();
  // The extension is added even when the name already has one, so "x.png" is saved as "x.png.png".
  // The ending thus follows the data and not the name.
  EXPECT_EQ(viewer->savedPath(), folder + name + QStringLiteral(".png"));
  const QByteArray saved = lmtest::readBytes(viewer->savedPath());
  ASSERT_TRUE(saved.startsWith("\x89PNG"));
  // The file holds the book's own bytes unchanged, not a picture encoded anew.
  EXPECT_EQ(saved, QByteArray(reinterpret_cast<const char*>(binding().imageSource->bytes),
                              binding().imageSource->byteCount));
  screenshot(QStringLiteral("lmview_image_viewer.png"));

  // Emptied first, so that an image found there afterwards must come from the button.
  QGuiApplication::clipboard()->clear();
  run->form().findChild<QToolButton*>(QStringLiteral("SpeedButtonCopy"))->click();
  EXPECT_FALSE(viewer->isVisible());
  EXPECT_EQ(run->form().activeDialog(), nullptr);
  // The viewer keeps its image after closing, which is why it can still be compared here.
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), viewer->image1()->image().size());
}

TEST_F(ImageViewer, BookNamesCannotWriteOutsideTheFolder) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImage(4, 3, QImage::Format_RGB32).save(&buffer, "PNG");
  // The record points into png's buffer and copies nothing, so png must stay alive and unchanged
  // while the record is in use.
  LmImageSource record{4, 3, reinterpret_cast<const uint8_t*>(png.constData()), int32_t(png.size())};
  QList<QUrl> opened;
  // Stands in for the system's opener and notes each link. It holds a reference to the local list
  // and is therefore taken out again at the end of the test.
  lm::getGlobals().device->urlOpener = [&](const QUrl& url) {
    opened.append(url);
    return true;
  };
  for (const QString& name : {QStringLiteral("../../escaped"), QStringLiteral("/tmp/escaped"),
                              QStringLiteral("a/../../escaped")}) {
    binding().imageSource = &record;
    binding().imageName = name;
    lm::runCommand(lm::cmShowImage);
    ASSERT_TRUE(viewer->isVisible());
    // Whatever path the name spells, the file's folder must be exactly the folder for saved
    // images.
    EXPECT_EQ(QFileInfo(viewer->savedPath()).absolutePath() + u'/', folder) << name.toStdString();
    EXPECT_TRUE(QFile::exists(viewer->savedPath()));
    // The caption shows the name as the book gives it; the cleaning applies to the file alone.
    EXPECT_EQ(viewer->staticTextImageName()->text(), name);
    run->form().findChild<QToolButton*>(QStringLiteral("SpeedButtonSend"))->click();
    // Sharing closes the viewer, so the visibility check of the next round proves that the command
    // opened it again.
    EXPECT_FALSE(viewer->isVisible());
  }
  // The record is a local of this test, so the binding must not keep pointing to it.
  binding().imageSource = nullptr;
  EXPECT_EQ(opened.size(), 3) << "share opens the saved file";
  // The first name, "../../escaped", loses both pairs of dots and keeps two underscores. value(0)
  // gives an empty link when the list is empty, which fails here without reading past the end.
  EXPECT_EQ(opened.value(0), QUrl::fromLocalFile(folder + QStringLiteral("__escaped.png")));
  EXPECT_FALSE(QFile::exists(QFileInfo(folder).dir().absolutePath() + QStringLiteral("/../escaped.png")));
  lm::getGlobals().device->urlOpener = nullptr;
}

TEST_F(ImageViewer, EscClosesAndCopyOfNothingLeavesTheClipboard) {
  static const uint8_t broken[] = {'<', 's', 'v', 'g', ' ', '/', '>'};
  // Data that cannot be decoded still opens the viewer and is still saved: the image stays null,
  // and the unknown first bytes add .unk after the name's own .svg.
  LmImageSource record{-1, -1, broken, int32_t(sizeof broken)};
  binding().imageSource = &record;
  binding().imageName = QStringLiteral("drawing.svg");
  lm::runCommand(lm::cmShowImage);
  ASSERT_TRUE(viewer->isVisible());
  EXPECT_TRUE(viewer->image1()->image().isNull());
  EXPECT_TRUE(viewer->savedPath().endsWith(QStringLiteral("drawing.svg.unk")));
  // A text is put on the clipboard as a marker, since copying a null image would replace it.
  QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
  run->form().findChild<QToolButton*>(QStringLiteral("SpeedButtonCopy"))->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
  // Shown anew, so that Esc has an open viewer to close whatever the copy button did.
  lm::runCommand(lm::cmShowImage);
  ASSERT_TRUE(viewer->isVisible());
  type(Qt::Key_Escape);
  EXPECT_FALSE(viewer->isVisible());
  binding().imageSource = nullptr;
}

}  // namespace

namespace {

// An EPUB names its pictures by member: the caption is the picture's own
// name, not the book's internal reference to it.
class EpubPictures : public lmtest::PanelTest {};

TEST_F(EpubPictures, AreCaptionedWithTheirNames) {
  openBook(lmtest::fixture(QStringLiteral("formats/epub2_ncx.epub")));
  auto* viewer = panel<lm::TFormShowImage>("FormShowImage");
  ASSERT_NE(viewer, nullptr);
  const auto at = findOnPages([](const LmTapInfo& info) {
    return info.position != -100 && info.inlineImage && info.imageName && info.imageName[0] != u'*';
  });
  ASSERT_TRUE(at.has_value()) << "the book's picture is on a page";
  longPress(*at);
  ASSERT_TRUE(viewer->isVisible());
  const QString caption = viewer->staticTextImageName()->text();
  // Just the end is compared, because the caption may carry more of the member's path in front.
  EXPECT_TRUE(caption.endsWith(QStringLiteral("Images_gull.png"))) << caption.toStdString();
  EXPECT_FALSE(viewer->image1()->image().isNull());
  EXPECT_TRUE(viewer->savedPath().endsWith(caption + QStringLiteral(".png")));
  type(Qt::Key_Escape);
}

}  // namespace
