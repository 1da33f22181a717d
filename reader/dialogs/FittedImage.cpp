/*
 * Scales the held picture to the widget's current size at each paint, so no scaled copy has to be
 * kept.
 */
#include "dialogs/FittedImage.h"

#include <QPainter>

namespace lm {

FittedImage::FittedImage(QWidget* parent) : QWidget(parent) { setMinimumSize(1, 1); }

void FittedImage::setImage(const QImage& image) {
  image_ = image;
  update();
}

QRect FittedImage::fittedRect() const {
  if (image_.isNull()) return {};
  // A 200 by 100 picture in a 300 by 300 widget becomes 300 by 150, at (0, 75).
  const QSize size = image_.size().scaled(this->size(), Qt::KeepAspectRatio);
  return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void FittedImage::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(fittedRect(), image_);
}

}  // namespace lm
