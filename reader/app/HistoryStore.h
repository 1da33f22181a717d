// The reading history: where each book was left, and which book was read
// last. Kept in a small file of the configuration folder, written whole and
// atomically, at most once per throttle period while reading, and at each
// open, close, deactivation and exit.
#pragma once

#include <QList>
#include <QString>
#include <cstdint>

#include "lumcore/lumcore.h"

namespace lm {

class EngineBinding;

class HistoryStore {
 public:
  struct Record {
    QString path;  // absolute outer path, nested members after U+0001
    int position = 0;
  };
  static constexpr int kMaxRecords = 64;
  static constexpr int64_t kSaveSpacing = 180000;  // ticks between unforced saves

  // Reads the history file at that path; a missing file is an empty
  // history, an unreadable one a log line.
  void initHistory(const QString& filePath);
  // The last book read, into the binding's open path, when it still exists.
  bool lastBook(EngineBinding& binding);
  void resetLastPosition() { lastPosition_ = -1; }
  // Saves the open book's position unless throttled (not forced, checked
  // less than kSaveSpacing ago) or unchanged; false when it saved.
  bool shouldSave(bool forced);
  // The record of a book, made and moved to the front when new.
  int bookRecordId(const QString& fullPath);
  // Before an open: the position the book was left at becomes the start.
  int updateBookRecord(const QString& path, LmOpenParams& params);
  void closeHistory();

  int lastPosition() const { return lastPosition_; }
  const QList<Record>& records() const { return records_; }
  const QString& filePath() const { return filePath_; }

  // The form a path is kept under: the outer file made absolute.
  static QString keyOf(const QString& path);

 private:
  qsizetype indexOf(const QString& key) const;
  void save();

  QString filePath_;
  QList<Record> records_;  // the most recent first
  int64_t lastCheck_ = 0;
  int lastPosition_ = -1;
  bool saveFailed_ = false;
};

}  // namespace lm
