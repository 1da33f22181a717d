/*
 * Checks the parts of Pref that feed the display: the choice between one and two columns, loading
 * skin pictures, stepping font and spacing, and switching, backing up and restoring colours. Pref
 * keeps a day and a night colour set next to one display profile; applyColourSet() and
 * toggleDayNight() copy the active set into that profile. A change to a set therefore shows in the
 * profile after the next copy.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "settings/Pref.h"

namespace {

using lm::Pref;

// Hands out records and counts what is loaded and freed.
class FakeImages : public lm::SkinImageSource {
 public:
  // Each record is handed over to the caller, who gives it back through freeServiceImage. The name
  // broken.png plays a picture that cannot be loaded.
  LmPageBitmap* loadServiceImage(const QString& name, bool fromSkins) override {
    loaded.append(name);
    EXPECT_TRUE(fromSkins);
    if (name == QStringLiteral("broken.png")) return nullptr;
    return new LmPageBitmap{};
  }
  void freeServiceImage(LmPageBitmap** image) override {
    ++freed;
    delete *image;
    *image = nullptr;
  }
  QStringList loaded;
  int freed = 0;
};

// Two columns need more room between the margins than 51 times the scaled font size. At size 17
// that is 867, so with a margin of 383 a width of 1250 gives one column and 1251 gives two. The
// return value tells whether the answer changed, not what it is.
TEST(DisplayProfile, AutomaticTwoColumnBoundary) {
  Pref pref;
  EXPECT_TRUE(pref.decideTwoColumns(1082, 700, 1.0f));
  EXPECT_TRUE(pref.twoColumnsNow);
  EXPECT_TRUE(pref.decideTwoColumns(1081, 700, 1.0f));
  EXPECT_FALSE(pref.twoColumnsNow);
  EXPECT_FALSE(pref.decideTwoColumns(1081, 700, 1.0f)) << "no change, no news";
  pref.current.profile.mleft = 25;  // 15.36f x 25 truncates to 383
  pref.current.profile.mright = 0;
  pref.decideTwoColumns(383 + 867, 700, 1.0f);
  EXPECT_FALSE(pref.twoColumnsNow);
  pref.decideTwoColumns(383 + 868, 700, 1.0f);
  EXPECT_TRUE(pref.twoColumnsNow);
  pref.current.profile.fontsize = 16;  // at scale 1.5 the size is 24
  // 51 times 24 is 1224: a width of 1607 just fills it and stays at one column, 1608 is enough for
  // two.
  pref.decideTwoColumns(383 + 51 * 24, 700, 1.5f);
  EXPECT_FALSE(pref.twoColumnsNow);
  pref.decideTwoColumns(383 + 51 * 24 + 1, 700, 1.5f);
  EXPECT_TRUE(pref.twoColumnsNow);
}

TEST(DisplayProfile, WiderThanHighAndFixedModes) {
  Pref pref;
  pref.twocolumn = 2;
  // A square window is not wider than high, so it keeps one column.
  pref.decideTwoColumns(800, 800, 1.0f);
  EXPECT_FALSE(pref.twoColumnsNow);
  pref.decideTwoColumns(801, 800, 1.0f);
  EXPECT_TRUE(pref.twoColumnsNow);
  for (int mode : {0, 1}) {
    pref.twocolumn = mode;
    // In the fixed modes the call leaves twoColumnsNow alone, even at a width of 100.
    EXPECT_FALSE(pref.decideTwoColumns(100, 800, 1.0f));
    EXPECT_TRUE(pref.twoColumnsNow) << "keeps the last automatic answer";
  }
}

TEST(DisplayProfile, SkinsLoadOnlyWhenTheNameChanges) {
  Pref pref;
  FakeImages images;
  // Day and night share this name, so the toggle below asks for the same picture and must load
  // nothing.
  pref.current.dayColours.bgname = pref.current.nightColours.bgname = QStringLiteral("paper.png");
  pref.current.nightColours.bgnametwopage = QStringLiteral("paper_2page.png");
  pref.loadSkinImages(false, images);
  ASSERT_NE(pref.current.profile.skinImage, nullptr);
  EXPECT_EQ(pref.current.profile.skinImage->position, 1) << "stamped with the load count";
  pref.toggleDayNight();
  pref.loadSkinImages(false, images);
  EXPECT_EQ(images.loaded.size(), 1);
  pref.loadSkinImages(true, images);  // the two-page skin
  EXPECT_EQ(images.loaded.size(), 2);
  // The old picture is freed when another takes its place, so no more than one is held.
  EXPECT_EQ(images.freed, 1);
  EXPECT_EQ(pref.current.profile.skinImage->position, 2);

  // A missing two-page name does not fall back to the one-page skin: the picture is freed and none
  // is shown.
  pref.current.nightColours.bgnametwopage.clear();
  pref.loadSkinImages(true, images);
  EXPECT_EQ(pref.current.profile.skinImage, nullptr);
  EXPECT_EQ(images.freed, 2);

  pref.current.nightColours.bgname = QStringLiteral("broken.png");
  // Called twice on purpose; the failed name is remembered just like a loaded one.
  pref.loadSkinImages(false, images);
  pref.loadSkinImages(false, images);
  EXPECT_EQ(pref.current.profile.skinImage, nullptr);
  EXPECT_EQ(images.loaded.count(QStringLiteral("broken.png")), 1) << "a failed name is not retried";
}

// One step is 1 for the font size, 17 to 18, and 5 for the line spacing, 10 to 15, and the
// decrease undoes it exactly.
TEST(DisplayProfile, StepsAndDayNight) {
  Pref pref;
  pref.applyColourSet();
  pref.increaseFontSize();
  pref.increaseLineSpacing();
  EXPECT_EQ(pref.current.profile.fontsize, 18.0f);
  EXPECT_EQ(pref.current.profile.interline, 15);
  pref.decreaseFontSize();
  pref.decreaseLineSpacing();
  EXPECT_EQ(pref.current.profile.fontsize, 17.0f);
  EXPECT_EQ(pref.current.profile.interline, 10);
  // Written to the night set while day is active, so the values reach the profile through the
  // toggle.
  pref.current.nightColours.ovrcode = true;
  pref.current.nightColours.bgtype = 5;
  pref.toggleDayNight();
  EXPECT_FALSE(pref.day);
  EXPECT_EQ(pref.current.profile.colortext, 0xEFEFEFu);
  EXPECT_EQ(pref.current.profile.ovrcode, 1);
  EXPECT_EQ(pref.current.profile.bgtype, 5);
}

TEST(DisplayProfile, CancelRestoresTextColourButNotStatusColour) {
  Pref pref;
  pref.applyColourSet();
  // Has to come before the edits, since it stores what a cancel brings back.
  pref.backupProfile();
  pref.current.dayColours.colortext = 0x111111;
  pref.current.dayColours.colorstatus = 0x222222;
  pref.current.profile.mleft = 25;
  // Pushes the edited colours into the profile, as a preview would, so the restore has to undo
  // both the set and the copy.
  pref.applyColourSet();
  pref.restoreProfile();
  EXPECT_EQ(pref.current.dayColours.colortext, 0x202020u);
  EXPECT_EQ(pref.current.profile.colortext, 0x202020u);
  EXPECT_EQ(pref.current.dayColours.colorstatus, 0x222222u);
  EXPECT_EQ(pref.current.profile.mleft, 7);
}

}  // namespace
