/*
 * Lays out the settings panel, fills it with rows and carries each edit on to the parts of the
 * reader it touches. The constructor makes only the frame and the empty tabs; the rows come with
 * the first prepareSettings, and later calls lay them out and reload them. Each call ends by
 * backing up the profile, so it has to run before every show, or Cancel would return to an older
 * state. A changed row calls back into refreshAfterChange, whose work depends on the row's kind
 * bits and class. OK and Cancel meet in closeForm once the file is written or the backup restored.
 */
#include "dialogs/FormSettings.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <exception>

#include "app/Book.h"
#include "app/Customdevice.h"
#include "app/Log.h"
#include "app/Mainapp.h"
#include "app/Unitmainact.h"
#include "dialogs/SettingRowTable.h"
#include "dialogs/TabRows.h"
#include "dialogs/VisualUtilities.h"
#include "settings/Pref.h"

namespace lm {

namespace {

void logSettings(const QString& text) { writeLog(QStringLiteral("settings"), text); }

QToolButton* bottomButton(QWidget* panel, const QString& caption, const QString& hint) {
  auto* button = new QToolButton(panel);
  button->setText(caption);
  button->setToolTip(hint);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

TFormSettings::TFormSettings(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FormSettings"));
  setAutoFillBackground(true);
  QFont designFont(QStringLiteral("Tahoma"));
  designFont.setPixelSize(11);
  setFont(designFont);

  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // A plain widget one pixel wide; eventFilter does its painting.
  PaintBoxLineLeft = new QWidget(this);
  PaintBoxLineLeft->setFixedWidth(1);
  PaintBoxLineLeft->installEventFilter(this);
  outer->addWidget(PaintBoxLineLeft);
  PanelAll = new QWidget(this);
  outer->addWidget(PanelAll);

  auto* column = new QVBoxLayout(PanelAll);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  PageControlOptions = new QTabWidget(PanelAll);
  PageControlOptions->setFocusPolicy(Qt::NoFocus);
  PageControlOptions->tabBar()->setExpanding(false);
  QFont tabFont(QStringLiteral("Tahoma"));
  tabFont.setPixelSize(12);
  PageControlOptions->setFont(tabFont);
  column->addWidget(PageControlOptions, 1);
  PanelDown = new QWidget(PanelAll);
  PanelDown->setFixedHeight(41);
  column->addWidget(PanelDown);

  auto* buttons = new QHBoxLayout(PanelDown);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(0);
  // The text holds only until prepareSettings puts the version text in its place.
  StaticTextCount = new QLabel(QStringLiteral("Results: 0"), PanelDown);
  StaticTextCount->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  buttons->addWidget(StaticTextCount, 1);
  SpeedButtonOk = bottomButton(PanelDown, QStringLiteral("ok"), QStringLiteral("Ok"));
  SpeedButtonCancel = bottomButton(PanelDown, QStringLiteral("cancel"), QStringLiteral("Cancel"));
  for (QToolButton* button : {SpeedButtonOk, SpeedButtonCancel}) {
    button->setFixedWidth(59);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    buttons->addWidget(button);
  }
  connect(SpeedButtonOk, &QToolButton::clicked, this, [this] { SpeedButtonOkClick(); });
  connect(SpeedButtonCancel, &QToolButton::clicked, this, [this] { SpeedButtonCancelClick(); });

  // The order of the tabs as the panel was designed.
  for (const char* caption :
       {"Fonts", "Colors", "Margins", "Controls", "Page", "Common", "Status && Header"})
    boxes_.push_back(addTab(QString::fromUtf8(caption)));
  tabRows = new TabRows(PageControlOptions, PanelAll);
  column->insertWidget(0, tabRows);
}

TFormSettings::~TFormSettings() = default;

// The caller appends the returned box to boxes_, so a box's index there equals its tab index;
// buildRows relies on this. The filter sits on the viewport because that is where a scroll area
// receives its wheel events.
QScrollArea* TFormSettings::addTab(const QString& caption) {
  auto* box = new QScrollArea(PageControlOptions);
  box->setFrameShape(QFrame::NoFrame);
  box->setWidgetResizable(true);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* stack = new QWidget(box);
  auto* rows = new QVBoxLayout(stack);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  // Keeps the rows packed at the top when a tab has fewer than fill its height.
  rows->setAlignment(Qt::AlignTop);
  box->setWidget(stack);
  box->viewport()->installEventFilter(this);
  PageControlOptions->addTab(box, caption);
  return box;
}

// Works before and after the rows exist: present colour rows get the picker now, and buildRows
// hands the stored one to rows made later.
void TFormSettings::setColourPicker(TColorValueEdit::ColourPicker picker) {
  picker_ = std::move(picker);
  for (TBaseValueEdit* row : rows_)
    if (auto* colour = qobject_cast<TColorValueEdit*>(row)) colour->setPicker(picker_);
}

void TFormSettings::prepareSettings() {
  AppGlobals& globals = getGlobals();
  Pref& pref = *globals.settings;
  logSettings(QStringLiteral("init start"));
  const float scale = globals.scale;
  // 0xFFFFFFFF is passed on as -1; the 64-bit type keeps that apart from the colour values.
  const int64_t glyphColour = pref.iconcolor == 0xFFFFFFFFu ? -1 : int64_t(pref.iconcolor);

  scaleBottomPanel(PanelDown, scale);
  setIconGlyph(SpeedButtonOk, kGlyphCheck, scale, glyphColour);
  setIconGlyph(SpeedButtonCancel, kGlyphCross, scale, glyphColour);
  scaleStaticText(StaticTextCount, scale);
  StaticTextCount->setText(CustomDevice::versionText());

  logSettings(QStringLiteral("init 1"));
  scaleTabs(PageControlOptions, -1);
  tabRows->setFont(PageControlOptions->tabBar()->font());
  tabRows->setTabSize(tabSize(-1));

  logSettings(QStringLiteral("init 2"));
  // Built once and kept, so the font and skin lists are also read only at this point.
  if (rows_.empty()) {
    logSettings(QStringLiteral("add values"));
    buildRows();
  }

  logSettings(QStringLiteral("assign"));
  // One scroll step is one row high, which makes scrollLines move by whole rows.
  for (QScrollArea* box : boxes_) box->verticalScrollBar()->setSingleStep(rowHeight(scale));
  // Reloading on each call also clears values left in the rows by a cancelled edit.
  for (TBaseValueEdit* row : rows_) {
    row->layoutControls();
    row->loadValue();
  }

  logSettings(QStringLiteral("push profile"));
  // Taken anew each time, so Cancel undoes the edits since this call and not those kept by an
  // earlier OK.
  pref.backupProfile();
}

// Without a binding or a device the matching lists stay empty and the rows are built all the same.
void TFormSettings::buildRows() {
  AppGlobals& globals = getGlobals();
  SettingLists lists;
  if (globals.binding) lists.fontNames = globals.binding->fontNames;
  if (globals.device) {
    // The scan has to come first, as the two skin lists are copied right after it.
    globals.device->scanSkins();
    lists.onepageSkins = globals.device->onePageSkins;
    lists.twopageSkins = globals.device->twoPageSkins;
  }
  // Gives the widget inside the scroll box, the one with the row layout. The indexes below follow
  // the caption order in the constructor, 0 for Fonts up to 6 for the status tab; moving a caption
  // means changing them too.
  auto boxOf = [this](int tab) { return boxes_[size_t(tab)]->widget(); };
  SettingTabs tabs;
  tabs.fonts = boxOf(0);
  tabs.colors = boxOf(1);
  tabs.margins = boxOf(2);
  tabs.controls = boxOf(3);
  tabs.page = boxOf(4);
  tabs.common = boxOf(5);
  tabs.status = boxOf(6);
  rows_ = buildSettingRows(tabs, *globals.settings, lists);
  for (TBaseValueEdit* row : rows_) {
    row->setRefresh([this](TBaseValueEdit& changed) { refreshAfterChange(changed); });
    if (auto* colour = qobject_cast<TColorValueEdit*>(row); colour && picker_)
      colour->setPicker(picker_);
  }
}

// What a stored change refreshes, by the row's kind bits and class.
void TFormSettings::refreshAfterChange(TBaseValueEdit& row) {
  // The bits are tested one by one, so a single change can do several things: a colour row with
  // kRefreshProfile and kRefreshBars applies the colour set, then the profile, then lays out and
  // refreshes the bars.
  AppGlobals& globals = getGlobals();
  const uint32_t kind = row.kind();
  const RowClass rowClass = row.rowClass();
  const bool setRow = rowClass == kColourRow || rowClass == kChoiceRow || rowClass == kSkinRow;
  TMainActivity_LMVIEW* form = globals.mainForm;
  if (kind & kRefreshProfile) {
    // Colour, choice and skin rows may have changed the set in force.
    if (setRow) globals.settings->applyColourSet();
    // Comes after applyColourSet, so that the profile is applied with the set's new values.
    if (globals.binding) globals.binding->applyProfile();
  }
  if ((kind & kRefreshEngineOptions) && rowClass == kChoiceRow && globals.binding)
    globals.binding->updateEngineOptions();
  if ((kind & kRefreshBarColours) && rowClass == kColourRow && form) form->refreshBars();
  // Everything below needs both the bit and a main window.
  if (!(kind & kRefreshBars) || !form) return;
  if (rowClass == kIntRow) {
    // The bar font size: measured again, bars laid out to the new height.
    form->remeasureBarFonts();
    form->layoutBars();
    if (globals.device) globals.device->requestBarsRefresh();
  } else if (rowClass == kBoolRow || rowClass == kColourRow || rowClass == kChoiceRow) {
    form->layoutBars();
    form->refreshBars();
  }
}

void TFormSettings::SpeedButtonOkClick() {
  try {
    getGlobals().settings->writeIni();
  } catch (const std::exception& error) {
    // The panel stays open, so OK can be pressed again.
    reportProblem(QString::fromLocal8Bit(error.what()));
    return;
  }
  closeForm();
}

// The restored profile is applied again because the edits were already in effect. The rows keep
// their cancelled values until the next prepareSettings.
void TFormSettings::SpeedButtonCancelClick() {
  AppGlobals& globals = getGlobals();
  globals.settings->restoreProfile();
  if (globals.binding) globals.binding->applyProfile();
  closeForm();
}

// The active dialog is cleared only if it is this panel, so another one registered meanwhile
// stays.
void TFormSettings::closeForm() {
  hide();
  if (TMainActivity_LMVIEW* form = getGlobals().mainForm; form && form->activeDialog() == this)
    form->clearActiveDialog();
}

void TFormSettings::showEvent(QShowEvent* event) {
  logSettings(QStringLiteral("show"));
  QWidget::showEvent(event);
}

// A plain widget ignores keys, and Qt would then offer them to the parent; accepting ends that.
void TFormSettings::keyPressEvent(QKeyEvent* event) { event->accept(); }

// Positive counts go down, negative ones up, and 0 does nothing. The scroll bar stops at its ends,
// so a count that is too large does no harm.
void TFormSettings::scrollLines(QScrollArea* box, int lines) {
  QScrollBar* bar = box->verticalScrollBar();
  const auto action = lines > 0 ? QAbstractSlider::SliderSingleStepAdd
                                : QAbstractSlider::SliderSingleStepSub;
  for (int i = std::abs(lines); i > 0; --i) bar->triggerAction(action);
}

bool TFormSettings::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PaintBoxLineLeft && event->type() == QEvent::Paint) {
    paintSeparatorLine(PaintBoxLineLeft, colourOf(getGlobals().settings->getIconColour()));
    // Reports the paint as done, so the widget's own handling does not follow.
    return true;
  }
  if (event->type() == QEvent::Wheel) {
    for (QScrollArea* box : boxes_) {
      if (watched != box->viewport()) continue;
      // One line a notch; finer wheels add up to notches.
      wheelRest_ += static_cast<QWheelEvent*>(event)->angleDelta().y();
      // Three turns of 50 add up to 50, 100 and 150: the third gives one notch and leaves 30.
      // Division cuts toward zero, so -150 gives -1 and leaves -30. All tabs share the remainder.
      const int notches = wheelRest_ / 120;
      wheelRest_ -= notches * 120;
      // A positive angle means the wheel turned away from the user, which scrolls up, hence the
      // minus sign.
      scrollLines(box, -notches);
      // Keeps the scroll area from scrolling a second time for the same event.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace lm
