/*
 * Pins down the values Pref holds on a first start and what setDefaults() resets. initPref()
 * builds the path of the settings file and fills the fields from it, falling back to a default for
 * each missing key; here the folder is empty, so the defaults themselves are seen. The other tests
 * use a Pref without a file and check the colour getters and the fixed-size font name fields.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "settings/Pref.h"

namespace {

using lm::Pref;

// Takes the array by reference so that its size of 64 is part of the type; a bare pointer would
// not compile.
QString name(const LmWChar (&field)[64]) { return lm::profileFontName(field); }

TEST(PrefDefaults, FirstStartWithoutSettingsFile) {
  QTemporaryDir dir;
  Pref pref;
  // The folder is passed with its slash at the end, because the path is made by joining folder,
  // name and .ini.
  pref.initPref(dir.path() + u'/', QStringLiteral("lmview"));
  EXPECT_EQ(pref.iniPath, dir.path() + QStringLiteral("/lmview.ini"));
  EXPECT_EQ(pref.windowState, 2) << "a missing state key reads as maximized";
  EXPECT_EQ(pref.windowLeft, 32);
  EXPECT_EQ(pref.windowTop, 32);
  EXPECT_EQ(pref.windowRight, 800);
  EXPECT_EQ(pref.windowBottom, 480);
  EXPECT_EQ(pref.storedFullscreen, -100);
  EXPECT_EQ(pref.animationTime, 500);
  EXPECT_TRUE(pref.animationAlways);
  EXPECT_EQ(pref.hyph, 3);
  EXPECT_EQ(pref.statussize, 13);
  EXPECT_EQ(pref.interfacefont, QStringLiteral("Tahoma"));
  EXPECT_EQ(pref.pagesize, -1);
  EXPECT_EQ(pref.twocolumn, -1);
  EXPECT_EQ(pref.twocolumncount, 51);
  EXPECT_EQ(pref.infoheader, 2);
  EXPECT_EQ(pref.infostatus, 1);
  // All bits set is the -1 that makes the icons follow the text colour, as the colour test below
  // shows.
  EXPECT_EQ(pref.iconcolor, 0xFFFFFFFFu);
  EXPECT_TRUE(pref.day);
  EXPECT_TRUE(pref.searchHistory.isEmpty());

  // Read after initPref(), which has already copied the active colour set into this profile.
  const LmProfile& p = pref.current.profile;
  EXPECT_EQ(name(p.fontname), QStringLiteral("Tahoma"));
  EXPECT_EQ(name(p.fontnamemono), QStringLiteral("Courier New"));
  EXPECT_EQ(name(p.fontnamefantasy), QStringLiteral("Tahoma"));
  EXPECT_EQ(name(p.fontnamefletter), QStringLiteral("Tahoma"));
  EXPECT_EQ(p.fontsize, 17.0f);
  EXPECT_EQ(p.fontsizetitle, 100);
  EXPECT_EQ(p.fontwidth, 100);
  EXPECT_EQ(p.fontcleartype, 1);
  EXPECT_EQ(p.mleft, 7);
  EXPECT_EQ(p.mtop, 5);
  EXPECT_EQ(p.paragraphspacing, 20);
  // The day colours are active and copied into the display profile.
  EXPECT_EQ(p.colortext, 0x202020u);
  EXPECT_EQ(p.colorbg, 0xEFEFEFu);
  EXPECT_EQ(p.colorlink, 0xF42400u);
  EXPECT_EQ(p.bgtype, 3);
  EXPECT_EQ(pref.current.nightColours.colorline, 0xC7E000u);
  // No skin pictures are shipped: the default names none.
  for (const lm::ColourSet* set : {&pref.current.dayColours, &pref.current.nightColours}) {
    EXPECT_TRUE(set->bgname.isEmpty());
    EXPECT_TRUE(set->bgnametwopage.isEmpty());
  }
}

// setDefaults() is a partial reset. Each field first gets a value unlike its default, so that the
// ones it skips can be told from the ones it puts back: weight, width, smoothing, title size,
// hyphenation and the override flag stay, while the font name and the margin return.
TEST(PrefDefaults, SetDefaultsLeavesConstructionFieldsAndOverrideFlags) {
  Pref pref;
  LmProfile& p = pref.current.profile;
  p.fontbold = 1;
  p.fontwidth = 120;
  p.fontweight = 4;
  p.fontcleartype = 0;
  p.fontsizetitle = 150;
  pref.current.dayColours.ovrbold = true;
  pref.hyph = 1;
  lm::setProfileFontName(p.fontname, QStringLiteral("DejaVu Serif"));
  p.mleft = 20;
  pref.setDefaults();
  EXPECT_EQ(p.fontbold, 1);
  EXPECT_EQ(p.fontwidth, 120);
  EXPECT_EQ(p.fontweight, 4);
  EXPECT_EQ(p.fontcleartype, 0);
  EXPECT_EQ(p.fontsizetitle, 150);
  EXPECT_TRUE(pref.current.dayColours.ovrbold);
  EXPECT_EQ(pref.hyph, 1);
  EXPECT_EQ(name(p.fontname), QStringLiteral("Tahoma"));
  EXPECT_EQ(p.mleft, 7);
}

// The getters answer for the active set. Day and night use different values, so a getter stuck on
// one set would show after the toggle.
TEST(PrefDefaults, ColoursFollowTheDayFlag) {
  Pref pref;
  pref.applyColourSet();
  EXPECT_EQ(pref.getIconColour(), 0x202020u);
  EXPECT_EQ(pref.getProgressColour(), 0xA21F7Bu);
  pref.toggleDayNight();
  EXPECT_EQ(pref.getIconColour(), 0xEFEFEFu) << "-1 follows the text colour";
  EXPECT_EQ(pref.getTextColour(), 0xEFEFEFu);
  EXPECT_EQ(pref.getBackgroundColour(), 0x202020u);
  EXPECT_EQ(pref.getProgressColour(), 0xC7E000u);
  // Sets the flag directly instead of toggling, so nothing is copied into the profile.
  pref.day = true;  // status and progress follow at once, with no copy
  EXPECT_EQ(pref.getProgressColour(), 0xA21F7Bu);
  // Any other value is a colour of its own and no longer depends on day or night.
  pref.iconcolor = 0x123456;
  EXPECT_EQ(pref.getIconColour(), 0x123456u);
}

TEST(PrefDefaults, FontNamesAreCutToTheField) {
  // Left uninitialised, so the zero checked at the end must have been written by
  // setProfileFontName. Of the 70 letters 63 fit, and the last place is kept for the terminator.
  LmWChar field[64];
  lm::setProfileFontName(field, QString(70, u'x'));
  EXPECT_EQ(lm::profileFontName(field).size(), 63);
  EXPECT_EQ(field[63], 0);
}

}  // namespace
