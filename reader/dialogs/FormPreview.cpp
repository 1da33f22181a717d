/*
 * Moves the book while the user types a percentage or page number or drags the bar, and keeps the
 * edit box and the bar in step. Each control's change slot moves the book and then writes the
 * other control. That write would fire the other slot in turn, so updatingPosition_ is cleared
 * around it and the slots return at once while it is false. Pages are reached in three ways: by
 * counted page starts, by characters per page, or, for books of fixed pages, by a search through
 * the text.
 */
#include "dialogs/FormPreview.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QScrollBar>
#include <QToolButton>
#include <cmath>

#include "app/Book.h"
#include "app/Mainapp.h"
#include "app/PageCounter.h"
#include "app/TextNumbers.h"
#include "app/Unitmainact.h"
#include "dialogs/VisualUtilities.h"
#include "settings/Pref.h"

namespace lm {

// Padding never cuts: 5 gives " 5.00", while 100 gives "100.00", six characters and just what the
// edit box holds.
QString previewPercentText(double percent) { return percentText(percent).rightJustified(5); }

// The product is taken in 64 bits and capped, so a huge typed page number cannot overflow. With
// 1000 characters per page, page 3 starts at 2000; page 0 or below gives 0.
int positionOfPage(int page, int charsPerPage) {
  return page < 1 ? 0 : int(std::min<int64_t>(int64_t(page - 1) * charsPerPage, INT32_MAX));
}

// The inverse of positionOfPage: with 1000 characters per page, 1999 is on page 2 and 2000 on page
// 3. A size of zero or less gives page 1 instead of a division by zero.
int pageOfPosition(int position, int charsPerPage) {
  return charsPerPage > 0 ? position / charsPerPage + 1 : 1;
}

namespace {

// Page numbers as the status line gives them: by the counted pages once the
// book is counted, else by characters per page.
int shownPageOfPosition(const EngineBinding& b, int position) {
  if (const std::vector<int>* starts = b.countedStarts())
    return countedPageNumber(*starts, position, position, b.columns()).current;
  return pageOfPosition(position, b.pageCount.charsPerPage);
}

}  // namespace

// The cap matters at the top end: 100 percent of 500 characters would be 500, one past the last
// position, so 499 is returned. An empty text gives 0.
int positionOfPercent(double percent, int textLength) {
  percent = std::clamp(percent, 0.0, 100.0);
  return std::min(int(std::trunc(percent * textLength / 100)), std::max(textLength - 1, 0));
}

// Needs page numbers that never fall as the position grows. For positions on pages 1, 1, 2, 2, 3
// and page 2 wanted, it probes position 2 (far enough), then 1 (too early), and returns 2. A page
// beyond the last gives the last position.
int firstPositionOfPage(int page, int textLength, const std::function<int(int)>& pageAt) {
  int low = 0;
  int high = std::max(textLength - 1, 0);
  while (low < high) {
    // Rounds down, so middle stays below high and the range shrinks at each step.
    const int middle = low + (high - low) / 2;
    if (pageAt(middle) >= page) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

// isDigit also accepts digits of other scripts, so the code is limited to ASCII. In percent mode
// "12" may take a point, but "12.5" takes neither a point nor a comma.
bool previewAcceptsCharacter(QChar typed, const QString& text, bool percentMode) {
  if (typed.isDigit() && typed.unicode() < 128) return true;
  if (typed != u'.' && typed != u',') return false;
  return percentMode && !text.contains(u'.') && !text.contains(u',');
}

TFormPreview::TFormPreview(TMainActivity_LMVIEW& form) : PanelForm(form, QStringLiteral("FormPreview")) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  paintBoxLineUp_ = separatorLine(false);
  column->addWidget(paintBoxLineUp_);
  positionBar_ = new QScrollBar(Qt::Horizontal, this);
  positionBar_->setObjectName(QStringLiteral("positionBar"));
  positionBar_->setToolTip(QStringLiteral("New position"));
  // The bar holds whole percents; fractions appear only in the edit box.
  positionBar_->setRange(0, 100);
  positionBar_->installEventFilter(this);
  column->addWidget(positionBar_, 1);

  panelControl_ = new QWidget(this);
  panelControl_->setObjectName(QStringLiteral("PanelControl"));
  auto* row = new QHBoxLayout(panelControl_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  edit1_ = new QLineEdit(panelControl_);
  edit1_->setObjectName(QStringLiteral("Edit1"));
  edit1_->setAlignment(Qt::AlignCenter);
  edit1_->setMaxLength(6);
  edit1_->installEventFilter(this);
  radioButton1_ = new QRadioButton(QStringLiteral("Percent"), panelControl_);
  radioButton1_->setObjectName(QStringLiteral("RadioButton1"));
  radioButton2_ = new QRadioButton(QStringLiteral("Pages"), panelControl_);
  radioButton2_->setObjectName(QStringLiteral("RadioButton2"));
  speedButtonOk_ = glyphButton(QStringLiteral("SpeedButtonOk"), QStringLiteral("Ok"), kGlyphCheck);
  speedButtonCancel_ = glyphButton(QStringLiteral("SpeedButtonCancel"), QStringLiteral("Cancel"), kGlyphCross);
  row->addWidget(edit1_);
  row->addWidget(radioButton1_);
  row->addWidget(radioButton2_);
  row->addStretch(1);
  row->addWidget(speedButtonOk_);
  row->addWidget(speedButtonCancel_);
  column->addWidget(panelControl_);
  paintBoxLineDown_ = separatorLine(false);
  column->addWidget(paintBoxLineDown_);

  // One connection serves both buttons: they exclude each other, so choosing either one toggles
  // the first.
  connect(radioButton1_, &QRadioButton::toggled, this, [this] { radioButton2Click(); });
  connect(edit1_, &QLineEdit::textChanged, this, [this] { edit1Change(); });
  connect(positionBar_, &QScrollBar::valueChanged, this, [this] { scrollBarPercent0Change(); });
  connect(speedButtonOk_, &QToolButton::clicked, this, [this] { accept(); });
  connect(speedButtonCancel_, &QToolButton::clicked, this, [this] { cancel(); });
}

// A charsPerPage of zero or less marks a book of fixed pages. Without a book the answer is false.
bool TFormPreview::fixedPages() const {
  const EngineBinding* b = binding();
  return b && b->pageCount.charsPerPage <= 0;
}

int TFormPreview::shownPage() {
  // Called for its effect, not its result: the page fields are read after it, in the same order as
  // in gotoPage.
  pageStartNow();
  const EngineBinding* b = binding();
  if (!b) return 1;
  return fixedPages() ? b->pageCount.currentPage : b->currentPage;
}

int TFormPreview::pageTotal() {
  const EngineBinding* b = binding();
  if (!b) return 1;
  // At least 1, because preparePreview divides by it.
  return std::max(fixedPages() ? b->pageCount.pageCount : b->pageTotal, 1);
}

void TFormPreview::preparePreview() {
  const float s = scale();
  const Pref* pref = getGlobals().settings;
  const bool atBottom = !(pref && pref->statusreverse);
  paintBoxLineUp_->setVisible(atBottom);
  paintBoxLineDown_->setVisible(!atBottom);
  scaleBottomPanel(panelControl_, scale());
  scaleGlyphButton(speedButtonOk_);
  scaleGlyphButton(speedButtonCancel_);
  layoutEditBox(edit1_, panelControl_, s, EditAlignment::Left);
  scaleClientMargins(positionBar_, s);
  scalePanelControl(radioButton1_, s);
  scalePanelControl(radioButton2_, s);
  // Must come before the controls are filled, as the percentage is worked out from startPosition_.
  rememberStartPosition();
  const EngineBinding* b = binding();
  const int length = b ? std::max(b->textLength, 1) : 1;
  // From here the change slots are quiet; otherwise filling the controls would itself move the
  // book.
  updatingPosition_ = false;
  if (percentMode_) {
    radioButton1_->setChecked(true);
    const double q = startPosition_ * 100.0 / length;
    writeControls(int(q), previewPercentText(q));
  } else {
    radioButton2_->setChecked(true);
    const int page = shownPage();
    // Page 1 puts the bar at 0, and page 51 of 200 puts it at 25.
    writeControls(int((page - 1) * 100.0 / pageTotal()), QString::number(page));
  }
  updatingPosition_ = true;
}

// Call only while updatingPosition_ is false, or both writes would come back as moves.
void TFormPreview::writeControls(int barPosition, const QString& text) {
  positionBar_->setValue(barPosition);
  edit1_->setText(text);
}

// The callers make sure the text is not empty, since a length of 0 would give -1 here. The
// returned position is the one asked for after the cap, before any snapping.
int TFormPreview::moveTo(int position) {
  EngineBinding* b = binding();
  if (!b) return position;
  if (position >= b->textLength) position = b->textLength - 1;
  if (position != pageStartNow()) b->gotoPositionSnapped(position);
  return position;
}

int TFormPreview::gotoPage(int page) {
  EngineBinding* b = binding();
  if (!b) return 0;
  // With two columns, pages 5 and 6 both give index 2, as they are shown together. The clamp sends
  // page 0 to the first start and a page past the end to the last.
  if (const std::vector<int>* starts = b->countedStarts()) {
    // A counted page is reached at its start exactly: snapped, it would
    // start in the page before.
    const int index = std::clamp((page - 1) / b->columns(), 0, int(starts->size()) - 1);
    const int start = (*starts)[size_t(index)];
    if (start != pageStartNow()) b->gotoPageStart(start);
    return start;
  }
  if (!fixedPages()) return moveTo(positionOfPage(page, b->pageCount.charsPerPage));
  // Fixed pages (comics, images) come from the book's page list: the first
  // position whose page is the one asked for, found by halving.
  page = std::clamp(page, 1, pageTotal());
  // The page number is known only for the place shown, so each probe really moves the book. The
  // last probe need not be the answer, hence the final move to start.
  const int start = firstPositionOfPage(page, b->textLength, [b](int position) {
    b->gotoPositionSnapped(position);
    pageStartNow();
    return b->pageCount.currentPage;
  });
  b->gotoPositionSnapped(start);
  return pageStartNow();
}

// Changes only the unit: the current place is written again as a percentage or a page, and the
// book stays where it is.
void TFormPreview::radioButton2Click() {
  if (!updatingPosition_) return;
  const bool percent = radioButton1_->isChecked();
  if (percent == percentMode_) return;
  percentMode_ = percent;
  updatingPosition_ = false;
  const EngineBinding* b = binding();
  const int start = pageStartNow();
  const double q = b && b->textLength > 0 ? start * 100.0 / b->textLength : 0.0;
  if (percentMode_) {
    writeControls(int(q), previewPercentText(q));
  } else {
    const int page = fixedPages() || !b ? shownPage() : shownPageOfPosition(*b, start);
    writeControls(int(q), QString::number(page));
  }
  updatingPosition_ = true;
}

void TFormPreview::edit1Change() {
  if (!updatingPosition_) return;
  const EngineBinding* b = binding();
  // An empty text is turned away because the length is a divisor below and moveTo needs at least
  // one character.
  if (!b || b->textLength <= 0) return;
  updatingPosition_ = false;
  const QString text = edit1_->text();
  if (percentMode_) {
    // The clamped value also drives the bar, so typing 150 puts it at 100.
    const double v = std::clamp(double(textToFloat(text, 0)), 0.0, 100.0);
    moveTo(positionOfPercent(v, b->textLength));
    positionBar_->setValue(int(v));
  } else {
    const int position = gotoPage(textToInt(text, 0));
    // The bar follows the position reached, not the number typed: 250 in a text of 1000 gives 25.
    positionBar_->setValue(int(position * 100.0 / b->textLength));
  }
  updatingPosition_ = true;
}

void TFormPreview::scrollBarPercent0Change() {
  if (!updatingPosition_) return;
  const EngineBinding* b = binding();
  if (!b || b->textLength <= 0) return;
  updatingPosition_ = false;
  const int bar = positionBar_->value();
  moveTo(positionOfPercent(bar, b->textLength));
  if (percentMode_) {
    edit1_->setText(previewPercentText(bar));
  } else {
    // The page shown, as the status line numbers it: the bar's place may
    // have been snapped back into the page before.
    edit1_->setText(QString::number(fixedPages() ? shownPage() : shownPageOfPosition(*b, pageStartNow())));
  }
  updatingPosition_ = true;
}

void TFormPreview::showEvent(QShowEvent* event) {
  PanelForm::showEvent(event);
  positionBar_->setFocus();
}

// Both controls offer their key presses to acceptOrCancel first. What remains goes on to the bar
// untouched, while the edit box's characters are checked before they arrive.
bool TFormPreview::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || (watched != edit1_ && watched != positionBar_))
    return PanelForm::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  if (acceptOrCancel(key)) return true;
  if (watched != edit1_) return false;
  // Printable characters that cannot form a number are swallowed.
  const QString typed = key->text();
  // Keys without printable text, such as Backspace and the arrows, and Ctrl shortcuts pass through
  // to the edit box.
  if (typed.isEmpty() || !typed.at(0).isPrint() || key->modifiers() & Qt::ControlModifier) return false;
  return !previewAcceptsCharacter(typed.at(0), edit1_->text(), percentMode_);
}

}  // namespace lm
