/*
 * Turns the argument list and the log environment variable into a CommandLine, and builds the
 * usage text. The environment is read first, so a log option overrides it. Parsing reports nothing
 * itself: an unknown option is only recorded in the result for the caller to act on.
 */
#include "app/CommandLine.h"

#include <QFileInfo>

#include "app/Customdevice.h"

namespace lm {

QString defaultLogPath() {
  return CustomDevice::xdgHome("XDG_STATE_HOME", QStringLiteral(".local/state")) +
         QStringLiteral("/lmview/lmview.log");
}

CommandLine parseCommandLine(const QStringList& arguments) {
  CommandLine line;
  const QString fromEnvironment = qEnvironmentVariable("LMVIEW_LOG");
  if (!fromEnvironment.isEmpty())
    line.logPath = fromEnvironment == QLatin1String("1") ? defaultLogPath() : fromEnvironment;
  bool options = true;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    // The program's name is kept even if it begins with a dash. A lone "-" and whatever follows
    // "--" count as plain arguments too, so a book named "-x.txt" can be opened after "--".
    if (i == 0 || !options || !a.startsWith(u'-') || a == QLatin1String("-")) {
      line.arguments.append(a);
      continue;
    }
    if (a == QLatin1String("--")) {
      options = false;
    } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      line.help = true;
    } else if (a == QLatin1String("--version") || a == QLatin1String("-v")) {
      line.version = true;
    } else if (a == QLatin1String("--log")) {
      line.logPath = defaultLogPath();
    } else if (a.startsWith(QLatin1String("--log="))) {
      // Six is the length of "--log=". With nothing after it the path becomes empty, which
      // switches off a log chosen by the environment.
      line.logPath = a.mid(6);
    } else if (a.startsWith(QLatin1String("--lister-fd="))) {
      bool ok = false;
      const int fd = a.mid(12).toInt(&ok);
      // Descriptors 0 to 2 are the standard streams and are refused. A refused or unreadable
      // number leaves listerFd at its default and is not recorded as an unknown option.
      if (ok && fd > 2) line.listerFd = fd;
    } else if (line.unknownOption.isEmpty()) {
      line.unknownOption = a;
    }
  }
  return line;
}

QString usageText(const QString& program) {
  return QStringLiteral(
             "Usage: %1 [options] [book]\n"
             "Shows the book, or without one the book read last, where it was left.\n"
             "\n"
             "Options:\n"
             "  --log[=FILE]  write a log that explains what the reader does, for example\n"
             "                why a book does not open (default file: %2)\n"
             "  --help        show this text\n"
             "  --version     show the version\n"
             "\n"
             "The environment variable LMVIEW_LOG=FILE (or 1) switches the log on as well.\n")
      .arg(QFileInfo(program).fileName(), defaultLogPath());
}

}  // namespace lm
