// Draws the reader's service images into the assets folder:
//   error.png      a picture that could not be shown (a broken frame)
//   wait.png       shown while a book opens (a ring of dots)
//   separator.png  the shadow of the gutter between and beside the columns
// Usage: lmview_make_images FOLDER
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>

namespace {

QImage blank(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  return image;
}

QImage errorImage() {
  QImage image = blank(64, 64);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x9E, 0x9E, 0x9E), 3));
  p.drawRoundedRect(QRectF(6, 6, 52, 52), 4, 4);
  p.setPen(QPen(QColor(0xE5, 0x39, 0x35), 5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(20, 20), QPointF(44, 44));
  p.drawLine(QPointF(44, 20), QPointF(20, 44));
  return image;
}

QImage waitImage() {
  QImage image = blank(96, 96);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const int dots = 8;
  for (int i = 0; i < dots; ++i) {
    const double angle = 2 * M_PI * i / dots;
    const int grey = 0x40 + i * 0x14;
    p.setBrush(QColor(grey, grey, grey));
    p.drawEllipse(QPointF(48 + 32 * std::cos(angle), 48 + 32 * std::sin(angle)), 6, 6);
  }
  return image;
}

// The engine stretches it over the full page height, between the columns
// of a spread and at both page edges, so it is a vertical gutter shadow:
// every row alike, darkest in the middle.
QImage separatorImage() {
  QImage image = blank(64, 4);
  for (int x = 0; x < image.width(); ++x) {
    const double distance = std::abs(x - 31.5) / 32.0;
    const int alpha = static_cast<int>(std::lround(40 * (1 - distance) * (1 - distance)));
    for (int y = 0; y < image.height(); ++y) image.setPixelColor(x, y, QColor(0x60, 0x60, 0x60, alpha));
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
  const bool ok = errorImage().save(folder + QLatin1String("error.png")) &&
                  waitImage().save(folder + QLatin1String("wait.png")) &&
                  separatorImage().save(folder + QLatin1String("separator.png"));
  if (!ok) std::fprintf(stderr, "cannot write the service images into %s\n", argv[1]);
  return ok ? 0 : 1;
}
