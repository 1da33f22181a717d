// Keeps the display profile in step with the rest of the settings: the
// active colour set, day and night, skins, the two-column decision and the
// backup the settings dialog restores on Cancel.
#include <cmath>

#include "settings/Pref.h"

namespace lm {

namespace {

void copyColourBlock(const ColourSet& from, LmProfile& to) {
  to.colortext = from.colortext;
  to.colorbg = from.colorbg;
  to.colorlink = from.colorlink;
  to.colorfletter = from.colorfletter;
  to.ovrbold = from.ovrbold;
  to.colorbold = from.colorbold;
  to.ovritalic = from.ovritalic;
  to.coloritalic = from.coloritalic;
  to.ovrbolditalic = from.ovrbolditalic;
  to.colorbolditalic = from.colorbolditalic;
  to.ovrcode = from.ovrcode;
  to.colorcode = from.colorcode;
  to.bgtype = from.bgtype;
}

// Skin names, background type and colour block; not the status and
// progress colours.
void copyForBackup(const ColourSet& from, ColourSet& to) {
  const LmColorRef status = to.colorstatus;
  const LmColorRef line = to.colorline;
  to = from;
  to.colorstatus = status;
  to.colorline = line;
}

void copyReadingProfile(const ReadingProfile& from, ReadingProfile& to) {
  copyForBackup(from.dayColours, to.dayColours);
  copyForBackup(from.nightColours, to.nightColours);
  to.profile = from.profile;
}

}  // namespace

void Pref::applyColourSet() { copyColourBlock(activeColours(), current.profile); }

void Pref::toggleDayNight() {
  day = !day;
  applyColourSet();
}

void Pref::loadSkinImages(bool twoPages, SkinImageSource& images) {
  const ColourSet& colours = activeColours();
  const QString& wanted = twoPages ? colours.bgnametwopage : colours.bgname;
  if (wanted != loadedSkinName) {
    if (loadedSkin) images.freeServiceImage(&loadedSkin);
    loadedSkin = nullptr;
    loadedSkinName = wanted;
    if (!wanted.isEmpty()) {
      loadedSkin = images.loadServiceImage(wanted, true);
      if (loadedSkin) loadedSkin->position = ++skinLoadCount;
    }
  }
  current.profile.skinImage = loadedSkin;
}

bool Pref::decideTwoColumns(int width, int height, float scale) {
  const bool before = twoColumnsNow;
  if (twocolumn == -1) {
    const LmProfile& p = current.profile;
    const auto size = static_cast<int64_t>(p.fontsize * scale);
    // 15.36 as a float (15.3599997), the product formed exactly.
    const double unit = static_cast<double>(15.36f);
    const auto left = static_cast<int64_t>(unit * p.mleft);
    const auto right = static_cast<int64_t>(unit * p.mright);
    const int64_t room = width - left - right;
    twoColumnsNow = twocolumncount * size < room && double(room) > 0.6 * width;
  } else if (twocolumn == 2) {
    twoColumnsNow = width > height;
  } else {
    return false;
  }
  return twoColumnsNow != before;
}

void Pref::backupProfile() { copyReadingProfile(current, backup); }

void Pref::restoreProfile() {
  copyReadingProfile(backup, current);
  applyColourSet();
}

}  // namespace lm
