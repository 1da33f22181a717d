// The settings panel in the running reader: built once, every edit shown on
// the page at once, Cancel putting the reading profile back, OK writing the
// settings file, and its look at two display scales.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <optional>

#include "app/Customdevice.h"
#include "app/Mainapp.h"
#include "app/Pagesurface.h"
#include "dialogs/FormSettings.h"
#include "dialogs/TabRows.h"
#include "dialogs/VisualUtilities.h"
#include "settings/Pref.h"
#include "support/ReaderTestSupport.h"
#include "support/WindowRun.h"

namespace lm {
namespace {

// Each test starts a reader window and finds the settings panel in it. Rows are looked up by
// caption and edited through their own controls, and the effect is read from pref, the page
// picture or the settings file.
class FormSettingsTest : public ::testing::Test {
 protected:
  FormSettingsTest() : pref(*getGlobals().settings) {
    pref.animationAlways = false;
    form = run.form().findChild<TFormSettings*>();
  }

  void show() {
    run.form().showSettings();
    lmtest::WindowRun::settle();
  }

  template <class Row>
  Row* row(const char* caption) {
    // The first row with exactly this caption wins. The cast gives null when the row is of another
    // kind, so Row has to fit the caption.
    for (TBaseValueEdit* r : form->rows())
      if (r->caption() == QLatin1String(caption)) return dynamic_cast<Row*>(r);
    ADD_FAILURE() << "no row " << caption;
    return nullptr;
  }

  // Settles first, so that pending redraws are in the picture.
  QImage page() {
    lmtest::WindowRun::settle();
    return run.form().pageSurface().grab().toImage();
  }

  // Waits until the page shows something other than `before`.
  bool pageChangesFrom(const QImage& before) {
    // The redraw may come after the edit returns, so the page is grabbed again until it differs or
    // five seconds are over.
    return lmtest::WindowRun::waitFor([&] { return page() != before; }, 5000);
  }

  QString settingsText() { return lmtest::readUtf16File(pref.iniPath); }

  // Members are built in this order: the window run comes first, then pref is bound to the global
  // settings, and the constructor body looks up the panel.
  lmtest::WindowRun run;
  Pref& pref;
  TFormSettings* form = nullptr;
};

QStringList settingsLog(const QStringList& lines) {
  QStringList ours;
  for (const QString& line : lines)
    if (line.startsWith(QLatin1String("settings: "))) ours.append(line.mid(10));
  return ours;
}

TEST_F(FormSettingsTest, ShownAtTheRightEdgeWithRowsBuiltOnce) {
  ASSERT_NE(form, nullptr) << "the reader creates the settings panel at start-up";
  EXPECT_FALSE(form->isVisible());
  show();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(run.form().activeDialog(), form);
  EXPECT_EQ(form->geometry().right(), run.form().rect().right());
  ASSERT_EQ(form->rows().size(), 48u);
  QTabWidget& tabs = *form->PageControlOptions;
  ASSERT_EQ(tabs.count(), 7);
  // Tab captions treat a single & as a shortcut mark, so the doubled one shows as "Status &
  // Header".
  EXPECT_EQ(tabs.tabText(6), QStringLiteral("Status && Header"));
  // Buttons and pages are tied both ways: a click selects the page, and selecting a page checks
  // its button.
  form->tabRows->button(4)->click();
  EXPECT_EQ(tabs.currentIndex(), 4) << "a tab button shows its page";
  tabs.setCurrentIndex(0);
  EXPECT_TRUE(form->tabRows->button(0)->isChecked());
  EXPECT_EQ(form->StaticTextCount->text(), CustomDevice::versionText());
  TBaseValueEdit* first = form->rows().front();
  run.form().closeActiveDialog();
  EXPECT_FALSE(form->isVisible());
  show();
  // The same pointer after reopening means that the rows were kept, not rebuilt.
  EXPECT_EQ(form->rows().front(), first);
  // "add values" appears in the first opening only; the second repeats the other steps to load the
  // current values.
  EXPECT_EQ(settingsLog(run.logLines()),
            QStringList({"init start", "init 1", "init 2", "add values", "assign", "push profile",
                         "show", "init start", "init 1", "init 2", "assign", "push profile",
                         "show"}));
}

TEST_F(FormSettingsTest, OpeningShowsValuesChangedElsewhere) {
  show();
  // Closed first, so the changes below happen behind a panel whose rows are already filled.
  form->SpeedButtonCancelClick();
  pref.getProfile()->mtop = 7;
  pref.pagesize = 700;  // no caption stands for it
  show();
  EXPECT_EQ(row<TIntValueEdit>("Top, %")->edit()->text(), QStringLiteral("7"));
  EXPECT_EQ(row<TText2IntListValueEdit>("Page Size")->combo()->currentText(), QStringLiteral("Auto"));
  // The list shows "Auto" in place of the unknown value, but showing it must not write it back.
  EXPECT_EQ(pref.pagesize, 700);
}

// One row of each kind changed: the page follows each edit, Cancel brings
// the reading profile and the page back, and nothing is written.
TEST_F(FormSettingsTest, EditsShowAtOnceAndCancelRestoresThem) {
  // A skin picture for the skin lists.
  QImage skin(64, 64, QImage::Format_RGB32);
  skin.fill(Qt::darkGreen);
  // Saved before the panel opens, so that the skin lists can pick it up.
  ASSERT_TRUE(skin.save(getGlobals().device->skinsFolder + QStringLiteral("paper.png")));
  ASSERT_EQ(run.open(lmtest::fixture(QStringLiteral("sample.fb2"))), kEngineBookOpened);
  const QImage original = page();
  // Copies, not references: the edits below change the live profile in place.
  const LmProfile before = *pref.getProfile();
  const ReadingProfile beforeSet = pref.current;
  // Puts a file on disk, so that Cancel can be checked byte for byte against it.
  pref.writeIni();
  const QByteArray fileBefore = lmtest::readBytes(pref.iniPath);
  // Answers at once in place of a colour dialog, which would wait for a user.
  form->setColourPicker([](LmColorRef) { return std::optional<LmColorRef>(0x0000C0); });
  show();

  // Taken anew before each edit, so that every change is measured against the page the previous
  // edit left.
  QImage shown = page();
  // The field takes a decimal comma as well as a point.
  row<TFloatValueEdit>("Text size, px")->edit()->setText(QStringLiteral("31,5"));
  EXPECT_EQ(pref.getProfile()->fontsize, 31.5f);
  EXPECT_TRUE(pageChangesFrom(shown)) << "text size";

  shown = page();
  row<TIntValueEdit>("Left, %")->plusButton()->click();
  EXPECT_EQ(pref.getProfile()->mleft, before.mleft + 1);
  EXPECT_TRUE(pageChangesFrom(shown)) << "left margin";

  shown = page();
  row<TBoolValueEdit>("Bold")->checkBox()->click();
  EXPECT_NE(pref.getProfile()->fontbold, before.fontbold);
  EXPECT_TRUE(pageChangesFrom(shown)) << "bold";

  shown = page();
  row<TColorValueEdit>("Text")->onSwatchClick();
  // A colour lives in two places, the current day set and the profile the page is drawn from, and
  // one edit has to reach both.
  EXPECT_EQ(pref.current.dayColours.colortext, 0x0000C0u);
  EXPECT_EQ(pref.getProfile()->colortext, 0x0000C0u);
  EXPECT_TRUE(pageChangesFrom(shown)) << "text colour";

  shown = page();
  QComboBox* skins = row<TImageListValueEdit>("Skin (One Pages)")->combo();
  ASSERT_EQ(skins->count(), 2);
  skins->setCurrentIndex(1);
  EXPECT_EQ(pref.current.dayColours.bgname, QStringLiteral("paper.png"));
  EXPECT_TRUE(pageChangesFrom(shown)) << "skin";

  QComboBox* fonts = row<TTextListValueEdit>("Text font")->combo();
  ASSERT_GE(fonts->count(), 2);
  // Picks an entry other than the current one, since setting the same index again would signal no
  // change.
  fonts->setCurrentIndex(fonts->currentIndex() == 0 ? 1 : 0);
  EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(pref.getProfile()->fontname)),
            fonts->currentText());

  form->SpeedButtonCancelClick();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(run.form().activeDialog(), nullptr);
  const LmProfile& after = *pref.getProfile();
  EXPECT_EQ(after.fontsize, before.fontsize);
  EXPECT_EQ(after.mleft, before.mleft);
  EXPECT_EQ(after.fontbold, before.fontbold);
  EXPECT_EQ(after.colortext, before.colortext);
  // Compares the names up to their terminating zero; comparing the arrays themselves would compare
  // addresses.
  EXPECT_EQ(std::u16string_view(reinterpret_cast<const char16_t*>(after.fontname)),
            std::u16string_view(reinterpret_cast<const char16_t*>(before.fontname)));
  EXPECT_EQ(pref.current.dayColours.colortext, beforeSet.dayColours.colortext);
  EXPECT_EQ(pref.current.dayColours.bgname, beforeSet.dayColours.bgname);
  // The stored values are back already, but the page may be redrawn later, hence the wait.
  EXPECT_TRUE(lmtest::WindowRun::waitFor([&] { return page() == original; }, 5000))
      << "the page looks as before the edits";
  EXPECT_EQ(lmtest::readBytes(pref.iniPath), fileBefore) << "Cancel writes nothing";
}

// The bars, the column choice and the bar colours are no part of the
// reading profile: their edits stay until the program ends.
TEST_F(FormSettingsTest, EditsOutsideTheReadingProfileOutliveCancel) {
  form->setColourPicker([](LmColorRef) { return std::optional<LmColorRef>(0x00A000); });
  show();
  QWidget& status = run.form().statusBox();
  const int barHeight = status.height();
  row<TIntValueEdit>("Font size")->edit()->setText(QStringLiteral("18"));
  EXPECT_EQ(pref.statussize, 18);
  EXPECT_GT(status.height(), barHeight) << "the bars are measured and laid out again at once";
  // The list index is not the stored value: entry 2 stands for twocolumn 1.
  row<TText2IntListValueEdit>("Number of column")->combo()->setCurrentIndex(2);
  EXPECT_EQ(pref.twocolumn, 1);
  EXPECT_EQ(pref.getProfile()->twoColumns, 1);
  row<TColorValueEdit>("Status")->onSwatchClick();
  row<TText2IntListValueEdit>("Header show")->combo()->setCurrentIndex(0);
  EXPECT_FALSE(run.form().headerBox().isVisible());
  form->SpeedButtonCancelClick();
  EXPECT_EQ(pref.statussize, 18);
  EXPECT_EQ(pref.twocolumn, 1);
  EXPECT_EQ(pref.useheader, 0);
  EXPECT_EQ(pref.current.dayColours.colorstatus, 0x00A000u);
  // Nothing in this test writes the settings first, so a file here could only come from the edits
  // or from Cancel.
  EXPECT_FALSE(QFileInfo::exists(pref.iniPath)) << "only OK writes the settings file";
}

TEST_F(FormSettingsTest, OkWritesTheNewValues) {
  pref.writeIni();
  show();
  row<TFloatValueEdit>("Text size, px")->edit()->setText(QStringLiteral("23.5"));
  row<TIntValueEdit>("Bottom, %")->edit()->setText(QStringLiteral("9"));
  row<TBoolValueEdit>("Justification")->checkBox()->click();
  row<TText2IntListValueEdit>("Use hyphens")->combo()->setCurrentIndex(1);
  row<TText2IntListValueEdit>("Status has")->combo()->setCurrentIndex(4);
  // Read after the click and before OK, so this is the new value; the file stores true as -1 and
  // false as 0.
  const bool justify = pref.getProfile()->justify != 0;
  form->SpeedButtonOkClick();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(run.form().activeDialog(), nullptr);
  const QString text = settingsText();
  EXPECT_TRUE(text.contains(QStringLiteral("fontsize=23.5"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("mbottom=9")));
  EXPECT_TRUE(text.contains(QStringLiteral("justify=") + (justify ? "-1" : "0")));
  EXPECT_TRUE(text.contains(QStringLiteral("hyph=1")));
  EXPECT_TRUE(text.contains(QStringLiteral("infostatus=4")));
  // What OK stored, the next start reads.
  Pref next;
  // A second Pref on the same file stands in for the next start and leaves the running settings
  // alone.
  next.iniPath = pref.iniPath;
  next.readIni();
  EXPECT_EQ(next.getProfile()->fontsize, 23.0f) << "read back as a whole number";
  EXPECT_EQ(next.getProfile()->mbottom, 9);
  EXPECT_EQ(next.hyph, 1);
}

TEST_F(FormSettingsTest, OkWithoutChangesLeavesTheFileAsItWas) {
  // The first write sets the reference; OK without edits has to give the same bytes.
  pref.writeIni();
  const QByteArray before = lmtest::readBytes(pref.iniPath);
  show();
  form->SpeedButtonOkClick();
  EXPECT_EQ(lmtest::readBytes(pref.iniPath), before);
}

TEST_F(FormSettingsTest, AFailedWriteKeepsThePanelOpen) {
  show();
  const QString path = pref.iniPath;
  // The folder does not exist, so the write has to fail.
  pref.iniPath = run.root() + QStringLiteral("/no such folder/lmview.ini");
  row<TIntValueEdit>("Top, %")->edit()->setText(QStringLiteral("3"));
  form->SpeedButtonOkClick();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(run.form().activeDialog(), form);
  pref.iniPath = path;
  // The same panel is confirmed again with the path restored, which shows that the edit survived
  // the failed attempt.
  form->SpeedButtonOkClick();
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(settingsText().contains(QStringLiteral("mtop=3")));
}

TEST_F(FormSettingsTest, NightColoursAreEditedWhileNightIsOn) {
  // The reader starts with day colours, so one toggle switches to night.
  pref.toggleDayNight();
  ASSERT_FALSE(pref.day);
  // A copy, to show that edits made at night leave the day colours alone.
  const ColourSet day = pref.current.dayColours;
  const LmColorRef night = pref.current.nightColours.colortext;
  form->setColourPicker([](LmColorRef) { return std::optional<LmColorRef>(0x123456); });
  show();
  row<TColorValueEdit>("Text")->onSwatchClick();
  row<TColorValueEdit>("Status")->onSwatchClick();
  EXPECT_EQ(pref.current.nightColours.colortext, 0x123456u);
  EXPECT_EQ(pref.current.nightColours.colorstatus, 0x123456u);
  EXPECT_EQ(pref.current.dayColours.colortext, day.colortext);
  EXPECT_EQ(pref.current.dayColours.colorstatus, day.colorstatus);
  // Only the text colour is expected back; the status colour is outside the reading profile.
  form->SpeedButtonCancelClick();
  EXPECT_EQ(pref.current.nightColours.colortext, night);
  EXPECT_EQ(pref.getProfile()->colortext, night);
}

TEST_F(FormSettingsTest, TheWheelScrollsOneRowANotch) {
  show();
  QScrollArea* fonts = form->scrollBoxes().front();
  QScrollBar* bar = fonts->verticalScrollBar();
  // The wheel steps below go two rows down; with less room the bar would stop early and the sums
  // would not hold.
  ASSERT_GT(bar->maximum(), 2 * rowHeight(getGlobals().scale)) << "the fonts tab needs scrolling";
  // Wheel events that no row control takes reach the tab's viewport.
  QWidget* target = fonts->viewport();
  auto wheel = [&](int delta) {
    const QPointF at(4, 4);
    // The angle is in eighths of a degree, and 120 of them make one notch.
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Delivered directly, so the bar can be read as soon as this returns.
    QApplication::sendEvent(target, &event);
  };
  wheel(-120);
  EXPECT_EQ(bar->value(), rowHeight(getGlobals().scale));
  wheel(-60);
  EXPECT_EQ(bar->value(), rowHeight(getGlobals().scale)) << "half a notch waits";
  // The second half completes the notch and brings the bar to two rows; the 240 that follows is
  // two notches up, back to 0.
  wheel(-60);
  wheel(240);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_TRUE(form->isVisible());
}

TEST_F(FormSettingsTest, KeysTypedInThePanelStayThere) {
  show();
  QLineEdit* edit = row<TIntValueEdit>("Top, %")->edit();
  edit->setFocus();
  // Backspace clears the old value and 4 takes its place. Down and Enter must then neither change
  // the number nor close the panel.
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClick(edit, Qt::Key_4);
  QTest::keyClick(edit, Qt::Key_Down);
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(pref.getProfile()->mtop, 4);
}

// The panel at both scales, written to PNG: sizes follow the scale and the
// glyphs come from the icon font.
TEST_F(FormSettingsTest, ScreenshotsAtScaleOneAndTwo) {
  // QFontInfo tells the family really used, so a missing icon font shows up here as a substitute
  // name.
  ASSERT_EQ(QFontInfo(QFont(kIconFontFamily)).family(), kIconFontFamily)
      << "the icon font is registered";
  // Wide enough for the panel at scale 2, which takes 800 pixels.
  run.form().resize(1000, 760);
  for (float scale : {1.0f, 2.0f}) {
    // Set before show(), which lays the panel out for the current scale.
    getGlobals().scale = scale;
    show();
    EXPECT_EQ(form->width(), int(400 * scale)) << "the right panel is 400 design pixels wide";
    EXPECT_EQ(form->SpeedButtonOk->width(), int(58 * scale));
    EXPECT_EQ(form->SpeedButtonOk->text(), QString(QChar(kGlyphCheck)));
    EXPECT_EQ(QFontInfo(form->SpeedButtonOk->font()).family(), kIconFontFamily);
    EXPECT_EQ(form->PanelDown->height(), int(58 * scale));
    // Two tabs of 140 design pixels fit a row of 400: four rows of tabs.
    EXPECT_EQ(form->tabRows->rowCount(), 4);
    EXPECT_EQ(form->tabRows->button(0)->height(), int(48 * scale));
    // Four rows of 48 make 192 pixels at scale 1 and 384 at scale 2.
    EXPECT_EQ(form->tabRows->height(), 4 * int(48 * scale));
    EXPECT_EQ(row<TBaseValueEdit>("Bold")->panel()->height(), int(58 * scale));
    const QImage shot = form->grab().toImage();
    const QString path = QDir::current().filePath(QStringLiteral("lmview_settings_%1x.png").arg(scale));
    EXPECT_TRUE(shot.save(path)) << path.toStdString();
    EXPECT_EQ(shot.width(), int(400 * scale));
    // Closed so that the next round opens the panel afresh at its own scale.
    run.form().closeActiveDialog();
  }
  // The scale is global, so it is put back to 1.
  getGlobals().scale = 1.0f;
}

// fontconfig's own answer for a family, as the engine gets it; empty
// without the tool.
QString fcMatchFamily(const QString& family) {
  QProcess match;
  // A font can carry several family names; this format prints the first one only.
  match.start(QStringLiteral("fc-match"), {QStringLiteral("-f"), QStringLiteral("%{family[0]}"), family});
  // A tool that is missing, fails or takes over ten seconds gives an empty answer, which the
  // caller takes as nothing to compare with.
  if (!match.waitForFinished(10000) || match.exitCode() != 0) return {};
  return QString::fromUtf8(match.readAllStandardOutput());
}

// Reads up to the terminating zero, so the name has to be terminated.
QString profileText(const LmWChar* name) { return QString::fromUtf16(reinterpret_cast<const char16_t*>(name)); }

// Every family once in each font list; a stored family that is not
// installed shows the one drawn in its place, and stays stored.
TEST_F(FormSettingsTest, FontListsNameEachFamilyOnceAndShowTheDrawnOne) {
  LmProfile& profile = *pref.getProfile();
  const QString missing = QStringLiteral("No Such Family Lumora");
  // The extra element copies the zero that ends the string: 21 characters and the zero make 22.
  std::copy_n(reinterpret_cast<const LmWChar*>(missing.utf16()), missing.size() + 1, profile.fontnamefantasy);
  show();
  QComboBox* text = row<TTextListValueEdit>("Text font")->combo();
  QStringList listed;
  for (int i = 0; i < text->count(); ++i) listed.append(text->itemText(i));
  ASSERT_GE(listed.size(), 2);
  QStringList once = listed;
  once.removeDuplicates();
  // Joined into one text, so that a failure prints both lists and the repeated family can be seen.
  EXPECT_EQ(listed.join(u',').toStdString(), once.join(u',').toStdString());

  struct FontRow {
    const char* caption;
    const LmWChar* stored;
  };
  // The pointers lead into the live profile, so each name is read as it stands after the panel has
  // opened.
  const FontRow rows[] = {{"Text font", profile.fontname},
                          {"Monospace font", profile.fontnamemono},
                          {"Fantasy font", profile.fontnamefantasy},
                          {"First-Letter font", profile.fontnamefletter}};
  for (const FontRow& r : rows) {
    const QString stored = profileText(r.stored);
    QComboBox* list = row<TTextListValueEdit>(r.caption)->combo();
    EXPECT_EQ(list->count(), listed.size()) << r.caption;
    EXPECT_GE(list->currentIndex(), 0) << r.caption << ": " << stored.toStdString();
    // An installed family has to show as itself, any other as the one fontconfig puts in its
    // place.
    const QString expected = listed.contains(stored) ? stored : fcMatchFamily(stored);
    EXPECT_TRUE(expected.isEmpty() || list->currentText() == expected)
        << r.caption << ": " << list->currentText().toStdString() << ", fontconfig: " << expected.toStdString();
  }
  EXPECT_EQ(profileText(profile.fontnamefantasy), missing) << "shown, not stored";
  form->SpeedButtonOkClick();
  // OK must not store the substitute on display either, since nobody chose it.
  EXPECT_EQ(profileText(pref.getProfile()->fontnamefantasy), missing);
}

}  // namespace
}  // namespace lm
