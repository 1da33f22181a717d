/*
 * Appends UTF-16LE lines to a log file that is opened and closed again for each line. writeLog()
 * works under the device's shared lock and writeLogUnlocked() without it; both test gEnabled
 * first. startLogging() stores the path before it raises the flag, so a writer that sees the flag
 * finds the path.
 */
#include "app/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <atomic>
#include <mutex>

#include "app/Customdevice.h"

namespace lm {

namespace {

std::atomic<bool> gEnabled{false};
std::mutex gPathLock;  // guards logPath against a change while a line is written
QString gLogPath;

// Low byte first: U+20AC becomes AC 20. A character beyond U+FFFF goes out as its two surrogates.
QByteArray utf16le(const QString& text) {
  QByteArray bytes;
  bytes.reserve(text.size() * 2);
  for (QChar c : text) {
    bytes.append(char(c.unicode() & 0xFF));
    bytes.append(char(c.unicode() >> 8));
  }
  return bytes;
}

// write() may take part of the bytes; the loop then goes on from the first one not written.
bool writeAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

// Appends the line; a new file starts with the byte-order mark. Failures
// drop the line.
void appendLine(const QString& line) {
  QByteArray path;
  {
    // The path is copied under the lock, which is free again before the slower file work.
    std::lock_guard<std::mutex> hold(gPathLock);
    path = gLogPath.toUtf8();
  }
  if (path.isEmpty()) return;
  int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) {
    // Another process may have created and filled the file since the first open(), hence the size
    // check before the mark.
    fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size == 0) writeAll(fd, QByteArray("\xFF\xFE", 2));
  }
  writeAll(fd, utf16le(line));
  ::close(fd);
}

QString timeNow() {
  return QDateTime::currentDateTime().toString(QStringLiteral("MM.dd HH:mm:ss.zzz"));
}

}  // namespace

void startLogging(const QString& path) {
  {
    std::lock_guard<std::mutex> hold(gPathLock);
    gLogPath = path;
  }
  gEnabled = !path.isEmpty();
}

void stopLogging() {
  // The last line goes before the flag falls, or writeLog() would drop it.
  writeLog(QStringLiteral("log"), QStringLiteral("free > 1"));
  gEnabled = false;
}

bool loggingOn() { return gEnabled; }

QString formatLogLine(const QString& time, const QString& tag, const QString& message,
                      bool isError) {
  return QStringLiteral("\r\n") + time + u' ' + QChar(isError ? u'!' : u' ') + u' ' + tag +
         QStringLiteral(": ") + message;
}

void writeLog(const QString& tag, const QString& message, bool isError) {
  if (!gEnabled) return;
  if (!CustomDevice::lockShared()) return;
  appendLine(formatLogLine(timeNow(), tag, message, isError));
  CustomDevice::unlockShared();
}

void writeLogUnlocked(const QString& tag, const QString& message, bool isError) {
  if (!gEnabled) return;
  // One write() with O_APPEND: the line lands whole even without the mutex.
  appendLine(formatLogLine(timeNow(), tag, message, isError));
}

}  // namespace lm
