/*
 * Reads and writes test files as raw bytes and, on top of that, as UTF-16LE text assembled byte by
 * byte, whatever the host's byte order. Failures are not reported: an unreadable file gives an
 * empty result.
 */
#include "support/ReaderTestSupport.h"

#include <QFile>

namespace lmtest {

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

QByteArray readBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeUtf16File(const QString& path, const QString& text, bool withMark) {
  QByteArray bytes;
  if (withMark) bytes.append("\xFF\xFE", 2);
  for (QChar c : text) {
    bytes.append(char(c.unicode() & 0xFF));
    bytes.append(char(c.unicode() >> 8));
  }
  writeBytes(path, bytes);
}

QString readUtf16File(const QString& path) {
  const QByteArray bytes = readBytes(path);
  int start = bytes.startsWith("\xFF\xFE") ? 2 : 0;
  QString text;
  // Requiring i + 1 drops an odd last byte. The low byte comes first: 0x36 0x04 gives U+0436.
  for (int i = start; i + 1 < bytes.size(); i += 2)
    text += QChar(char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
  return text;
}

QString assetsFolder() { return QString::fromUtf8(LMVIEW_ASSETS_DIR) + u'/'; }

QString fixture(const QString& name) {
  return QString::fromUtf8(LUMORA_FIXTURES) + u'/' + name;
}

}  // namespace lmtest
