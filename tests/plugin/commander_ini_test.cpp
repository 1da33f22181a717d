// The file manager's settings file as the plug-in reads it.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "CommanderIni.h"

namespace {

TEST(CommanderIni, Values) {
  // Maximized differs in each section, so reading the wrong one shows as 0 or 2. The Lister
  // section also mixes case, stray spaces, a comment and both line endings.
  const std::string text =
      "[Configuration]\nMaximized=0\n"
      "  [ lister ]  \r\n ; a comment\n  maximized =  1 \r\nOther=x\n[Next]\nMaximized=2\n";
  EXPECT_EQ(lumext::iniValue(text, "Lister", "Maximized"), "1");
  EXPECT_EQ(lumext::iniValue(text, "Configuration", "MAXIMIZED"), "0");
  EXPECT_EQ(lumext::iniValue(text, "Lister", "Missing"), "");
  EXPECT_EQ(lumext::iniValue(text, "Missing", "Maximized"), "");
  // A section line without its closing bracket opens no section.
  EXPECT_EQ(lumext::iniValue("[Lister\nMaximized=1\n", "Lister", "Maximized"), "");
  EXPECT_EQ(lumext::iniValue("[Lister]\nMaximized=" + std::string(300, '0') + "1", "Lister",
                             "Maximized"),
            std::string(259, '0'))
      << "cut to the file manager's buffer";
}

TEST(CommanderIni, TheFileNamedByTheEnvironment) {
  QTemporaryDir folder;
  const QString path = folder.path() + QStringLiteral("/wincmd.ini");
  // The file closes when the lambda returns, so its bytes are on disk before the next read.
  const auto write = [&](const QByteArray& bytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
  };
  // Starts from a known state, whatever the environment held; each later call must read the
  // variable and the file afresh.
  qunsetenv("COMMANDER_INI");
  EXPECT_FALSE(lumext::listerMaximized());
  qputenv("COMMANDER_INI", QFile::encodeName(path));
  EXPECT_FALSE(lumext::listerMaximized()) << "no file";
  write("[Lister]\nMaximized=1\n");
  EXPECT_TRUE(lumext::listerMaximized());
  write("[Lister]\nMaximized=0\n");
  EXPECT_FALSE(lumext::listerMaximized());
  // UTF-16 with its byte-order mark, as the file manager may write it.
  QByteArray utf16("\xFF\xFE", 2);
  // An ASCII character in little-endian UTF-16 is its own byte followed by zero.
  for (char c : QByteArray("[Lister]\r\nMaximized=1\r\n")) utf16.append(c).append('\0');
  write(utf16);
  EXPECT_TRUE(lumext::listerMaximized());
  qunsetenv("COMMANDER_INI");
}

}  // namespace
