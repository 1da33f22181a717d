// Helpers of the reader's tests: UTF-16 files written and read back, and
// the paths of the assets and fixtures.
#pragma once

#include <QByteArray>
#include <QString>

namespace lmtest {

// Writes text as UTF-16LE, with the byte-order mark unless told otherwise.
void writeUtf16File(const QString& path, const QString& text, bool withMark = true);
// The file's text, decoded as UTF-16LE after an optional byte-order mark.
QString readUtf16File(const QString& path);
QByteArray readBytes(const QString& path);
void writeBytes(const QString& path, const QByteArray& bytes);

QString assetsFolder();   // the build's assets folder, with a trailing '/'
QString fixture(const QString& name);

}  // namespace lmtest
