// What the reader's command line asks for: the book, a log, or only the
// usage or version text on the terminal.
#pragma once

#include <QString>
#include <QStringList>

namespace lm {

struct CommandLine {
  QStringList arguments;  // the program, then the book (options removed)
  bool help = false;
  bool version = false;
  QString logPath;        // empty: no log
  QString unknownOption;  // the first option the reader does not know
  int listerFd = -1;      // --lister-fd=N: the channel of the plug-in embedding the reader
};

// Reads the arguments (the program first) and the environment:
// --log[=FILE] or LMVIEW_LOG=FILE switch the log on; "--" ends the options.
CommandLine parseCommandLine(const QStringList& arguments);

// Where the log goes when no file is named: $XDG_STATE_HOME/lmview/lmview.log.
QString defaultLogPath();

QString usageText(const QString& program);

}  // namespace lm
