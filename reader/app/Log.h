// The reader's log: one line per call, appended to a UTF-16LE file with a
// byte-order mark, serialised across threads and processes by the named
// mutex. Logging is off unless startLogging() switched it on.
#pragma once

#include <QString>

namespace lm {

// Switches logging on, into the file at that path.
void startLogging(const QString& path);
// The device services' shutdown step: a last line, then logging off for good.
void stopLogging();
bool loggingOn();

// "\r\n<mm.dd hh:nn:ss.zzz> <' ' or '!'> <tag>: <message>"
void writeLog(const QString& tag, const QString& message, bool isError = false);
// The same without taking the named mutex, for reporting that it could not
// be taken.
void writeLogUnlocked(const QString& tag, const QString& message, bool isError);

// The line as written, for a given time text.
QString formatLogLine(const QString& time, const QString& tag, const QString& message, bool isError);

inline void logCommand(const QString& m, bool e = false) { writeLog(QStringLiteral("command"), m, e); }
inline void logWindow(const QString& m, bool e = false) { writeLog(QStringLiteral("window0"), m, e); }
inline void logSurface(const QString& m, bool e = false) { writeLog(QStringLiteral("window1"), m, e); }

}  // namespace lm
