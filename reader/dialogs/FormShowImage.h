// The image viewer, centred over the page: a picture of the book pressed
// with a long tap, shown as large as it fits. The picture is also saved in
// the saved-images folder, which the share button opens with the desktop's
// program for it; the copy button puts it on the clipboard.
#pragma once

#include "dialogs/PanelForm.h"

namespace lm {

class FittedImage;

// The file extension of a picture by its first bytes, ".unk" when unknown.
QString imageExtension(const QByteArray& head);
// The file name an image is saved under: the book's name of it with every
// path separator and ".." taken out, so that the file stays in its folder.
QString savedImageName(const QString& imageName);

class TFormShowImage : public PanelForm {
  Q_OBJECT

 public:
  explicit TFormShowImage(TMainActivity_LMVIEW& form);

  void prepareImage();

  FittedImage* image1() const { return image1_; }
  QLabel* staticTextImageName() const { return staticTextImageName_; }
  const QString& savedPath() const { return savedPath_; }

 private:
  void speedButtonCopyClick();
  void speedButtonSendClick();

  FittedImage* image1_ = nullptr;
  QWidget* panelDown_ = nullptr;
  QLabel* staticTextImageName_ = nullptr;
  QToolButton* speedButtonSend_ = nullptr;
  QToolButton* speedButtonCopy_ = nullptr;
  QToolButton* speedButtonCancel_ = nullptr;
  QString savedPath_;
};

}  // namespace lm
