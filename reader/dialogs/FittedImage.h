// A picture shown as large as it fits, centred, with its proportions kept.
#pragma once

#include <QImage>
#include <QWidget>

namespace lm {

class FittedImage : public QWidget {
 public:
  explicit FittedImage(QWidget* parent = nullptr);

  void setImage(const QImage& image);
  const QImage& image() const { return image_; }
  // The rectangle the picture is drawn in.
  QRect fittedRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};

}  // namespace lm
