/*
 * Gives the panels a shared life cycle around one value, startPosition_. A panel that moves the
 * book sets it through rememberStartPosition; accept or cancel then compares it with the current
 * page, settles the difference through the engine binding, resets it to -1 and closes. The rest
 * dresses the panel: page colours at each show, glyph buttons and separators in the icon colour,
 * and the figures shown in lists.
 */
#include "dialogs/PanelForm.h"

#include <QHideEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QToolButton>

#include "app/Book.h"
#include "app/Mainapp.h"
#include "app/Unitmainact.h"
#include "dialogs/VisualUtilities.h"
#include "settings/Pref.h"

namespace lm {

namespace {

QColor iconColour() {
  const Pref* pref = getGlobals().settings;
  return colourOf(pref ? pref->getIconColour() : 0);
}

// The panels wear the page's colours, day or night; disabled controls fade
// halfway into the background.
void applyPageColours(QWidget& panel) {
  const Pref* pref = getGlobals().settings;
  if (!pref) return;
  const QColor background = colourOf(pref->getBackgroundColour());
  const QColor text = colourOf(pref->getTextColour());
  // Averages channel by channel: black text on white gives (0 + 255) / 2 = 127, a mid grey.
  const QColor faded((text.red() + background.red()) / 2, (text.green() + background.green()) / 2,
                     (text.blue() + background.blue()) / 2);
  QPalette palette = panel.palette();
  for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
    palette.setColor(role, background);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(role, text);
  // Has to follow the loop above: setColor without a group writes all groups, Disabled included,
  // and would overwrite the faded colour.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, faded);
  palette.setColor(QPalette::AlternateBase, faded);
  panel.setPalette(palette);
}

// The separator: filled in the icon colour whenever it is painted.
class SeparatorLine : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override { paintSeparatorLine(this, iconColour()); }
};

}  // namespace

PanelForm::PanelForm(TMainActivity_LMVIEW& form, const QString& name) : form_(form) {
  setObjectName(name);
  setAutoFillBackground(true);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
}

void PanelForm::closePanel() {
  if (form_.activeDialog() == this) form_.clearActiveDialog();
  hide();
  form_.setFocus();
}

void PanelForm::accept() {
  EngineBinding* b = binding();
  if (b && startPosition_ != -1 && pageStartNow() != startPosition_) b->pushBackPosition(startPosition_);
  // Reset before closePanel: hide() delivers hideEvent at once, and a start still set there would
  // run accept a second time.
  startPosition_ = -1;
  closePanel();
}

void PanelForm::cancel() {
  EngineBinding* b = binding();
  if (b && startPosition_ != -1 && pageStartNow() != startPosition_) b->gotoPageStart(startPosition_);
  // Same order as in accept; otherwise hideEvent would answer a cancel with accept.
  startPosition_ = -1;
  closePanel();
}

void PanelForm::showEvent(QShowEvent* event) {
  // Done at each show, so a colour changed while the panel was hidden is picked up.
  applyPageColours(*this);
  QFrame::showEvent(event);
  // Shown, the panel takes the keys, as a window of its own would.
  setFocus();
}

void PanelForm::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  // Hidden by the main window (a key, a page press, a move): keep the place.
  if (!event->spontaneous() && startPosition_ != -1) accept();
}

bool PanelForm::acceptOrCancel(const QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (escapeOnly_) return false;
      accept();
      return true;
    case Qt::Key_Escape:
      cancel();
      return true;
    default:
      return false;
  }
}

void PanelForm::keyPressEvent(QKeyEvent* event) {
  acceptOrCancel(event);
  // Accepted whatever the result, since an ignored key event goes on to the parent widget.
  event->accept();
}

QToolButton* PanelForm::glyphButton(const QString& name, const QString& hint, char16_t glyph) {
  auto* button = new QToolButton(this);
  button->setObjectName(name);
  button->setToolTip(hint);
  button->setAutoRaise(true);
  button->setText(QString(QChar(glyph)));
  button->setFocusPolicy(Qt::NoFocus);
  scaleGlyphButton(button);
  return button;
}

void PanelForm::scaleGlyphButton(QToolButton* button) {
  if (button->text().isEmpty()) return;
  // The style's colour first, so that a disabled button fades as the
  // panel's other controls do; then the icon colour for the others.
  setIconGlyph(button, button->text().at(0).unicode(), scale(), -1);
  QPalette palette = button->palette();
  // Active and Inactive only; writing the role for all groups would lose the faded Disabled
  // colour.
  palette.setColor(QPalette::Active, QPalette::ButtonText, iconColour());
  palette.setColor(QPalette::Inactive, QPalette::ButtonText, iconColour());
  button->setPalette(palette);
}

QWidget* PanelForm::separatorLine(bool vertical) {
  auto* line = new SeparatorLine(this);
  if (vertical) {
    line->setFixedWidth(1);
  } else {
    line->setFixedHeight(1);
  }
  return line;
}

EngineBinding* PanelForm::binding() { return getGlobals().binding; }

float PanelForm::scale() { return getGlobals().scale; }

// Has the engine update its reading state before pageStart is read, so that a move just made
// counts. Without a binding the result is -1, the same value that marks nothing to settle.
int PanelForm::pageStartNow() {
  EngineBinding* b = binding();
  if (!b) return -1;
  b->updateReadingState();
  return b->pageStart;
}

QString percentText(double percent) { return QLocale().toString(percent, 'f', 2); }

QString resultFigures(int position, int textLength, int index, int count) {
  // 100.0 makes the product a double, so a large position cannot overflow int; an empty text gives
  // 0 instead of a division by zero. Position 1 of 3 at index 0 of 8 reads "33.33%,  1/8" where
  // the locale uses a point.
  const double percent = textLength > 0 ? position * 100.0 / textLength : 0.0;
  return percentText(percent) + QStringLiteral("%,  ") + QString::number(index + 1) + u'/' +
         QString::number(count);
}

}  // namespace lm
