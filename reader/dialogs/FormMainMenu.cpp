/*
 * Builds the two tool bars and turns a click on an enabled button into a reader command. A click
 * goes to runFromBar, which closes the bottom bar and then runs the command. The top bar's
 * visibility follows the bottom one's: the bottom bar's show and hide events show and hide it. The
 * bars refer to each other, so the top bar is constructed first and learns of its partner when the
 * bottom bar's constructor registers itself. The prepare methods refresh glyphs and enabled states
 * from the settings and the open book.
 */
#include "dialogs/FormMainMenu.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QToolButton>

#include "app/Book.h"
#include "app/Commands.h"
#include "app/Mainapp.h"
#include "app/Unitmainact.h"
#include "settings/Pref.h"

namespace lm {

namespace {

// The glyph of the full-screen button: the exit icon while in full screen.
char16_t fullscreenGlyph() {
  // Only the lowest bit of the setting counts: 1 gives 0xE5D1, while 0 or missing settings give
  // 0xE5D0.
  const Pref* pref = getGlobals().settings;
  return char16_t(0xE5D0 + (pref ? (pref->fullscreen & 1) : 0));
}

// The row of buttons a bar lays out, below or above its separator line.
QHBoxLayout* barRow(PanelForm& bar, QWidget* line, bool lineOnTop) {
  // The layout is installed on the bar itself, and the row's stretch of 1 gives it the height that
  // the separator line leaves.
  auto* column = new QVBoxLayout(&bar);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  if (lineOnTop) column->addWidget(line);
  column->addLayout(row, 1);
  if (!lineOnTop) column->addWidget(line);
  return row;
}

}  // namespace

// The bar closes first because several of these commands show another panel.
void runFromBar(PanelForm& bottomBar, int command) {
  bottomBar.closePanel();
  runCommand(command);
}

// ---------------------------------------------------------------- top bar

TFormMainMenuUp::TFormMainMenuUp(TMainActivity_LMVIEW& form)
    : PanelForm(form, QStringLiteral("FormMainMenuUp")) {
  closeOnEscapeOnly();
  QHBoxLayout* row = barRow(*this, separatorLine(false), false);
  row->addWidget(addButton(QStringLiteral("SpeedButtonBackward"), QStringLiteral("Backward"), 0xE5C4, cmHistoryBack));
  row->addWidget(addButton(QStringLiteral("SpeedButtonForward"), QStringLiteral("Forward"), 0xE5C8, cmHistoryForward));
  row->addWidget(addButton(QStringLiteral("SpeedButtonFind"), QStringLiteral("Search - Ctrl + F"), 0xE8B6, cmShowSearch));
  row->addWidget(addButton(QStringLiteral("SpeedButtonSelect"), QStringLiteral("Select All - Ctrl + A"), 0xE162,
                           cmSelectAll));
  row->addWidget(addButton(QStringLiteral("SpeedButtonInfo"), QStringLiteral("Book info"), 0xE88E, cmShowInfo));
  row->addWidget(addButton(QStringLiteral("SpeedButtonAddBookmark"), QStringLiteral("Add bookmark"), 0xE867, 0));
  row->addWidget(addButton(QStringLiteral("SpeedButtonTOC"), QStringLiteral("Table of Contents"), 0xE8DE,
                           cmShowContents));
  row->addStretch(1);
}

QToolButton* TFormMainMenuUp::addButton(const QString& name, const QString& hint, char16_t glyph,
                                        int command) {
  QToolButton* button = glyphButton(name, hint, glyph);
  // Command 0 means the button has no command: it is disabled and never connected, so a click
  // cannot send 0 to runCommand.
  if (command == 0) {
    button->setEnabled(false);
    return button;
  }
  // bottomBar_ is tested at click time, since it is still null while this constructor runs.
  connect(button, &QToolButton::clicked, this, [this, command] {
    if (bottomBar_) runFromBar(*bottomBar_, command);
  });
  return button;
}

// Buttons are looked up by object name, so the names here must match those given in the
// constructor; a name that is not found is skipped silently.
void TFormMainMenuUp::prepareMenuUp() {
  const EngineBinding* b = binding();
  const auto enable = [this](const char* name, bool on) {
    if (auto* button = findChild<QToolButton*>(QString::fromLatin1(name))) button->setEnabled(on);
  };
  for (QToolButton* button : findChildren<QToolButton*>()) scaleGlyphButton(button);
  enable("SpeedButtonTOC", b && !b->contents.isEmpty());
  // With three entries, index 0 allows only Forward, index 1 or 2 allows both, and index 3 allows
  // only Backward.
  enable("SpeedButtonBackward", b && b->backStack.index > 0);
  enable("SpeedButtonForward", b && b->backStack.index < b->backStack.count);
  enable("SpeedButtonFind", b && b->bookOpen && b->reflowable);
  enable("SpeedButtonSelect", b && b->bookOpen);
}

// Closing the bottom bar is enough, because its hideEvent hides this one.
void TFormMainMenuUp::cancel() {
  if (bottomBar_) bottomBar_->closePanel();
}

// ---------------------------------------------------------------- bottom bar

TFormMainMenuDown::TFormMainMenuDown(TMainActivity_LMVIEW& form, TFormMainMenuUp& topBar)
    : PanelForm(form, QStringLiteral("FormMainMenuDown")), topBar_(topBar) {
  closeOnEscapeOnly();
  QHBoxLayout* row = barRow(*this, separatorLine(false), true);
  row->addWidget(addButton(QStringLiteral("SpeedButtonOptions"), QStringLiteral("Options"), 0xE8B8, cmShowSettings));
  row->addWidget(addButton(QStringLiteral("SpeedButtonOpen"), QStringLiteral("Open book"), 0xE2C8, 0));
  row->addWidget(addButton(QStringLiteral("SpeedButtonDayNight"), QStringLiteral("Day / Night - F2"), 0xE891,
                           cmToggleDayNight));
  row->addWidget(addButton(QStringLiteral("SpeedButtonFullscreen"), QStringLiteral("Fullscreen - F11"),
                           fullscreenGlyph(), 0));
  row->addStretch(1);
  row->addWidget(addButton(QStringLiteral("SpeedButtonExit"), QStringLiteral("Exit"), 0xE879, 0));
  // Done last, once the buttons exist. The top bar is kept by reference and must outlive the
  // events handled below.
  topBar_.setBottomBar(this);
}

QToolButton* TFormMainMenuDown::addButton(const QString& name, const QString& hint, char16_t glyph,
                                          int command) {
  QToolButton* button = glyphButton(name, hint, glyph);
  if (command == 0) {
    button->setEnabled(false);
    return button;
  }
  connect(button, &QToolButton::clicked, this, [this, command] { runFromBar(*this, command); });
  return button;
}

void TFormMainMenuDown::prepareMenuDown() {
  for (QToolButton* button : findChildren<QToolButton*>()) scaleGlyphButton(button);
  // The setting may have changed since the constructor picked the glyph, so it is read again here.
  if (auto* button = findChild<QToolButton*>(QStringLiteral("SpeedButtonFullscreen")))
    button->setText(QString(QChar(fullscreenGlyph())));
}

void TFormMainMenuDown::showEvent(QShowEvent* event) {
  PanelForm::showEvent(event);
  topBar_.show();
  topBar_.raise();
}

void TFormMainMenuDown::hideEvent(QHideEvent* event) {
  PanelForm::hideEvent(event);
  if (topBar_.isVisible()) topBar_.hide();
}

}  // namespace lm
