/*
 * Checks how Pref reads lmview.ini and writes it back. A test fills a Pref and calls writeIni, or
 * writes the UTF-16 file by hand; readBack then builds a new Pref from the same temporary folder,
 * so its values come from the file or from the defaults. The tests pin the round trip, the
 * substitutes for odd values, and which parts of an existing file a write keeps.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "platform/ini/IniFile.h"
#include "settings/Pref.h"
#include "support/ReaderTestSupport.h"

namespace {

using lm::Pref;

class SettingsFileTest : public ::testing::Test {
 protected:
  // The trailing slash is needed because iniPath appends the file name directly.
  void SetUp() override { folder = dir.path() + u'/'; }
  QString iniPath() const { return folder + QStringLiteral("lmview.ini"); }
  void writeIni(const QString& text) { lmtest::writeUtf16File(iniPath(), text); }
  // Gives a Pref separate from the one that wrote the file, so a value that was never stored
  // cannot pass by still being in memory. Without a file it holds the defaults.
  Pref readBack() {
    Pref pref;
    pref.initPref(folder, QStringLiteral("lmview"));
    return pref;
  }

  QTemporaryDir dir;
  QString folder;
};

// Fills a colour set from a seed so that its ten colours differ from one another and a mix-up
// between two keys shows. The seed grows by 0x010203 before a colour is stored: 0x102030 gives
// 0x112233 for colorstatus, then 0x122436 for colorline.
void changeColours(lm::ColourSet& set, uint32_t seed) {
  set.bgname = QStringLiteral("paper %1.png").arg(seed);
  set.bgnametwopage = QString();  // no skin
  // The remainder keeps the type between 0 and 6; 0x102030 gives 5.
  set.bgtype = int32_t(seed % 7);
  LmColorRef* colours[] = {&set.colorstatus, &set.colorline, &set.colortext, &set.colorbg,
                           &set.colorlink, &set.colorfletter, &set.colorbold, &set.coloritalic,
                           &set.colorbolditalic, &set.colorcode};
  for (LmColorRef* c : colours) *c = (seed += 0x010203) & 0xFFFFFF;
  // Two flags on and two off, so a reader that gave the four one fixed value would fail.
  set.ovrbold = set.ovrcode = true;
  set.ovritalic = set.ovrbolditalic = false;
}

// Uses EXPECT, not ASSERT, so one run reports all the fields that differ.
void expectSameColours(const lm::ColourSet& a, const lm::ColourSet& b) {
  EXPECT_EQ(a.bgname, b.bgname);
  // Qt treats a null and an empty QString as equal, so the cleared name matches whichever of the
  // two the reader returns.
  EXPECT_EQ(a.bgnametwopage, b.bgnametwopage);
  EXPECT_EQ(a.bgtype, b.bgtype);
  EXPECT_EQ(a.colorstatus, b.colorstatus);
  EXPECT_EQ(a.colorline, b.colorline);
  EXPECT_EQ(a.colortext, b.colortext);
  EXPECT_EQ(a.colorbg, b.colorbg);
  EXPECT_EQ(a.colorlink, b.colorlink);
  EXPECT_EQ(a.colorfletter, b.colorfletter);
  EXPECT_EQ(a.colorbold, b.colorbold);
  EXPECT_EQ(a.coloritalic, b.coloritalic);
  EXPECT_EQ(a.colorbolditalic, b.colorbolditalic);
  EXPECT_EQ(a.colorcode, b.colorcode);
  EXPECT_EQ(a.ovrbold, b.ovrbold);
  EXPECT_EQ(a.ovritalic, b.ovritalic);
  EXPECT_EQ(a.ovrbolditalic, b.ovrbolditalic);
  EXPECT_EQ(a.ovrcode, b.ovrcode);
}

// Sets the fields, writes them, and compares them with a second Pref. The values must lie in the
// ranges the reader accepts, since others come back replaced: statussize=20 survives here, while
// 40 becomes 13 in the next test. A new setting needs a line in both halves, or its loss goes
// unnoticed.
TEST_F(SettingsFileTest, EveryKeyRoundTrips) {
  Pref pref;
  pref.initPref(folder, QStringLiteral("lmview"));
  pref.descript = QStringLiteral("1920x1080 [0]");
  pref.fullscreen = 3;
  pref.windowLeft = -10;
  pref.windowTop = 40;
  pref.windowRight = 1200;
  pref.windowBottom = 900;
  pref.windowState = 0;
  pref.hyph = 1;
  pref.infostatus = 4;
  pref.infoheader = 0;
  pref.contentonprogress = true;
  pref.filledprogress = true;
  pref.chinaformatting = true;
  pref.notesitems = 9;
  pref.statussize = 20;
  pref.interfacefont = QStringLiteral("DejaVu Sans");
  pref.statusreverse = true;
  pref.statusfullline = false;
  pref.theme = 5;
  pref.useheader = 3;
  pref.usestatus = 0;
  pref.pagesize = 2048;
  pref.day = false;
  pref.mousewheelitem = 1;
  pref.verticalswipe = -1;
  pref.animationType = 2;
  pref.animationTime = 1000;
  pref.animationAlways = false;
  // The texts hold what could upset an ini line: a space, then an equals sign, brackets and
  // quotes, then letters outside Latin-1.
  pref.searchHistory = {QStringLiteral("two words"), QStringLiteral("a=b ['x'] \"q\""),
                        QStringLiteral("\u0436\u0443\u043a")};
  pref.set_1 = 11;
  pref.set_2 = -12;
  changeColours(pref.current.dayColours, 0x102030);
  changeColours(pref.current.nightColours, 0x405060);
  // A reference into pref, so what is set through p is written by pref.writeIni and can still be
  // compared afterwards.
  LmProfile& p = pref.current.profile;
  p.fontsize = 21;
  p.fontsizemono = 80;
  p.fontsizetitle = 130;
  p.fontsizeflet = 150;
  p.fontshiftflet = -5;
  p.fontsizenotes = 70;
  lm::setProfileFontName(p.fontname, QStringLiteral("DejaVu Serif"));
  lm::setProfileFontName(p.fontnamemono, QStringLiteral("DejaVu Sans Mono"));
  lm::setProfileFontName(p.fontnamefantasy, QStringLiteral("DejaVu Sans"));
  lm::setProfileFontName(p.fontnamefletter, QStringLiteral("DejaVu Serif Condensed"));
  p.fontbold = 1;
  p.fontweight = 7;
  p.fontwidth = 90;
  p.fontcleartype = 0;
  p.interline = -20;
  pref.twocolumn = 2;
  pref.twocolumncount = 30;
  p.mtop = 1;
  p.mleft = 2;
  p.mright = 3;
  p.mbottom = 4;
  p.justify = 0;
  p.firstletter = 5;
  p.handgingpunctuation = 0;
  p.paragraphspacing = 40;
  p.verticalalign = 0;
  p.sectiononnewpage = 0;
  p.shownotes = 0;
  // Set by hand so that the check after writeIni shows the flag being cleared.
  pref.changed = true;
  pref.writeIni();
  EXPECT_FALSE(pref.changed);

  const Pref back = readBack();
  EXPECT_EQ(back.descript, pref.descript);
  EXPECT_EQ(back.fullscreen, pref.fullscreen);
  EXPECT_EQ(back.windowLeft, pref.windowLeft);
  EXPECT_EQ(back.windowTop, pref.windowTop);
  EXPECT_EQ(back.windowRight, pref.windowRight);
  EXPECT_EQ(back.windowBottom, pref.windowBottom);
  EXPECT_EQ(back.windowState, pref.windowState);
  EXPECT_EQ(back.hyph, pref.hyph);
  EXPECT_EQ(back.infostatus, pref.infostatus);
  EXPECT_EQ(back.infoheader, pref.infoheader);
  EXPECT_EQ(back.contentonprogress, pref.contentonprogress);
  EXPECT_EQ(back.filledprogress, pref.filledprogress);
  EXPECT_EQ(back.chinaformatting, pref.chinaformatting);
  EXPECT_EQ(back.notesitems, pref.notesitems);
  EXPECT_EQ(back.statussize, pref.statussize);
  EXPECT_EQ(back.interfacefont, pref.interfacefont);
  EXPECT_EQ(back.statusreverse, pref.statusreverse);
  EXPECT_EQ(back.statusfullline, pref.statusfullline);
  EXPECT_EQ(back.theme, pref.theme);
  EXPECT_EQ(back.useheader, pref.useheader);
  EXPECT_EQ(back.usestatus, pref.usestatus);
  EXPECT_EQ(back.pagesize, pref.pagesize);
  EXPECT_EQ(back.day, pref.day);
  EXPECT_EQ(back.mousewheelitem, pref.mousewheelitem);
  EXPECT_EQ(back.verticalswipe, pref.verticalswipe);
  EXPECT_EQ(back.animationType, pref.animationType);
  EXPECT_EQ(back.animationTime, pref.animationTime);
  EXPECT_EQ(back.animationAlways, pref.animationAlways);
  EXPECT_EQ(back.searchHistory, pref.searchHistory);
  EXPECT_EQ(back.set_1, pref.set_1);
  EXPECT_EQ(back.set_2, pref.set_2);
  expectSameColours(back.current.dayColours, pref.current.dayColours);
  expectSameColours(back.current.nightColours, pref.current.nightColours);
  const LmProfile& q = back.current.profile;
  EXPECT_EQ(q.fontsize, p.fontsize);
  EXPECT_EQ(q.fontsizemono, p.fontsizemono);
  EXPECT_EQ(q.fontsizetitle, p.fontsizetitle);
  EXPECT_EQ(q.fontsizeflet, p.fontsizeflet);
  EXPECT_EQ(q.fontshiftflet, p.fontshiftflet);
  EXPECT_EQ(q.fontsizenotes, p.fontsizenotes);
  EXPECT_EQ(lm::profileFontName(q.fontname), lm::profileFontName(p.fontname));
  EXPECT_EQ(lm::profileFontName(q.fontnamemono), lm::profileFontName(p.fontnamemono));
  EXPECT_EQ(lm::profileFontName(q.fontnamefantasy), lm::profileFontName(p.fontnamefantasy));
  EXPECT_EQ(lm::profileFontName(q.fontnamefletter), lm::profileFontName(p.fontnamefletter));
  EXPECT_EQ(q.fontbold, p.fontbold);
  EXPECT_EQ(q.fontweight, p.fontweight);
  EXPECT_EQ(q.fontwidth, p.fontwidth);
  EXPECT_EQ(q.fontcleartype, p.fontcleartype);
  EXPECT_EQ(q.interline, p.interline);
  EXPECT_EQ(back.twocolumn, pref.twocolumn);
  EXPECT_EQ(back.twocolumncount, pref.twocolumncount);
  EXPECT_EQ(q.mtop, p.mtop);
  EXPECT_EQ(q.mleft, p.mleft);
  EXPECT_EQ(q.mright, p.mright);
  EXPECT_EQ(q.mbottom, p.mbottom);
  EXPECT_EQ(q.justify, p.justify);
  EXPECT_EQ(q.firstletter, p.firstletter);
  EXPECT_EQ(q.handgingpunctuation, p.handgingpunctuation);
  EXPECT_EQ(q.paragraphspacing, p.paragraphspacing);
  EXPECT_EQ(q.verticalalign, p.verticalalign);
  EXPECT_EQ(q.sectiononnewpage, p.sectiononnewpage);
  EXPECT_EQ(q.shownotes, p.shownotes);
  // Night was active: its colour block is the display profile's.
  EXPECT_EQ(q.colortext, pref.current.nightColours.colortext);
  EXPECT_EQ(q.bgtype, pref.current.nightColours.bgtype);

  // Search texts are stored with their escapes, never as they are.
  const QString text = lmtest::readUtf16File(iniPath());
  // The space is stored as the three characters U+00EE, U+20AC and U+0081. The numbering follows
  // the list from 00, and the third text, which has no space, keeps its letters.
  EXPECT_TRUE(text.contains(QStringLiteral("STR00=two\u00EE\u20AC\u0081words")));
  EXPECT_TRUE(text.contains(QStringLiteral("STR02=\u0436\u0443\u043a")));
}

// One file mixes out-of-range, malformed, empty and missing values, and the checks pin what takes
// their place. A replacement need not be the nearest accepted value: statussize=40 gives the
// default 13, although 20 is accepted.
TEST_F(SettingsFileTest, HandWrittenUnusualValues) {
  // The broken line stands in the middle of [OPTIONS]; the keys before it must still be read. The
  // %1 near the end becomes a font name of 70 characters.
  writeIni(QStringLiteral(
      "[SCREEN]\r\nstate=2\r\nleft=100\r\nwidth=500\r\n"
      "[OPTIONS]\r\nhyph=7\r\ntheme=9\r\nstatussize=40\r\npagesize=100\r\ninfoheader=-1\r\n"
      "interfacefont=\r\niconcolor=255\r\nnotesitems=0x10\r\nthis line is broken\r\n"
      "[KEYS]\r\nverticalswipe=5\r\nmousewheelitem=7\r\n"
      "[ANIMATION]\r\ntime=100\r\ntype=6\r\n"
      "[FIND]\r\nSTR00=one\r\nSTR01=two\r\nSTR03=four\r\n"
      "[DAY]\r\ncolortext=255\r\ncolorbg=junk\r\n"
      "[PROFILE]\r\nfontsize=16,5\r\nfontwidth=60\r\nfontweight=-1\r\ntwocolumncount=90\r\n"
      "fontname=%1\r\nfontnamemono=\r\nmleft=abc\r\n")
               .arg(QString(70, u'F')));
  const Pref pref = readBack();
  EXPECT_EQ(pref.windowState, 0) << "2 is a minimized window, read back as normal";
  EXPECT_EQ(pref.windowLeft, 100);
  // The left edge 100 plus the width 500 gives 600.
  EXPECT_EQ(pref.windowRight, 600) << "right follows the new left";
  // The file names no top or height, so this is the default bottom edge.
  EXPECT_EQ(pref.windowBottom, 480);
  EXPECT_EQ(pref.hyph, 3);
  EXPECT_EQ(pref.theme, 0);
  EXPECT_EQ(pref.statussize, 13);
  EXPECT_EQ(pref.pagesize, -1);
  EXPECT_EQ(pref.infoheader, 2);
  // An empty interface font falls back to Tahoma, unlike the empty fontnamemono below, which stays
  // empty.
  EXPECT_EQ(pref.interfacefont, QStringLiteral("Tahoma"));
  // 255 is 0x0000FF, pure blue in the file's red-green-blue order. In memory blue is the high
  // byte, which gives 0xFF0000.
  EXPECT_EQ(pref.iconcolor, 0xFF0000u);
  // The 0x prefix is understood, so 0x10 is 16 and not 0 or 10.
  EXPECT_EQ(pref.notesitems, 16);
  EXPECT_EQ(pref.verticalswipe, 0);
  EXPECT_EQ(pref.mousewheelitem, 1);
  EXPECT_EQ(pref.animationTime, 300);
  EXPECT_EQ(pref.animationType, 2);
  // STR02 is missing, so reading stops there and STR03 is not picked up.
  EXPECT_EQ(pref.searchHistory, QStringList({QStringLiteral("one"), QStringLiteral("two")}));
  EXPECT_EQ(pref.current.dayColours.colortext, 0xFF0000u) << "the file holds 0xRRGGBB";
  // Text that is not a number leaves the default, as a missing key does.
  EXPECT_EQ(pref.current.dayColours.colorbg, 0xEFEFEFu);
  EXPECT_EQ(pref.current.dayColours.colorline, 0xA21F7Bu) << "a missing key leaves it";
  const LmProfile& p = pref.current.profile;
  // The comma counts as a decimal separator, and the fraction is then cut off: 16,5 becomes 16.
  EXPECT_EQ(p.fontsize, 16.0f);
  EXPECT_EQ(p.fontwidth, 100);
  EXPECT_EQ(p.fontweight, 0);
  EXPECT_EQ(pref.twocolumncount, 51);
  // The 70 characters are too many for the name, and the result is empty rather than a shortened
  // name.
  EXPECT_EQ(lm::profileFontName(p.fontname), QString());
  EXPECT_EQ(lm::profileFontName(p.fontnamemono), QString());
  // The key is absent here, so the default stays; the empty fontnamemono just above shows that a
  // key without a value is a different case.
  EXPECT_EQ(lm::profileFontName(p.fontnamefantasy), QStringLiteral("Tahoma"));
  EXPECT_EQ(p.mleft, 7);
}

TEST_F(SettingsFileTest, FontSizeTakesEitherSeparatorAndKeepsLettersOut) {
  // Both separators give 16.5, which loads as 16, while letters leave the default 17. The file is
  // truncated and written anew in each pass, so nothing carries over.
  for (const char* text : {"16.5", "16,5", "abc"}) {
    writeIni(QStringLiteral("[PROFILE]\r\nfontsize=%1\r\n").arg(QLatin1String(text)));
    EXPECT_EQ(readBack().current.profile.fontsize, text[0] == 'a' ? 17.0f : 16.0f) << text;
  }
}

// A setting whose value has not changed keeps its text, so the leading zero of 017 stays. Unknown
// keys and sections are kept as well, while comments are dropped.
TEST_F(SettingsFileTest, UnchangedSettingsAreNotRewrittenAndKeepTheirText) {
  writeIni(QStringLiteral("; mine\r\n[OPTIONS]\r\nstatussize=017\r\nmine=1\r\n[Extra]\r\nk=v\r\n"));
  Pref pref = readBack();
  pref.writeIni();
  const QString first = lmtest::readUtf16File(iniPath());
  EXPECT_FALSE(first.contains(QStringLiteral("; mine")));
  EXPECT_TRUE(first.contains(QStringLiteral("statussize=017")));
  EXPECT_TRUE(first.contains(QStringLiteral("mine=1")));
  EXPECT_TRUE(first.contains(QStringLiteral("[Extra]\r\nk=v\r\n")));
  // The file had no iconcolor, and writing does not add it.
  EXPECT_FALSE(first.contains(QStringLiteral("iconcolor")));

  // The first write has already changed the file by dropping the comment, so it is the second
  // write that must leave it alone. An equal inode number shows that no new file took its place.
  struct stat before {};
  ::stat(iniPath().toUtf8().constData(), &before);
  pref.writeIni();  // nothing changed: the file is not replaced
  struct stat after {};
  ::stat(iniPath().toUtf8().constData(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(lmtest::readUtf16File(iniPath()), first);
}

// A value equal to this text counts as no value, so the key is left out of the file.
TEST_F(SettingsFileTest, MeaninglessMeaningIsTheMissingMarker) {
  Pref pref = readBack();
  pref.interfacefont = QStringLiteral("meaningless meaning");
  pref.writeIni();
  EXPECT_FALSE(lmtest::readUtf16File(iniPath()).contains(QStringLiteral("interfacefont")));
}

TEST_F(SettingsFileTest, UnreadableFileKeepsDefaultsAndIsNotOverwritten) {
  // A directory of that name cannot be opened as a file even by root, whom permission bits would
  // not stop.
  QDir(folder).mkdir(QStringLiteral("lmview.ini"));  // unreadable for anyone
  const Pref pref = readBack();
  EXPECT_EQ(pref.statussize, 13);
  EXPECT_EQ(pref.current.profile.colortext, 0x202020u);
  // The directory must still be there, which shows that loading did not put a fresh file in its
  // place.
  EXPECT_TRUE(QFileInfo(iniPath()).isDir());
}

TEST_F(SettingsFileTest, FileWithoutByteOrderMarkAndLowerCaseNames) {
  // The false leaves out the byte-order mark. Section and key are in the opposite case to the
  // other tests, so the names must match regardless of case.
  lmtest::writeUtf16File(iniPath(), QStringLiteral("[options]\r\nHYPH=1\r\n"), false);
  EXPECT_EQ(readBack().hyph, 1);
}

}  // namespace
