// The reader's settings object: window geometry, options, keys and
// animation, the search history, the day flag and the reading profile in
// force (a day and a night colour set and the display profile the engine
// draws with).
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "lumcore/lumcore.h"

namespace lm {

class IniFile;

// One colour scheme. Colours are 0x00BBGGRR.
struct ColourSet {
  QString bgname;         // one-page skin image file
  QString bgnametwopage;  // two-page skin image file
  int32_t bgtype = 0;
  LmColorRef colorstatus = 0;
  LmColorRef colorline = 0;
  // The colour block, in the order of LmProfile's.
  LmColorRef colortext = 0;
  LmColorRef colorbg = 0;
  LmColorRef colorlink = 0;
  LmColorRef colorfletter = 0;
  bool ovrbold = false;
  LmColorRef colorbold = 0;
  bool ovritalic = false;
  LmColorRef coloritalic = 0;
  bool ovrbolditalic = false;
  LmColorRef colorbolditalic = 0;
  bool ovrcode = false;
  LmColorRef colorcode = 0;
};

// The unit the profile files store.
struct ReadingProfile {
  ReadingProfile();
  ColourSet dayColours;
  ColourSet nightColours;
  LmProfile profile;
};

// Loads and frees skin images for the display profile (the engine binding).
class SkinImageSource {
 public:
  virtual ~SkinImageSource() = default;
  virtual LmPageBitmap* loadServiceImage(const QString& name, bool fromSkins) = 0;
  virtual void freeServiceImage(LmPageBitmap** image) = 0;
};

// A font name of the display profile as text, and back (cut to 63 units).
QString profileFontName(const LmWChar (&name)[64]);
void setProfileFontName(LmWChar (&name)[64], const QString& text);

// COLORREF 0x00BBGGRR <-> the files' 0xRRGGBB; the other bits pass through.
constexpr uint32_t swapRedBlue(uint32_t colour) {
  return (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
}

class Pref {
 public:
  Pref();

  // Start-up: the settings path in that folder, the defaults, the file.
  void initPref(const QString& configFolder, const QString& exeName);
  // Writes the settings file when something changed since it was last
  // written; a failure is logged and told to the user once, never thrown.
  bool saveIfChanged();
  // The shutdown step: the settings are saved first.
  void freePref();
  void setDefaults();
  void markChanged() { changed = true; }

  LmProfile* getProfile() { return &current.profile; }
  const ColourSet& activeColours() const { return day ? current.dayColours : current.nightColours; }
  LmColorRef getTextColour() const { return current.profile.colortext; }
  LmColorRef getBackgroundColour() const { return current.profile.colorbg; }
  LmColorRef getStatusColour() const { return activeColours().colorstatus; }
  LmColorRef getProgressColour() const { return activeColours().colorline; }
  LmColorRef getIconColour() const;

  // The settings file.
  void readIni();
  void writeIni();
  void readProfileSections(const IniFile& file);
  void writeProfileSections(IniFile& file);

  // The numbered profile files: 1..9 are saved; 0 loads the defaults.
  // Other numbers do nothing and answer false.
  bool saveProfile(int number);
  bool loadProfile(int number);
  QString profilePath(int number) const;

  // Display profile and colour sets.
  void applyColourSet();
  void toggleDayNight();
  void increaseFontSize() { current.profile.fontsize += 1.0f; }
  void decreaseFontSize() { current.profile.fontsize -= 1.0f; }
  void increaseLineSpacing() { current.profile.interline += 5; }
  void decreaseLineSpacing() { current.profile.interline -= 5; }
  void loadSkinImages(bool twoPages, SkinImageSource& images);
  bool decideTwoColumns(int width, int height, float scale);
  void backupProfile();
  void restoreProfile();

  void logPref(const QString& text, bool error = false) const;

  QString loadedSkinName;
  LmPageBitmap* loadedSkin = nullptr;
  QString iniPath;
  bool changed = false;
  ReadingProfile backup;
  int32_t skinLoadCount = 0;
  QString descript;
  int32_t fullscreen = 0;
  int32_t storedFullscreen = -100;
  int32_t windowLeft = 32;
  int32_t windowTop = 32;
  int32_t windowRight = 800;
  int32_t windowBottom = 480;
  uint8_t windowState = 0;  // 0 normal, 1 minimized, 2 maximized
  int32_t animationType = 0;
  int32_t animationTime = 500;  // ticks
  bool animationAlways = true;
  int32_t hyph = 3;
  bool chinaformatting = false;
  int32_t notesitems = 2;
  int32_t statussize = 13;
  QString interfacefont = QStringLiteral("Tahoma");
  bool statusreverse = false;
  bool statusfullline = true;
  int32_t useheader = 1;
  int32_t usestatus = 1;
  int32_t pagesize = -1;
  int32_t twocolumn = -1;
  bool twoColumnsNow = false;
  int32_t twocolumncount = 51;
  bool contentonprogress = false;
  bool filledprogress = false;
  int32_t infoheader = 2;
  int32_t infostatus = 1;
  LmColorRef iconcolor = 0xFFFFFFFFu;
  int32_t theme = 0;
  int32_t set_1 = 0;
  int32_t set_2 = 0;
  int32_t mousewheelitem = 0;
  int32_t verticalswipe = 0;
  QStringList searchHistory;
  bool day = true;
  ReadingProfile current;

 private:
  bool saveFailed_ = false;
};

}  // namespace lm
