/*
 * Takes the picture the engine binding holds, shows it, writes a copy to disk and passes it on by
 * button. prepareImage does the main work and has to run before the panel is shown: it builds the
 * file name from the cleaned book name and an extension found from the first four bytes, and sets
 * savedPath_ only if the write succeeded. Share depends on that path and Copy on the decoded
 * picture, so either can work without the other. Each of the three buttons closes the panel.
 */
#include "dialogs/FormShowImage.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QUrl>

#include "app/Book.h"
#include "app/Customdevice.h"
#include "app/Mainapp.h"
#include "app/Unitmainact.h"
#include "dialogs/FittedImage.h"
#include "dialogs/VisualUtilities.h"

namespace lm {

namespace {

constexpr char16_t kGlyphShare = 0xE80D;
constexpr char16_t kGlyphCopy = 0xE14D;
// Long enough for any book's image name, short enough for every file system.
constexpr int kSavedNameLimit = 120;

}  // namespace

// Reading past the end gives -1, which matches no test, so short or empty data falls through to
// ".unk".
QString imageExtension(const QByteArray& head) {
  const auto at = [&head](int i) { return i < head.size() ? uint8_t(head[i]) : -1; };
  if (at(0) == 1 && at(1) == 0 && at(2) == 0 && at(3) == 0) return QStringLiteral(".emf");
  if (at(0) == 1 && at(1) == 0 && at(2) == 9 && at(3) == 0) return QStringLiteral(".wmf");
  if (at(0) == 'B' && at(1) >= 'M') return QStringLiteral(".bmp");
  if (head.startsWith("GIF8")) return QStringLiteral(".gif");
  // The length is given because the signature ends in a zero byte, which a plain C string would
  // lose.
  if (head.startsWith(QByteArray("II*\0", 4))) return QStringLiteral(".tif");
  if (at(0) == 0x89 && at(1) >= 'P' && at(2) == 'N' && at(3) == 'G') return QStringLiteral(".png");
  if (at(0) == 0xFF) return QStringLiteral(".jpg");
  return QStringLiteral(".unk");
}

// Separators become underscores before the double dots go, and control characters are dropped:
// "img/../a:b.png" turns into "img_.._a_b.png" and then "img__a_b.png".
QString savedImageName(const QString& imageName) {
  QString name;
  for (const QChar c : imageName) {
    if (c == u'/' || c == u'\\' || c == u':') {
      name += u'_';
    } else if (c.unicode() >= 0x20) {
      name += c;
    }
  }
  while (name.contains(QStringLiteral(".."))) name.remove(QStringLiteral(".."));
  // The limit applies before the extension is added, so the full file name can be four characters
  // longer.
  name.truncate(kSavedNameLimit);
  // A name such as ".." is empty by now and would leave a file with nothing but an extension.
  return name.isEmpty() ? QStringLiteral("image") : name;
}

TFormShowImage::TFormShowImage(TMainActivity_LMVIEW& form)
    : PanelForm(form, QStringLiteral("FormShowImage")) {
  closeOnEscapeOnly();
  setFrameShape(QFrame::Box);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(2, 2, 2, 0);
  column->setSpacing(0);
  image1_ = new FittedImage(this);
  image1_->setObjectName(QStringLiteral("Image1"));
  column->addWidget(image1_, 1);
  panelDown_ = new QWidget(this);
  panelDown_->setObjectName(QStringLiteral("PanelDown"));
  auto* row = new QHBoxLayout(panelDown_);
  row->setContentsMargins(0, 0, 0, 0);
  staticTextImageName_ = new QLabel(panelDown_);
  staticTextImageName_->setObjectName(QStringLiteral("StaticTextImageName"));
  // The name comes from the book; as plain text, markup in it is shown and not interpreted.
  staticTextImageName_->setTextFormat(Qt::PlainText);
  speedButtonSend_ = glyphButton(QStringLiteral("SpeedButtonSend"), QStringLiteral("Share image"), kGlyphShare);
  speedButtonCopy_ = glyphButton(QStringLiteral("SpeedButtonCopy"), QStringLiteral("Copy image"), kGlyphCopy);
  speedButtonCancel_ = glyphButton(QStringLiteral("SpeedButtonCancel"), QStringLiteral("Cancel"), kGlyphCross);
  row->addWidget(staticTextImageName_, 1);
  row->addWidget(speedButtonSend_);
  row->addWidget(speedButtonCopy_);
  row->addWidget(speedButtonCancel_);
  column->addWidget(panelDown_);
  connect(speedButtonSend_, &QToolButton::clicked, this, [this] { speedButtonSendClick(); });
  connect(speedButtonCopy_, &QToolButton::clicked, this, [this] { speedButtonCopyClick(); });
  connect(speedButtonCancel_, &QToolButton::clicked, this, [this] { closePanel(); });
}

void TFormShowImage::prepareImage() {
  const EngineBinding* b = binding();
  const LmImageSource* record = b ? b->imageSource : nullptr;
  // Cleared first, so that Share cannot open the previous picture when nothing is saved this time.
  savedPath_.clear();
  if (record && record->bytes && record->byteCount > 0) {
    // Wraps the record's memory without copying it, so the array must not outlive this block.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(record->bytes),
                                                     record->byteCount);
    const CustomDevice* device = getGlobals().device;
    const QString folder = device ? device->savedImagesFolder : QString();
    // The folder is joined as it is and must end in a separator. The name keeps its own ending:
    // "pic.jpg" holding PNG data is saved as "pic.jpg.png".
    const QString path = folder + savedImageName(b->imageName) + imageExtension(bytes.left(4));
    // The name can no longer leave the folder; checked once more all the same.
    const bool inside = !folder.isEmpty() && QFileInfo(path).absolutePath() == QFileInfo(folder + u'x').absolutePath();
    // With no device the folder is empty and nothing is written, yet the picture is still shown.
    if (inside && CustomDevice::writeBufferToFile(bytes.constData(), bytes.size(), path)) savedPath_ = path;
    image1_->setImage(QImage::fromData(bytes));
  }
  staticTextImageName_->setText(b ? b->imageName : QString());
  scaleBottomPanel(panelDown_, scale());
  scaleStaticText(staticTextImageName_, scale());
  for (QToolButton* button : {speedButtonSend_, speedButtonCopy_, speedButtonCancel_}) scaleGlyphButton(button);
}

void TFormShowImage::speedButtonCopyClick() {
  if (!image1_->image().isNull()) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(image1_->image());
  }
  closePanel();
}

void TFormShowImage::speedButtonSendClick() {
  if (!savedPath_.isEmpty()) {
    // The file this viewer wrote, never a name from the book: opened as it is.
    const QUrl url = QUrl::fromLocalFile(savedPath_);
    const CustomDevice* device = getGlobals().device;
    // An opener set on the device takes the place of the desktop's own.
    if (device && device->urlOpener) {
      device->urlOpener(url);
    } else {
      QDesktopServices::openUrl(url);
    }
  }
  closePanel();
}

}  // namespace lm
