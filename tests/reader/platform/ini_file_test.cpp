/*
 * Checks how IniFile reads, changes and saves a settings file, on real files in a temporary
 * folder. The constructor parses the whole file, reads and writes then work on the copy in memory,
 * and save() puts it back on disk as UTF-16LE with a byte-order mark. The tests therefore open a
 * new IniFile, or read the raw bytes, to see what was really stored. Further tests cover the
 * shortest text for a float and the encodings that are accepted on reading.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ini/IniFile.h"
#include "support/ReaderTestSupport.h"

namespace {

using namespace Qt::Literals::StringLiterals;
using lm::IniFile;

// Each test gets its own empty folder, removed with the fixture. path() names the file without
// creating it.
class IniFileTest : public ::testing::Test {
 protected:
  QString path() const { return dir.filePath("settings.ini"); }
  QTemporaryDir dir;
};

TEST_F(IniFileTest, MissingFileReadsAsEmptyAndIsNotCreatedWithoutWrites) {
  IniFile ini(path());
  EXPECT_EQ(ini.readString("A", "k", "dflt"), "dflt");
  EXPECT_EQ(ini.readInteger("A", "k", 7), 7);
  ini.save();
  EXPECT_FALSE(QFile::exists(path()));
}

// Spaces around section names, keys and values are dropped, and CR LF, a lone LF and a lone CR all
// end a line. A key ahead of the first section and a line without an equals sign are skipped
// without failing the rest.
TEST_F(IniFileTest, ParsesSectionsKeysAndValuesLeniently) {
  lmtest::writeUtf16File(path(),
                         u"orphan=1\r\n"
                         "; comment\r\n"
                         " [ Options ] \r\n"
                         "  size =  12 \r\n"
                         "broken line\r\n"
                         "hex=0x1F\n"
                         "neg=-3\r"
                         "bad=12a\r\n"
                         "float=16,5\r\n"
                         "name=a=b\r\n"
                         "size=99\r\n"
                         "[empty]\r\n"_s);
  IniFile ini(path());
  EXPECT_EQ(ini.readInteger("OPTIONS", "SIZE", 0), 12);  // case-blind, first of duplicates
  EXPECT_EQ(ini.readInteger("options", "hex", 0), 31);
  EXPECT_EQ(ini.readInteger("options", "neg", 0), -3);
  // A number has to fit as a whole: 12a is not read as 12 but gives the default.
  EXPECT_EQ(ini.readInteger("options", "bad", 5), 5);
  EXPECT_DOUBLE_EQ(ini.readFloat("options", "float", 0), 16.5);
  // The first equals sign splits the line; later ones belong to the value.
  EXPECT_EQ(ini.readString("options", "name", ""), "a=b");
  EXPECT_FALSE(ini.hasKey("options", "orphan"));
  EXPECT_FALSE(ini.hasKey("options", "broken line"));
  // Any number but zero counts as true, even -3.
  EXPECT_TRUE(ini.readBool("options", "neg", false));
}

TEST_F(IniFileTest, ReadsTextWithoutByteOrderMark) {
  lmtest::writeUtf16File(path(), u"[s]\r\nk=\u0416\u00e9\r\n"_s, false);
  EXPECT_EQ(IniFile(path()).readString("s", "k", ""), u"\u0416\u00e9"_s);
}

// Sections and keys are matched without regard to case but keep the spelling of the file, so
// writing a/x changes x under [A]. New keys go to the end of their section and new sections to the
// end of the file, each section followed by one blank line.
TEST_F(IniFileTest, RewriteKeepsUnknownEntriesDropsCommentsAndAppendsNewKeys) {
  lmtest::writeUtf16File(path(), u"; note\r\n[A]\r\nx=1\r\nunknown=keep\r\n\r\n[Own]\r\nz=3\r\n"_s);
  IniFile ini(path());
  ini.writeInteger("a", "x", 2);
  ini.writeString("A", "new", "v");
  ini.writeBool("B", "flag", true);
  ini.writeFloat("B", "size", 17.5f);
  ini.save();
  const QByteArray bytes = lmtest::readBytes(path());
  ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
  EXPECT_EQ(lmtest::readUtf16File(path()),
            u"[A]\r\nx=2\r\nunknown=keep\r\nnew=v\r\n\r\n"
            "[Own]\r\nz=3\r\n\r\n"
            "[B]\r\nflag=1\r\nsize=17.5\r\n\r\n"_s);
}

TEST_F(IniFileTest, UnreadableFileThrowsAndIsLeftAlone) {
  if (geteuid() == 0) {
    // root reads any file; a folder in the file's place fails for everyone
    QDir(dir.path()).mkdir("settings.ini");
  } else {
    // Taking away all permissions stops an ordinary user from reading the file, which would not
    // stop root; hence the other branch.
    lmtest::writeUtf16File(path(), u"[A]\r\nx=1\r\n"_s);
    ::chmod(path().toUtf8().constData(), 0);
  }
  // Throwing from the constructor leaves no object behind, so nothing can later save empty
  // settings over a file that merely could not be read.
  EXPECT_THROW(IniFile ini(path()), std::runtime_error);
}

TEST_F(IniFileTest, FailedSaveThrowsAndKeepsTheOldFile) {
  lmtest::writeUtf16File(path(), u"[A]\r\nx=1\r\n"_s);
  IniFile ini(path());
  ini.writeInteger("A", "x", 2);
  // The temporary file cannot be made in a folder that is gone.
  IniFile elsewhere(dir.filePath("missing/settings.ini"));
  // Without a pending write save() would have nothing to do and could not fail.
  elsewhere.writeInteger("A", "x", 2);
  EXPECT_THROW(elsewhere.save(), std::runtime_error);
  EXPECT_EQ(IniFile(path()).readInteger("A", "x", 0), 1);
}

// The text needs just enough digits to give the same float again: 0.1f is about 0.10000000149 as a
// double, yet 0.1 is enough.
TEST(FloatToText, ShortestFormThatReadsBack) {
  EXPECT_EQ(lm::floatToText(17.0f), "17");
  EXPECT_EQ(lm::floatToText(17.5f), "17.5");
  EXPECT_EQ(lm::floatToText(16.25f), "16.25");
  EXPECT_EQ(lm::floatToText(0.1f), "0.1");
}

}  // namespace

namespace {

// A settings file written by hand: UTF-8, as every editor writes it, with
// or without the byte-order mark; the UTF-16LE forms still read the same.
TEST(IniFileEncodingTest, ReadsUtf8AndUtf16Alike) {
  const QString text = u"[OPTIONS]\nhyph=1\ninterfacefont=Шрифт Sans\n"_s;
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  QByteArray utf16;
  // Splits each UTF-16 unit into low byte and high byte by arithmetic, so the result is
  // little-endian on any machine.
  for (QChar c : text) {
    utf16.append(char(c.unicode() & 0xFF));
    utf16.append(char(c.unicode() >> 8));
  }
  const Case cases[] = {
      {"utf-8", text.toUtf8()},
      {"utf-8 with mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
      {"utf-16le", utf16},
      {"utf-16le with mark", QByteArray("\xFF\xFE", 2) + utf16},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    lmtest::writeBytes(path, c.bytes);
    const IniFile ini(path);
    // The default of 3 differs from the stored 1, so a file that was not understood cannot pass.
    EXPECT_EQ(ini.readInteger("OPTIONS", "hyph", 3), 1) << c.name;
    // The Cyrillic letters take two bytes in either encoding and come out garbled if the wrong one
    // is chosen.
    EXPECT_EQ(ini.readString("OPTIONS", "interfacefont", {}), u"Шрифт Sans"_s) << c.name;
  }
}

}  // namespace
