// The settings file: readIni fills Pref once at start-up, writeIni writes it
// back when the user confirms the settings. Every value goes through a
// write-if-changed rule, so unknown keys and the textual form of unchanged
// values stay as they are.
#include <cmath>

#include "app/TextNumbers.h"
#include "platform/ini/IniFile.h"
#include "settings/Pref.h"

namespace lm {

namespace {

// Moves settings between the fields of Pref and a sectioned text file. SectionReader passes a
// field's current value to IniFile as the default, so a missing key normally leaves the field
// alone, and several reads then check or clamp the result. SectionWriter reads the stored value
// back first and writes on a difference. readIni and writeIni pass the DAY, NIGHT and PROFILE
// sections to readProfileSections and writeProfileSections, which loadProfile and saveProfile also
// run on the numbered files. Key names, escapes and colour order have to stay matched in both
// directions.
const QString kScreen = QStringLiteral("SCREEN");
const QString kOptions = QStringLiteral("OPTIONS");
const QString kKeys = QStringLiteral("KEYS");
const QString kAnimation = QStringLiteral("ANIMATION");
const QString kFind = QStringLiteral("FIND");
const QString kState = QStringLiteral("STATE");
const QString kDay = QStringLiteral("DAY");
const QString kNight = QStringLiteral("NIGHT");
const QString kProfile = QStringLiteral("PROFILE");

// Characters a history entry cannot hold as they are, and their escapes:
// the UTF-8 bytes EE 80 80+k read as code page 1252, as the files have
// always stored them.
const char16_t kEscaped[6] = {u' ', u'=', u'\'', u'"', u']', u'['};
// Entry k stands for kEscaped[k], so both tables must keep the same order. The escapes share their
// first two characters and differ in the third, and none contains a character from kEscaped.
const char16_t* const kEscapes[6] = {u"\u00EE\u20AC\u0081", u"\u00EE\u20AC\u201A",
                                     u"\u00EE\u20AC\u0192", u"\u00EE\u20AC\u201E",
                                     u"\u00EE\u20AC\u2026", u"\u00EE\u20AC\u2020"};

// The replacements can run one after another because no escape contains a character that a later
// step looks for. With k = 1, "a=b" becomes a, the three characters of kEscapes[1], then b.
QString escapeHistory(QString text) {
  for (int k = 0; k < 6; ++k)
    text.replace(QChar(kEscaped[k]), QString::fromUtf16(kEscapes[k]));
  return text;
}

// Inverse of escapeHistory. The order of the steps does not matter, since a restored character is
// not part of another escape.
QString unescapeHistory(QString text) {
  for (int k = 0; k < 6; ++k)
    text.replace(QString::fromUtf16(kEscapes[k]), QString(QChar(kEscaped[k])));
  return text;
}

// The index is written as two upper-case hexadecimal digits padded with zero: 0 gives STR00, 10
// gives STR0A and 15 gives STR0F. Reading and writing both build their keys here, so a change of
// form would lose the stored history.
QString historyKey(int index) {
  return QStringLiteral("STR") + QStringLiteral("%1").arg(index, 2, 16, QChar(u'0')).toUpper();
}

bool inRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

// Reads of one section: the default is the field's current value.
class SectionReader {
 public:
  // Keeps a reference to the file, which must outlive the reader, but its own copy of the section
  // name.
  SectionReader(const IniFile& file, const QString& section) : file_(file), section_(section) {}

  // Takes the stored number unchecked; callers that need a range use integerIn or integerOr, or
  // check afterwards.
  void integer(const char* key, int32_t& field) const {
    field = file_.readInteger(section_, QString::fromLatin1(key), field);
  }
  // Reads into a local first, so a value outside low..high leaves the field as it was: with 0..3,
  // a stored 7 is ignored.
  void integerIn(const char* key, int32_t& field, int32_t low, int32_t high) const {
    const int32_t value = file_.readInteger(section_, QString::fromLatin1(key), field);
    if (inRange(value, low, high)) field = value;
  }
  // Unlike integerIn, replaces a value out of range with other. The check also covers the default,
  // so with a missing key a current value outside the range is replaced too.
  void integerOr(const char* key, int32_t& field, int32_t low, int32_t high, int32_t other) const {
    const int32_t value = file_.readInteger(section_, QString::fromLatin1(key), field);
    field = inRange(value, low, high) ? value : other;
  }
  // A template because the flags are not all of one type: the field may be a bool or a number. A
  // number comes back as 0 or 1, whatever nonzero value it held.
  template <typename Flag>
  void flag(const char* key, Flag& field) const {
    field = file_.readBool(section_, QString::fromLatin1(key), field != 0);
  }
  // The file holds colours with red and blue exchanged relative to LmColorRef. The default is
  // swapped before the read because the result is swapped after it; for a missing key the two
  // swaps cancel and the colour stays the same.
  void colour(const char* key, LmColorRef& field) const {
    const auto stored = static_cast<uint32_t>(
        file_.readInteger(section_, QString::fromLatin1(key), int32_t(swapRedBlue(field))));
    field = swapRedBlue(stored);
  }
  void text(const char* key, QString& field) const {
    field = file_.readString(section_, QString::fromLatin1(key), field);
  }
  // Returns the text instead of storing it, for callers that check or convert it before they touch
  // the field.
  QString textOr(const char* key, const QString& fallback) const {
    return file_.readString(section_, QString::fromLatin1(key), fallback);
  }

 private:
  const IniFile& file_;
  const QString section_;
};

// Writes of one section under the write-if-changed rule.
class SectionWriter {
 public:
  SectionWriter(IniFile& file, const QString& section) : file_(file), section_(section) {}

  void text(const char* key, const QString& value) {
    const QString k = QString::fromLatin1(key);
    // The odd default makes a missing key compare as different, so an empty value is still written
    // when its key does not exist yet.
    if (file_.readString(section_, k, QStringLiteral("meaningless meaning")) != value)
      file_.writeString(section_, k, value);
  }
  void integer(const char* key, int32_t value) {
    const QString k = QString::fromLatin1(key);
    // A default that differs from the value forces the write when the key is missing: for 5 the
    // default is 4, and 4 != 5. INT32_MIN goes up by one instead, because subtracting from it
    // would overflow.
    const int32_t differing = value == INT32_MIN ? value + 1 : value - 1;
    if (file_.readInteger(section_, k, differing) != value) file_.writeInteger(section_, k, value);
  }
  void flag(const char* key, bool value) {
    const QString k = QString::fromLatin1(key);
    // The opposite value as default has the same purpose: a missing key reads as different and
    // gets written.
    if (file_.readBool(section_, k, !value) != value) file_.writeBool(section_, k, value);
  }
  void number(const char* key, float value) {
    const QString k = QString::fromLatin1(key);
    // Narrowed to float before the comparison, because the nearest double to a decimal text seldom
    // equals the float: a stored 0.1 matches 0.1f only as a float, and would otherwise be
    // rewritten each time.
    const auto stored = static_cast<float>(file_.readFloat(section_, k, double(value) - 1));
    if (!(stored == value)) file_.writeFloat(section_, k, value);  // NaN is always written
  }
  // Swaps as SectionReader::colour does, then compares and writes the result as a plain integer.
  void colour(const char* key, LmColorRef value) { integer(key, int32_t(swapRedBlue(value))); }

 private:
  IniFile& file_;
  const QString section_;
};

// DAY and NIGHT use the same keys; the section inside the reader decides which set is meant. A key
// added here needs its partner in writeColourSet.
void readColourSet(const SectionReader& r, ColourSet& set) {
  r.colour("colortext", set.colortext);
  r.colour("colorbg", set.colorbg);
  r.colour("colorlink", set.colorlink);
  r.colour("colorfletter", set.colorfletter);
  r.colour("colorstatus", set.colorstatus);
  r.colour("colorline", set.colorline);
  r.colour("colorbold", set.colorbold);
  r.colour("coloritalic", set.coloritalic);
  r.colour("colorbolditalic", set.colorbolditalic);
  r.colour("colorcode", set.colorcode);
  r.flag("ovrbold", set.ovrbold);
  r.flag("ovritalic", set.ovritalic);
  r.flag("ovrbolditalic", set.ovrbolditalic);
  r.flag("ovrcode", set.ovrcode);
  r.text("bgname", set.bgname);
  r.text("bgnametwopage", set.bgnametwopage);
  r.integer("bgtype", set.bgtype);
}

void writeColourSet(SectionWriter& w, const ColourSet& set) {
  w.colour("colortext", set.colortext);
  w.colour("colorbg", set.colorbg);
  w.colour("colorlink", set.colorlink);
  w.colour("colorfletter", set.colorfletter);
  w.colour("colorstatus", set.colorstatus);
  w.colour("colorline", set.colorline);
  w.colour("colorbold", set.colorbold);
  w.colour("coloritalic", set.coloritalic);
  w.colour("colorbolditalic", set.colorbolditalic);
  w.colour("colorcode", set.colorcode);
  w.flag("ovrbold", set.ovrbold);
  w.flag("ovritalic", set.ovritalic);
  w.flag("ovrbolditalic", set.ovrbolditalic);
  w.flag("ovrcode", set.ovrcode);
  w.text("bgname", set.bgname);
  w.text("bgnametwopage", set.bgnametwopage);
  w.integer("bgtype", set.bgtype);
}

// A stored name of 1 to 63 characters is taken; an empty or longer one
// leaves the name empty; a missing key leaves it as it was.
void readFontName(const SectionReader& r, const char* key, LmWChar (&name)[64]) {
  const QString stored = r.textOr(key, profileFontName(name));
  // The limit of 63 leaves one of the 64 places for the terminating zero. It counts UTF-16 units,
  // so a character outside the basic plane takes two. A name of 64 units is dropped as a whole,
  // not cut short.
  setProfileFontName(name, stored.size() <= 63 ? stored : QString());
}

// Stored 1 becomes state 2, maximized, and other numbers become 0, normal. A missing key counts as
// 1, so a first start is maximized. A window saved while minimized is stored as 2 and therefore
// comes back as normal.
void readWindowState(const SectionReader& r, uint8_t& state) {
  int32_t stored = 1;
  r.integer("state", stored);
  state = stored == 1 ? 2 : 0;
}

}  // namespace

// The fields must hold sensible values before this runs, since they serve as the defaults for
// missing keys.
void Pref::readIni() {
  const IniFile file(iniPath);

  const SectionReader screen(file, kScreen);
  readWindowState(screen, windowState);
  // Reset first, so that a missing key means 0 and not the value the field had before; descript is
  // cleared for the same reason.
  fullscreen = 0;
  screen.integer("fullscreen", fullscreen);
  descript.clear();
  screen.text("descript", descript);
  screen.integer("top", windowTop);
  screen.integer("left", windowLeft);
  // Computed after left and top were read, so without a stored size the right and bottom edges
  // stay put: with right at 800 and a stored left of 100, the default width is 700 and right
  // becomes 800 again.
  int32_t width = windowRight - windowLeft;
  int32_t height = windowBottom - windowTop;
  screen.integer("width", width);
  screen.integer("height", height);
  windowRight = windowLeft + width;
  windowBottom = windowTop + height;

  const SectionReader options(file, kOptions);
  options.integerIn("hyph", hyph, 0, 3);
  options.integerIn("infostatus", infostatus, 0, 4);
  options.integerIn("infoheader", infoheader, 0, 4);
  options.flag("contentonprogress", contentonprogress);
  options.flag("filledprogress", filledprogress);
  options.flag("chinaformatting", chinaformatting);
  options.integer("notesitems", notesitems);
  options.integerIn("statussize", statussize, 6, 31);
  const QString font = options.textOr("interfacefont", interfacefont);
  // An empty stored name is ignored and the current font stays.
  if (!font.isEmpty()) interfacefont = font;
  options.flag("statusreverse", statusreverse);
  options.flag("statusfullline", statusfullline);
  options.integerOr("theme", theme, -1, 5, 0);
  options.integer("useheader", useheader);
  options.integer("usestatus", usestatus);
  int32_t size = pagesize;
  options.integer("pagesize", size);
  // The value -1 lies outside the range but is let through. Other sizes, such as 0 or 5000, leave
  // the current one in place.
  if (size == -1 || inRange(size, 512, 4096)) pagesize = size;
  LmColorRef icon = iconcolor;
  options.colour("iconcolor", icon);
  // A colour with all bits set is refused, and the current one stays. The test needs a local copy,
  // because colour() stores without checking.
  if (icon != 0xFFFFFFFFu) iconcolor = icon;
  options.flag("day", day);

  const SectionReader keys(file, kKeys);
  // Goes through a bool, so the field ends up as exactly 0 or 1, even when the key is missing.
  bool wheelLines = mousewheelitem != 0;
  keys.flag("mousewheelitem", wheelLines);
  mousewheelitem = wheelLines ? 1 : 0;
  keys.integerOr("verticalswipe", verticalswipe, -1, 1, 0);

  const SectionReader animation(file, kAnimation);
  animation.integer("type", animationType);
  // Keeps the two low bits, which forces the type into 0..3: a stored 5 becomes 1 and -1 becomes
  // 3.
  animationType &= 3;
  animation.integer("time", animationTime);
  // Pulls the time to the nearer limit instead of refusing it: 100 becomes 300 and 5000 becomes
  // 1200. The default for a missing key is clamped as well.
  animationTime = std::clamp(animationTime, 300, 1200);
  animation.flag("always", animationAlways);

  for (int i = 0; i < 16; ++i) {
    const QString entry = file.readString(kFind, historyKey(i), QString());
    // The first empty or missing entry ends the list, so the keys must be numbered without gaps.
    if (entry.isEmpty()) break;
    // Appends to whatever the list already holds; a second readIni on the same object would double
    // the entries.
    searchHistory.append(unescapeHistory(entry));
  }

  const SectionReader state(file, kState);
  state.integer("set_1", set_1);
  state.integer("set_2", set_2);

  readProfileSections(file);
}

// Keys missing from a numbered profile keep the values current at that moment, so what loadProfile
// gives can depend on the profile in use before.
void Pref::readProfileSections(const IniFile& file) {
  readColourSet(SectionReader(file, kDay), current.dayColours);
  readColourSet(SectionReader(file, kNight), current.nightColours);

  const SectionReader r(file, kProfile);
  LmProfile& p = current.profile;
  const QString sizeText = r.textOr("fontsize", floatToText(p.fontsize));
  // The fraction is cut off, not rounded: 18.7 becomes 18. This also applies to the current size
  // when the key is missing.
  p.fontsize = std::trunc(textToFloat(sizeText, p.fontsize));
  r.integer("fontsizemono", p.fontsizemono);
  r.integer("fontsizetitle", p.fontsizetitle);
  r.integer("fontsizeflet", p.fontsizeflet);
  r.integer("fontshiftflet", p.fontshiftflet);
  r.integer("fontsizenotes", p.fontsizenotes);
  r.flag("fontbold", p.fontbold);
  r.integerOr("fontweight", p.fontweight, 0, 10, 0);
  r.integerOr("fontwidth", p.fontwidth, 75, 150, 100);
  r.flag("fontcleartype", p.fontcleartype);
  r.integer("interline", p.interline);
  readFontName(r, "fontname", p.fontname);
  readFontName(r, "fontnamemono", p.fontnamemono);
  readFontName(r, "fontnamefantasy", p.fontnamefantasy);
  readFontName(r, "fontnamefletter", p.fontnamefletter);
  // The two column settings belong to Pref and not to LmProfile, yet they are stored in PROFILE
  // and so travel with the numbered profiles.
  r.integer("twocolumn", twocolumn);
  r.integerIn("twocolumncount", twocolumncount, 25, 80);
  r.integer("mtop", p.mtop);
  r.integer("mleft", p.mleft);
  r.integer("mright", p.mright);
  r.integer("mbottom", p.mbottom);
  r.flag("justify", p.justify);
  r.flag("handgingpunctuation", p.handgingpunctuation);
  r.flag("verticalalign", p.verticalalign);
  r.flag("sectiononnewpage", p.sectiononnewpage);
  r.flag("shownotes", p.shownotes);
  r.integer("firstletter", p.firstletter);
  r.integer("paragraphspacing", p.paragraphspacing);

  // Comes last, when both colour sets have been filled.
  applyColourSet();
}

// Opens the existing file first, because the writers compare against what it holds.
void Pref::writeIni() {
  changed = false;
  IniFile file(iniPath);

  SectionWriter screen(file, kScreen);
  screen.text("descript", descript);
  screen.integer("fullscreen", fullscreen);
  screen.integer("top", windowTop);
  screen.integer("left", windowLeft);
  // Stored as a size, not as edges; readIni adds it to left and top again.
  screen.integer("width", windowRight - windowLeft);
  screen.integer("height", windowBottom - windowTop);
  static const int32_t kStoredState[3] = {0, 2, 1};  // normal, minimized, maximized
  // The check keeps the index inside the table; for a larger state the stored value is left as it
  // is.
  if (windowState <= 2) screen.integer("state", kStoredState[windowState]);

  SectionWriter options(file, kOptions);
  options.integer("hyph", hyph);
  options.integer("infostatus", infostatus);
  options.integer("infoheader", infoheader);
  options.flag("contentonprogress", contentonprogress);
  options.flag("filledprogress", filledprogress);
  options.flag("chinaformatting", chinaformatting);
  options.integer("notesitems", notesitems);
  options.integer("statussize", statussize);
  options.text("interfacefont", interfacefont);
  options.flag("statusreverse", statusreverse);
  options.flag("statusfullline", statusfullline);
  options.integer("useheader", useheader);
  options.integer("usestatus", usestatus);
  options.integer("pagesize", pagesize);
  options.flag("day", day);
  options.integer("theme", theme);

  SectionWriter keys(file, kKeys);
  keys.flag("mousewheelitem", mousewheelitem != 0);
  keys.integer("verticalswipe", verticalswipe);

  SectionWriter animation(file, kAnimation);
  animation.integer("type", animationType);
  animation.integer("time", animationTime);
  animation.flag("always", animationAlways);

  // Sixteen is also the limit of the loop in readIni; entries beyond it are not stored.
  const int stored = std::min<int>(16, searchHistory.size());
  for (int i = 0; i < stored; ++i) {
    const QString key = historyKey(i);
    const QString value = escapeHistory(searchHistory[i]);
    // Compares the escaped forms, since that is what the file holds; comparing the plain text
    // would rewrite entries containing a space each time.
    if (file.readString(kFind, key, QStringLiteral("meaningless meaning")) != value)
      file.writeString(kFind, key, value);
  }

  SectionWriter state(file, kState);
  state.integer("set_1", set_1);
  state.integer("set_2", set_2);

  writeProfileSections(file);
  // Follows writeProfileSections, so that the one save covers its sections too.
  file.save();
}

// Does not save; the caller does that after it returns, as writeIni and saveProfile do.
void Pref::writeProfileSections(IniFile& file) {
  SectionWriter dayWriter(file, kDay);
  writeColourSet(dayWriter, current.dayColours);
  SectionWriter nightWriter(file, kNight);
  writeColourSet(nightWriter, current.nightColours);

  SectionWriter w(file, kProfile);
  const LmProfile& p = current.profile;
  w.number("fontsize", p.fontsize);
  w.integer("fontsizemono", p.fontsizemono);
  w.integer("fontsizetitle", p.fontsizetitle);
  w.integer("fontsizeflet", p.fontsizeflet);
  w.integer("fontshiftflet", p.fontshiftflet);
  w.integer("fontsizenotes", p.fontsizenotes);
  w.text("fontname", profileFontName(p.fontname));
  w.text("fontnamemono", profileFontName(p.fontnamemono));
  w.text("fontnamefantasy", profileFontName(p.fontnamefantasy));
  w.text("fontnamefletter", profileFontName(p.fontnamefletter));
  w.flag("fontbold", p.fontbold != 0);
  w.integer("fontweight", p.fontweight);
  w.integer("fontwidth", p.fontwidth);
  w.flag("fontcleartype", p.fontcleartype != 0);
  w.integer("interline", p.interline);
  w.integer("twocolumn", twocolumn);
  w.integer("twocolumncount", twocolumncount);
  w.integer("mtop", p.mtop);
  w.integer("mleft", p.mleft);
  w.integer("mright", p.mright);
  w.integer("mbottom", p.mbottom);
  w.flag("justify", p.justify != 0);
  w.integer("firstletter", p.firstletter);
  w.flag("handgingpunctuation", p.handgingpunctuation != 0);
  w.integer("paragraphspacing", p.paragraphspacing);
  w.flag("verticalalign", p.verticalalign != 0);
  w.flag("sectiononnewpage", p.sectiononnewpage != 0);
  w.flag("shownotes", p.shownotes != 0);
}

}  // namespace lm
