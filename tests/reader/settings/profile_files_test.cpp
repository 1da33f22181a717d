/*
 * Checks Pref's numbered profiles by saving them to files in a temporary folder and loading them
 * back. Edits go into current.profile or the day and night colour sets, saveProfile writes them
 * out, and loadProfile is then judged by what it changes and what it leaves alone. The numbers 1
 * to 9 have files, while 0 can be loaded but not saved.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "settings/Pref.h"
#include "support/ReaderTestSupport.h"

namespace {

using lm::Pref;

class ProfileFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { pref.initPref(dir.path() + u'/', QStringLiteral("lmview")); }
  QTemporaryDir dir;
  Pref pref;
};

TEST_F(ProfileFilesTest, NamedAfterTheProgram) {
  EXPECT_EQ(pref.profilePath(3), dir.path() + QStringLiteral("/lmview.3.profile"));
}

TEST_F(ProfileFilesTest, ProfilesOneToNineSaveAndLoad) {
  for (int n = 1; n <= 9; ++n) {
    pref.current.profile.fontsize = float(10 + n);
    pref.current.profile.mleft = n;
    // The colour goes into the day set, so the check on profile.colortext below shows that saving
    // or loading carried it across; n = 4 gives 0x040404.
    pref.current.dayColours.colortext = 0x010101u * n;
    lm::setProfileFontName(pref.current.profile.fontname, QStringLiteral("Face %1").arg(n));
    pref.twocolumncount = 30 + n;
    ASSERT_TRUE(pref.saveProfile(n));
  }
  // After the saves pref still holds the values of profile 9, so from 8 downwards a match must
  // come from the file.
  for (int n = 9; n >= 1; --n) {
    ASSERT_TRUE(pref.loadProfile(n));
    EXPECT_EQ(pref.current.profile.fontsize, float(10 + n));
    EXPECT_EQ(pref.current.profile.mleft, n);
    EXPECT_EQ(pref.current.profile.colortext, 0x010101u * n) << "copied from the day set";
    EXPECT_EQ(lm::profileFontName(pref.current.profile.fontname), QStringLiteral("Face %1").arg(n));
    EXPECT_EQ(pref.twocolumncount, 30 + n);
  }
  const QString text = lmtest::readUtf16File(pref.profilePath(4));
  EXPECT_TRUE(text.startsWith(QStringLiteral("[DAY]\r\ncolortext=")));
  EXPECT_FALSE(text.contains(QStringLiteral("[OPTIONS]")));
}

TEST_F(ProfileFilesTest, OutOfRangeNumbersDoNothing) {
  EXPECT_FALSE(pref.saveProfile(0));
  EXPECT_FALSE(pref.saveProfile(10));
  EXPECT_FALSE(pref.loadProfile(10));
  EXPECT_FALSE(pref.loadProfile(-1));
  EXPECT_FALSE(QFile::exists(pref.profilePath(0)));
  EXPECT_FALSE(QFile::exists(pref.profilePath(10)));
}

TEST_F(ProfileFilesTest, SavingTwiceRewritesOnce) {
  ASSERT_TRUE(pref.saveProfile(2));
  struct stat before {};
  ::stat(pref.profilePath(2).toUtf8().constData(), &before);
  ASSERT_TRUE(pref.saveProfile(2));
  struct stat after {};
  ::stat(pref.profilePath(2).toUtf8().constData(), &after);
  // An equal inode number shows that the second save did not put a new file in the place of the
  // first.
  EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(ProfileFilesTest, FractionalSizeLoadsWhole) {
  pref.current.profile.fontsize = 17.5f;
  ASSERT_TRUE(pref.saveProfile(1));
  EXPECT_TRUE(lmtest::readUtf16File(pref.profilePath(1)).contains(QStringLiteral("fontsize=17.5")));
  ASSERT_TRUE(pref.loadProfile(1));
  EXPECT_EQ(pref.current.profile.fontsize, 17.0f);
  pref.current.profile.fontsize = 18.75f;
  ASSERT_TRUE(pref.loadProfile(5));  // missing file: only the size becomes whole
  EXPECT_EQ(pref.current.profile.fontsize, 18.0f);
}

// The profile is saved with day off and loaded with day on. The expected 0x202020 shows that the
// colours follow the flag in force at loading, not the one at saving.
TEST_F(ProfileFilesTest, LoadingLeavesDayOptionsAndWindow) {
  pref.day = false;
  pref.applyColourSet();
  ASSERT_TRUE(pref.saveProfile(6));
  pref.day = true;
  pref.hyph = 0;
  pref.windowLeft = 99;
  pref.searchHistory = {QStringLiteral("x")};
  ASSERT_TRUE(pref.loadProfile(6));
  EXPECT_TRUE(pref.day);
  EXPECT_EQ(pref.current.profile.colortext, 0x202020u);
  EXPECT_EQ(pref.hyph, 0);
  EXPECT_EQ(pref.windowLeft, 99);
  EXPECT_EQ(pref.searchHistory.size(), 1);
}

TEST_F(ProfileFilesTest, ProfileZeroRestoresDefaultsOnly) {
  // A reference into pref, so the checks after loadProfile see the new values.
  LmProfile& p = pref.current.profile;
  lm::setProfileFontName(p.fontname, QStringLiteral("Other"));
  p.mleft = p.mright = p.mtop = p.mbottom = 20;
  pref.current.dayColours.colorbg = 0x123456;
  pref.current.nightColours.colortext = 0x654321;
  p.fontbold = 1;
  p.fontwidth = 130;
  p.fontweight = 3;
  p.fontcleartype = 0;
  p.fontsizetitle = 140;
  pref.current.dayColours.ovritalic = true;
  ASSERT_TRUE(pref.loadProfile(0));
  EXPECT_EQ(lm::profileFontName(p.fontname), QStringLiteral("Tahoma"));
  EXPECT_EQ(p.mleft, 7);
  EXPECT_EQ(p.mright, 7);
  EXPECT_EQ(p.mtop, 5);
  EXPECT_EQ(p.mbottom, 5);
  EXPECT_EQ(p.colorbg, 0xEFEFEFu);
  EXPECT_EQ(pref.current.nightColours.colortext, 0xEFEFEFu);
  // From here on the changed values must survive: profile 0 resets the font name, margins and
  // colours checked above, but not the font's weight, width or overrides.
  EXPECT_EQ(p.fontbold, 1);
  EXPECT_EQ(p.fontwidth, 130);
  EXPECT_EQ(p.fontweight, 3);
  EXPECT_EQ(p.fontcleartype, 0);
  EXPECT_EQ(p.fontsizetitle, 140);
  EXPECT_TRUE(pref.current.dayColours.ovritalic);
}

}  // namespace
