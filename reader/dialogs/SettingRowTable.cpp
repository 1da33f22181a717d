/*
 * Fills the settings dialog through one list of calls, each naming a tab box, a caption, the field
 * to edit, its limits or choices where it has them, and what to refresh. RowBuilder packs these
 * into a SettingBinding, has createSettingRow make the row and collects it in the caller's vector.
 * The bindings hold addresses inside pref and its profile, so both must stay in place as long as
 * the rows are used. Call order is row order, in the vector and in a tab's layout.
 */
#include "dialogs/SettingRowTable.h"

#include <QObject>

#include "settings/Pref.h"

namespace lm {

namespace {

// Two parallel lists: the caption at index i stands for the value at i, so they must keep the same
// length and order. The value is stored, not the index: "Two" in kColumns is index 2 and stores 1.
struct Choices {
  QStringList captions;
  QVector<int32_t> values;
};

const Choices kHyphens{{"None", "English", "Russian", "Russian + English"}, {0, 1, 2, 3}};
const Choices kBarShow{{"Never", "Window only", "Fullscreen only", "Always"}, {0, 1, 2, 3}};
const Choices kBarHas{{"File Name", "Title", "Author", "Author + Title", "Chapter"}, {0, 1, 2, 3, 4}};
const Choices kWheel{{"Page Scrolling", "Line Scrolling"}, {0, 1}};
const Choices kSwipes{{"Smooth scrolling", "Line scrolling", "Do not use"}, {0, 1, -1}};
const Choices kColumns{{"Auto", "One", "Two", "Two if width large height"}, {-1, 0, 1, 2}};
const Choices kPageSize{{"Auto", "512", "1024", "1536", "2048", "3072", "4096"},
                        {-1, 512, 1024, 1536, 2048, 3072, 4096}};
// Values 3 and 4 have no caption; a field holding one shows the first caption and keeps its number
// until the user picks another entry.
const Choices kFirstLetter{
    {"Never", "Each paragraph", "First Paragraph", "Classic Each paragraph", "Classic First Paragraph"},
    {0, 1, 2, 5, 6}};

class RowBuilder {
 public:
  explicit RowBuilder(std::vector<TBaseValueEdit*>& rows) : rows_(rows) {}

  void add(QWidget* box, uint32_t kind, const SettingBinding& binding, const char* caption) {
    // createSettingRow returns null for a missing tab box; such a row is left out, so rows_ holds
    // no null pointers.
    if (TBaseValueEdit* row = createSettingRow(box, kind, binding, QString::fromUtf8(caption)))
      rows_.push_back(row);
  }

  void number(QWidget* box, const char* caption, int32_t* value, int minimum, int maximum, int step,
              int chars, uint32_t bits) {
    SettingBinding b;
    b.intValue = value;
    b.minimum = minimum;
    b.maximum = maximum;
    b.step = step;
    b.maxChars = chars;
    add(box, kIntRow | bits, b, caption);
  }

  void check(QWidget* box, const char* caption, uint8_t* flag, uint32_t bits) {
    SettingBinding b;
    b.byteFlag = flag;
    add(box, kBoolRow | bits, b, caption);
  }

  // Overload for plain bool fields: the field's pointer type picks between the two, and so which
  // binding member the row reads and writes.
  void check(QWidget* box, const char* caption, bool* flag, uint32_t bits) {
    SettingBinding b;
    b.flag = flag;
    add(box, kBoolRow | bits, b, caption);
  }

  void font(QWidget* box, const char* caption, LmWChar* name, const QStringList& names) {
    SettingBinding b;
    b.fontName = name;
    // Counts the terminating zero, so the longest name that gets stored has 63 characters. The
    // buffer passed in must have room for all 64.
    b.fontCapacity = 64;
    b.names = names;
    add(box, kFontRow | kRefreshProfile, b, caption);
  }

  void choice(QWidget* box, const char* caption, int32_t* value, const Choices& choices,
              uint32_t bits) {
    SettingBinding b;
    b.intValue = value;
    b.names = choices.captions;
    b.values = choices.values;
    add(box, kChoiceRow | bits, b, caption);
  }

  // Binds the same member of the day and the night set, plus the address of pref.day. The row
  // reads that flag at each load and change, so one row serves both sets without being rebuilt.
  void colour(QWidget* box, const char* caption, Pref& pref, LmColorRef ColourSet::*field,
              uint32_t bits) {
    SettingBinding b;
    b.dayColour = &(pref.current.dayColours.*field);
    b.nightColour = &(pref.current.nightColours.*field);
    b.day = &pref.day;
    add(box, kColourRow | bits, b, caption);
  }

  void skin(QWidget* box, const char* caption, Pref& pref, QString ColourSet::*field,
            const QStringList& skins) {
    SettingBinding b;
    b.daySkin = &(pref.current.dayColours.*field);
    b.nightSkin = &(pref.current.nightColours.*field);
    b.day = &pref.day;
    b.names = skins;
    add(box, kSkinRow | kRefreshProfile, b, caption);
  }

 private:
  std::vector<TBaseValueEdit*>& rows_;
};

}  // namespace

std::vector<TBaseValueEdit*> buildSettingRows(const SettingTabs& tabs, Pref& pref,
                                              const SettingLists& lists) {
  std::vector<TBaseValueEdit*> rows;
  RowBuilder r(rows);
  // The profile must exist by now, since rows below take addresses inside it.
  LmProfile& p = *pref.getProfile();
  const uint32_t kProfile = kRefreshProfile;

  QWidget* box = tabs.fonts;
  r.font(box, "Text font", p.fontname, lists.fontNames);
  // Filled by hand, as RowBuilder has no helper for float rows. Four characters leave room for a
  // value such as 12.5.
  SettingBinding size;
  size.floatValue = &p.fontsize;
  size.floatMinimum = 5;
  size.floatMaximum = 100;
  size.floatStep = 1;
  size.maxChars = 4;
  r.add(box, kFloatRow | kProfile, size, "Text size, px");
  r.number(box, "Width chars, %", &p.fontwidth, 50, 150, 5, 3, kProfile);
  r.check(box, "Bold", &p.fontbold, kProfile);
  r.number(box, "Line spacing, %", &p.interline, -50, 50, 5, 3, kProfile);
  r.font(box, "Monospace font", p.fontnamemono, lists.fontNames);
  r.number(box, "Monospace size, %", &p.fontsizemono, 10, 200, 5, 3, kProfile);
  r.font(box, "Fantasy font", p.fontnamefantasy, lists.fontNames);
  r.number(box, "Fantasy size, %", &p.fontsizetitle, 10, 200, 5, 3, kProfile);
  r.font(box, "First-Letter font", p.fontnamefletter, lists.fontNames);
  r.number(box, "First-Letter size, %", &p.fontsizeflet, 10, 200, 1, 3, kProfile);
  // -99 is the lowest number that fits the box's three characters.
  r.number(box, "First-Letter shift, %", &p.fontshiftflet, -99, 99, 1, 3, kProfile);
  r.number(box, "Paragraph spacing, %", &p.paragraphspacing, 0, 200, 10, 3, kProfile);
  r.number(box, "Notes size, %", &p.fontsizenotes, 30, 100, 5, 3, kProfile);
  r.check(box, "Use cleartype", &p.fontcleartype, kProfile);

  box = tabs.colors;
  r.colour(box, "Text", pref, &ColourSet::colortext, kProfile);
  // Carries two refresh bits, one for the profile and one for the bar colours; Status and Progress
  // below carry only the latter.
  r.colour(box, "Background", pref, &ColourSet::colorbg, kProfile | kRefreshBarColours);
  r.skin(box, "Skin (One Pages)", pref, &ColourSet::bgname, lists.onepageSkins);
  r.skin(box, "Skin (Two pages)", pref, &ColourSet::bgnametwopage, lists.twopageSkins);
  r.colour(box, "Link", pref, &ColourSet::colorlink, kProfile);
  r.colour(box, "First-Letter", pref, &ColourSet::colorfletter, kProfile);
  r.colour(box, "Status", pref, &ColourSet::colorstatus, kRefreshBarColours);
  r.colour(box, "Progress", pref, &ColourSet::colorline, kRefreshBarColours);

  box = tabs.margins;
  r.number(box, "Top, %", &p.mtop, 0, 25, 1, 2, kProfile);
  r.number(box, "Left, %", &p.mleft, 0, 25, 1, 2, kProfile);
  r.number(box, "Right, %", &p.mright, 0, 25, 1, 2, kProfile);
  r.number(box, "Bottom, %", &p.mbottom, 0, 25, 1, 2, kProfile);

  box = tabs.common;
  // Zero bits: the value is still written and the refresh hook still runs, but the kind names
  // nothing to refresh.
  r.number(box, "Animation time, ms", &pref.animationTime, 300, 1200, 100, 4, 0);
  r.check(box, "Always use animation", &pref.animationAlways, 0);
  r.choice(box, "Use hyphens", &pref.hyph, kHyphens, kRefreshEngineOptions);

  box = tabs.status;
  r.choice(box, "Status show", &pref.usestatus, kBarShow, kRefreshBars);
  r.choice(box, "Status has", &pref.infostatus, kBarHas, kRefreshBars);
  r.choice(box, "Header show", &pref.useheader, kBarShow, kRefreshBars);
  r.choice(box, "Header has", &pref.infoheader, kBarHas, kRefreshBars);
  r.check(box, "Reverse Status and Header", &pref.statusreverse, kRefreshBars);
  r.number(box, "Font size", &pref.statussize, 11, 18, 1, 2, kRefreshBars);
  r.check(box, "Mark content on progress", &pref.contentonprogress, kRefreshBars);
  r.check(box, "Filled progress line", &pref.filledprogress, kRefreshBars);

  box = tabs.controls;
  r.choice(box, "Mouse Wheel", &pref.mousewheelitem, kWheel, 0);
  r.choice(box, "Vertical swipes", &pref.verticalswipe, kSwipes, 0);

  box = tabs.page;
  // twocolumn is a field of pref, not of the profile, yet a change asks for a profile refresh.
  r.choice(box, "Number of column", &pref.twocolumn, kColumns, kProfile);
  r.check(box, "Justification", &p.justify, kProfile);
  r.check(box, "Vertical alignment", &p.verticalalign, kProfile);
  r.check(box, "Sections from a new page", &p.sectiononnewpage, kProfile);
  r.check(box, "Show notes", &p.shownotes, kProfile);
  r.choice(box, "Page Size", &pref.pagesize, kPageSize, kRefreshEngineOptions | kRefreshBars);
  r.check(box, "Hanging punctuation", &p.handgingpunctuation, kProfile);
  r.choice(box, "First-Letter Show", &p.firstletter, kFirstLetter, kProfile);
  // The vector only lists the rows; each is a child of its tab's box, which deletes it.
  return rows;
}

}  // namespace lm
