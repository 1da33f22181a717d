/*
 * Builds the default settings, runs start-up and shutdown, and guards the saving of the file.
 * Start-up sets defaults first and reads the file over them; shutdown saves if something is marked
 * as changed. Exceptions from reading and writing are caught here and logged or reported, so a bad
 * settings file does not stop the program. The colour sets are only sources: the profile used for
 * drawing gets its colours when applyColourSet copies the active set.
 */
#include "settings/Pref.h"

#include <algorithm>
#include <exception>

#include "app/Customdevice.h"
#include "app/Log.h"
#include "app/Mainapp.h"

namespace lm {

namespace {

// No skin picture: none is shipped, and a missing one is a fault to log.
void setColours(ColourSet& set, LmColorRef line, LmColorRef text, LmColorRef background, LmColorRef link,
                LmColorRef firstLetter) {
  set.bgname.clear();
  set.bgnametwopage.clear();
  set.bgtype = 3;
  set.colorstatus = 0x808080;
  set.colorline = line;
  set.colortext = text;
  set.colorbg = background;
  set.colorlink = link;
  set.colorfletter = firstLetter;
  set.colorbold = set.coloritalic = set.colorbolditalic = set.colorcode = text;
}

}  // namespace

QString profileFontName(const LmWChar (&name)[64]) {
  // A name that fills all 64 units has no terminating zero, so the array size bounds the search.
  qsizetype length = 0;
  while (length < 64 && name[length]) ++length;
  return QString(reinterpret_cast<const QChar*>(name), length);
}

void setProfileFontName(LmWChar (&name)[64], const QString& text) {
  // Clearing the whole array removes the tail of a longer earlier name, and with at most 63 units
  // copied the last one stays zero.
  std::fill(std::begin(name), std::end(name), u'\0');
  const qsizetype length = std::min<qsizetype>(text.size(), 63);
  for (qsizetype i = 0; i < length; ++i) name[i] = text[i].unicode();
}

// setDefaults leaves these five fields alone, so calling it later does not bring these values
// back.
ReadingProfile::ReadingProfile() : profile{} {
  profile.fontbold = 0;
  profile.fontsizetitle = 100;
  profile.fontweight = 0;
  profile.fontwidth = 100;
  profile.fontcleartype = 1;
}

Pref::Pref() {
  setDefaults();
  // setDefaults fills the two colour sets but not the profile's own colours, so this must follow
  // it. The backup comes last, so that restoring before any backup was made gives complete
  // defaults.
  applyColourSet();
  backup = current;
}

void Pref::setDefaults() {
  LmProfile& p = current.profile;
  setProfileFontName(p.fontname, QStringLiteral("Tahoma"));
  setProfileFontName(p.fontnamemono, QStringLiteral("Courier New"));
  setProfileFontName(p.fontnamefantasy, QStringLiteral("Tahoma"));
  setProfileFontName(p.fontnamefletter, QStringLiteral("Tahoma"));
  p.fontsize = 17;
  p.fontsizemono = 90;
  p.fontsizenotes = 65;
  p.fontsizeflet = 86;
  p.fontshiftflet = 0;
  p.interline = 10;
  p.firstletter = 0;
  p.twoColumns = 1;
  p.sectiononnewpage = 1;
  p.justify = 1;
  p.shownotes = 1;
  p.verticalalign = 1;
  p.handgingpunctuation = 1;
  p.paragraphspacing = 20;
  p.mleft = 7;
  p.mright = 7;
  p.mtop = 5;
  p.mbottom = 5;
  // Red is the lowest byte: 0xA21F7B is red 7B, green 1F, blue A2.
  setColours(current.dayColours, 0xA21F7B, 0x202020, 0xEFEFEF, 0xF42400, 0x4040FF);
  setColours(current.nightColours, 0xC7E000, 0xEFEFEF, 0x202020, 0xF3CB80, 0x4000C0);
  twocolumn = -1;
  twocolumncount = 51;
}

void Pref::initPref(const QString& configFolder, const QString& exeName) {
  try {
    iniPath = configFolder + exeName + QStringLiteral(".ini");
    windowLeft = 32;
    windowTop = 32;
    windowRight = 800;
    windowBottom = 480;
    animationType = 0;
    animationTime = 500;
    animationAlways = true;
    // Must run before readIni, so that whatever the file does not set keeps its default.
    setDefaults();
    day = true;
    searchHistory.clear();
    readIni();
    logPref(QStringLiteral("init> 1"));
    CustomDevice::applyTheme(theme);
  } catch (const std::exception& error) {
    logPref(QStringLiteral("except init"), true);
    logPref(QString::fromLocal8Bit(error.what()), true);
  } catch (...) {
    logPref(QStringLiteral("except init"), true);
  }
}

bool Pref::saveIfChanged() {
  // Without a path there is no file to write yet, which does not count as a failure.
  if (!changed || iniPath.isEmpty()) return true;
  try {
    writeIni();
    return true;
  } catch (const std::exception& error) {
    // Said once: the next change tries again, but quietly.
    changed = false;
    if (!saveFailed_) reportProblem(QString::fromLocal8Bit(error.what()));
    saveFailed_ = true;
    return false;
  }
}

void Pref::freePref() {
  try {
    saveIfChanged();
    logPref(QStringLiteral("free> 1"));
  } catch (...) {
    logPref(QStringLiteral("except free"), true);
  }
}

LmColorRef Pref::getIconColour() const {
  // All bits set means that no icon colour was chosen. Real colours leave the top byte zero, so
  // white, 0x00FFFFFF, is not mistaken for it.
  return iconcolor == 0xFFFFFFFFu ? current.profile.colortext : iconcolor;
}

void Pref::logPref(const QString& text, bool error) const {
  writeLog(QStringLiteral("pref"), text, error);
}

}  // namespace lm
