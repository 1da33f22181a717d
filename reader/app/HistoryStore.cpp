/*
 * Keeps a list of books with their reading positions, most recent first, and mirrors it in an ini
 * file. initHistory fills the list, bookRecordId brings a book to the front, and updateBookRecord
 * passes its stored position to an open. While a book is open, shouldSave copies the binding's
 * page start into its record and writes the list out. Records are found by the form keyOf gives,
 * so each lookup goes through it.
 */
#include "app/HistoryStore.h"

#include <QFileInfo>
#include <exception>

#include "app/Book.h"
#include "app/Customdevice.h"
#include "app/Log.h"
#include "app/Mainapp.h"
#include "platform/ini/IniFile.h"

namespace lm {

namespace {

const QString kSection = QStringLiteral("HISTORY");

QString recordKey(qsizetype index) { return QStringLiteral("book") + QString::number(index + 1); }

void logHistory(const QString& text, bool error = false) {
  writeLog(QStringLiteral("history"), text, error);
}

}  // namespace

// Only the outer part is made absolute: in /home/u, "a.zip" plus a member suffix becomes
// "/home/u/a.zip" plus the same suffix.
QString HistoryStore::keyOf(const QString& path) {
  const QString outer = outerFilePath(path);
  if (outer.isEmpty()) return {};
  return QFileInfo(outer).absoluteFilePath() + path.mid(outer.size());
}

void HistoryStore::initHistory(const QString& filePath) {
  filePath_ = filePath;
  records_.clear();
  try {
    const IniFile file(filePath);
    // Each record is "<position> <path>"; a damaged one is skipped.
    for (qsizetype i = 0; i < kMaxRecords; ++i) {
      const QString value = file.readString(kSection, recordKey(i), {});
      // The first absent number ends the list, while a damaged record in between is only passed
      // over.
      if (value.isEmpty()) break;
      const qsizetype blank = value.indexOf(u' ');
      bool ok = false;
      // Only the first blank splits, so paths may hold blanks: "120 /b/my book.fb2" has its blank
      // at 3, giving position 120 and the path from 4.
      const int position = blank > 0 ? value.left(blank).toInt(&ok) : 0;
      if (!ok || position < 0 || blank + 1 >= value.size()) continue;
      records_.append({value.mid(blank + 1), position});
    }
  } catch (const std::exception& error) {
    logHistory(QString::fromLocal8Bit(error.what()), true);
  }
}

qsizetype HistoryStore::indexOf(const QString& key) const {
  for (qsizetype i = 0; i < records_.size(); ++i)
    if (records_[i].path == key) return i;
  return -1;
}

bool HistoryStore::lastBook(EngineBinding& binding) {
  // Cleared first, so a false result leaves no path behind. Only the newest record is tried, and
  // it stays in the list when its file is gone.
  binding.openPath.clear();
  if (records_.isEmpty()) return false;
  const QString& path = records_.first().path;
  if (!QFileInfo(outerFilePath(path)).isFile()) {
    logHistory(QStringLiteral("last book is gone: ") + path);
    return false;
  }
  binding.openPath = path;
  return true;
}

int HistoryStore::bookRecordId(const QString& fullPath) {
  const QString key = keyOf(fullPath);
  if (key.isEmpty()) return -1;
  const qsizetype at = indexOf(key);
  // A known book keeps its position, a new one starts at 0. The result 0 is its index at the
  // front; nothing is written to the file yet.
  Record record = at >= 0 ? records_.takeAt(at) : Record{key, 0};
  records_.prepend(record);
  while (records_.size() > kMaxRecords) records_.removeLast();
  return 0;
}

int HistoryStore::updateBookRecord(const QString& path, LmOpenParams& params) {
  const qsizetype at = indexOf(keyOf(path));
  // A book without a record leaves startPosition as the caller set it.
  if (at >= 0) params.startPosition = records_[at].position;
  return 0;
}

bool HistoryStore::shouldSave(bool forced) {
  const AppGlobals& globals = getGlobals();
  const EngineBinding* binding = globals.binding;
  if (!binding || !binding->bookOpen || !globals.device) return true;
  const int64_t now = globals.device->nowTicks();
  // Forcing skips this wait but not the unchanged test below: 150000 ticks after the last check an
  // unforced call stops here, a forced one goes on.
  if (!forced && now - lastCheck_ < kSaveSpacing) return true;
  if (binding->pageStart == lastPosition_ && !binding->positionChanged) return true;
  lastPosition_ = binding->pageStart;
  lastCheck_ = now;
  const QString key = keyOf(binding->fullPath);
  const qsizetype at = indexOf(key);
  if (at < 0 || binding->pageStart < 0) return true;
  records_[at].position = binding->pageStart;
  records_.move(at, 0);
  save();
  return false;
}

void HistoryStore::save() {
  if (filePath_.isEmpty()) return;
  try {
    IniFile file(filePath_);
    for (qsizetype i = 0; i < records_.size(); ++i)
      file.writeString(kSection, recordKey(i),
                       QString::number(records_[i].position) + u' ' + records_[i].path);
    file.save();
  } catch (const std::exception& error) {
    // Told once; reading goes on and later saves try again quietly.
    if (!saveFailed_) reportProblem(QString::fromLocal8Bit(error.what()));
    else logHistory(QString::fromLocal8Bit(error.what()), true);
    saveFailed_ = true;
  }
}

void HistoryStore::closeHistory() {}

}  // namespace lm
