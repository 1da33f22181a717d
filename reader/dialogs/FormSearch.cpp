/*
 * Runs a text search in the engine and lists the hits, moving the book to whichever hit is
 * selected. A search is asynchronous: speedButtonSearchClick locks the input and starts it, and
 * the engine's notification later reaches fillSearchResults, which unlocks the input and fills the
 * list. awaitingResults_ links the two and is true only between them. Selecting a hit leads to
 * showSelectedResult, which asks the engine for that hit again by its index, so the list depends
 * on the engine keeping its results.
 */
#include "dialogs/FormSearch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>

#include "app/Book.h"
#include "app/Mainapp.h"
#include "app/Unitmainact.h"
#include "dialogs/VisualUtilities.h"
#include "settings/Pref.h"

namespace lm {

namespace {

constexpr char16_t kGlyphSearch = 0xE8B6;

// The hit's context without the marks the engine puts around the found text.
QString contextOf(const LmOneSearchResult& result) {
  // A hit without context gives an empty line in the list.
  QString text = result.context ? QString::fromUtf16(result.context) : QString();
  text.remove(QChar(0x16));
  text.remove(QChar(0x17));
  return text;
}

}  // namespace

TFormSearch::TFormSearch(TMainActivity_LMVIEW& form) : PanelForm(form, QStringLiteral("FormSearch")) {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(separatorLine(true));
  auto* all = new QVBoxLayout;
  all->setContentsMargins(0, 0, 0, 0);
  all->setSpacing(0);
  outer->addLayout(all, 1);

  auto* panelUp = new QWidget(this);
  panelUp->setObjectName(QStringLiteral("PanelUp"));
  auto* up = new QHBoxLayout(panelUp);
  up->setContentsMargins(0, 0, 0, 0);
  up->setSpacing(0);
  comboBoxString_ = new QComboBox(panelUp);
  comboBoxString_->setObjectName(QStringLiteral("ComboBoxString"));
  comboBoxString_->setEditable(true);
  // The box must not add entries by itself; addSearchHistory decides what enters the history.
  comboBoxString_->setInsertPolicy(QComboBox::NoInsert);
  comboBoxString_->installEventFilter(this);
  // In an editable box the keys are typed into the inner line edit, so the filter is needed there
  // as well as on the box.
  comboBoxString_->lineEdit()->installEventFilter(this);
  speedButtonSearch_ = glyphButton(QStringLiteral("SpeedButtonSearch"), QStringLiteral("Search"), kGlyphSearch);
  speedButtonSearch_->setEnabled(false);
  up->addWidget(comboBoxString_, 1);
  up->addWidget(speedButtonSearch_);
  all->addWidget(panelUp);

  treeViewResult_ = new QTreeWidget(this);
  treeViewResult_->setObjectName(QStringLiteral("TreeViewResult"));
  treeViewResult_->setHeaderHidden(true);
  treeViewResult_->setRootIsDecorated(false);
  treeViewResult_->setIndentation(19);
  treeViewResult_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  treeViewResult_->setContextMenuPolicy(Qt::NoContextMenu);
  all->addWidget(treeViewResult_, 1);

  auto* panelDown = new QWidget(this);
  panelDown->setObjectName(QStringLiteral("PanelDown"));
  auto* down = new QHBoxLayout(panelDown);
  down->setContentsMargins(0, 0, 0, 0);
  down->setSpacing(0);
  staticTextCount_ = new QLabel(QStringLiteral("Results: 0"), panelDown);
  staticTextCount_->setObjectName(QStringLiteral("StaticTextCount"));
  speedButtonOk_ = glyphButton(QStringLiteral("SpeedButtonOk"), QStringLiteral("Ok"), kGlyphCheck);
  speedButtonOk_->setEnabled(false);
  speedButtonCancel_ = glyphButton(QStringLiteral("SpeedButtonCancel"), QStringLiteral("Cancel"), kGlyphCross);
  down->addWidget(staticTextCount_, 1);
  down->addWidget(speedButtonOk_);
  down->addWidget(speedButtonCancel_);
  all->addWidget(panelDown);

  connect(comboBoxString_, &QComboBox::currentTextChanged, this, [this] { comboBoxStringChange(); });
  connect(speedButtonSearch_, &QToolButton::clicked, this, [this] { speedButtonSearchClick(); });
  connect(speedButtonOk_, &QToolButton::clicked, this, [this] { accept(); });
  connect(speedButtonCancel_, &QToolButton::clicked, this, [this] { cancel(); });
  connect(treeViewResult_, &QTreeWidget::currentItemChanged, this, [this] { showSelectedResult(); });
  // These notifications also arrive for searches started elsewhere, which fillSearchResults turns
  // away.
  connect(&form, &TMainActivity_LMVIEW::engineNotified, this, [this](int code) {
    if (code == kEngineFindDone || code == kEngineFindFailed) fillSearchResults(code == kEngineFindDone);
  });
}

void TFormSearch::prepareSearch() {
  for (QToolButton* button : {speedButtonSearch_, speedButtonOk_, speedButtonCancel_})
    scaleGlyphButton(button);
  // The two rows are local to the constructor, so they are reached here through a button that each
  // one holds.
  for (QWidget* row : {speedButtonSearch_->parentWidget(), speedButtonOk_->parentWidget()})
    scaleBottomPanel(row, scale());
  scaleInputBox(comboBoxString_, scale());
  scaleTreeView(treeViewResult_, scale());
  scaleStaticText(staticTextCount_, scale());
  fillSearchHistory();
  // resultCount_ stays: the list keeps the last search's hits, counted so.
  rememberStartPosition();
}

void TFormSearch::fillSearchHistory() {
  comboBoxString_->clear();
  comboBoxString_->clearEditText();
  if (const Pref* pref = getGlobals().settings) {
    comboBoxString_->addItems(pref->searchHistory);
    if (!pref->searchHistory.isEmpty()) comboBoxString_->setCurrentIndex(0);
  }
  // Called directly because the box reports only a changed text, and the button's state may be out
  // of date even when the text is the same.
  comboBoxStringChange();
}

void TFormSearch::addSearchHistory() {
  Pref* pref = getGlobals().settings;
  if (!pref) return;
  // Only the newest entry is compared: searching "a" again right away adds nothing, but with "b",
  // "a" stored it gives "a", "b", "a".
  if (pref->searchHistory.isEmpty() || pref->searchHistory.first() != searchText_) {
    pref->searchHistory.prepend(searchText_);
    pref->markChanged();
  }
  // Rebuilding the box puts the text just searched back into it, as it is now the first entry.
  fillSearchHistory();
}

void TFormSearch::comboBoxStringChange() {
  // While a find job runs the engine still reads the last text: no second search.
  const EngineBinding* b = binding();
  const bool running = b && b->searchRunning();
  // Blanks at the ends do not count: " a " is too short and "ab" is enough. The search itself
  // still gets the text untrimmed.
  speedButtonSearch_->setEnabled(!running && comboBoxString_->currentText().trimmed().size() > 1);
}

void TFormSearch::speedButtonSearchClick() {
  // Enter in the box calls this too, without going through the button, so the button's state is
  // tested to hold both to the same rule.
  if (!speedButtonSearch_->isEnabled()) return;
  const QString text = comboBoxString_->currentText();
  if (text.isEmpty()) return;
  // Kept in a member that stays unchanged during the search, since the engine goes on reading it;
  // the disabled button prevents a second assignment.
  searchText_ = text;
  speedButtonSearch_->setEnabled(false);
  comboBoxString_->setEnabled(false);
  speedButtonOk_->setEnabled(false);
  treeViewResult_->clear();
  staticTextCount_->setText(QStringLiteral("-"));
  EngineBinding* b = binding();
  if (b && b->startSearch(searchText_)) {
    awaitingResults_ = true;
    addSearchHistory();
    return;
  }
  // The search did not start, so no notification will unlock the box; it is unlocked here.
  comboBoxString_->setEnabled(true);
  comboBoxStringChange();
  comboBoxString_->setFocus();
}

void TFormSearch::fillSearchResults(bool success) {
  if (!awaitingResults_) return;  // another caller's search
  awaitingResults_ = false;
  comboBoxString_->setEnabled(true);
  comboBoxStringChange();
  EngineBinding* b = binding();
  // A failed search or a closed book counts as no hits, so b is not null wherever the count is
  // above zero.
  resultCount_ = success && b ? b->searchResultCount() : 0;
  if (resultCount_ > 0) {
    staticTextCount_->setText(QStringLiteral("-"));
    // The first hit at or after the shown page is chosen: with hits at 100, 900 and 1500 and the
    // page starting at 800, that is the one at 900.
    const int here = pageStartNow();
    QTreeWidgetItem* first = nullptr;
    {
      // Keeps the list quiet while it fills, so that no half-built list can move the book. The
      // block ends before the selection below, which has to be reported.
      const QSignalBlocker quiet(treeViewResult_);
      for (int i = 0; i < resultCount_; ++i) {
        const LmOneSearchResult* result = b->searchResultItem(i);
        if (!result) continue;
        auto* item = new QTreeWidgetItem(treeViewResult_, QStringList(contextOf(*result)));
        // The engine's index is stored because skipped results make the row number differ from it.
        item->setData(0, Qt::UserRole, i);
        if (!first && result->start >= here) first = item;
      }
    }
    if (first) {
      // Selecting jumps; a hidden panel jumps when it is shown again.
      if (isVisible()) {
        // This change of the current item is what calls showSelectedResult.
        treeViewResult_->setCurrentItem(first);
      } else {
        // With the signal held back the book stays put; showEvent makes the jump later.
        const QSignalBlocker quiet(treeViewResult_);
        treeViewResult_->setCurrentItem(first);
      }
      speedButtonOk_->setEnabled(true);
      treeViewResult_->setFocus();
      return;
    }
  }
  comboBoxString_->setFocus();
}

// Reached from a new selection and from showEvent. With no current item, no book or no such result
// it leaves the page and the label alone.
void TFormSearch::showSelectedResult() {
  const QTreeWidgetItem* item = treeViewResult_->currentItem();
  EngineBinding* b = binding();
  if (!item || !b) return;
  const int index = item->data(0, Qt::UserRole).toInt();
  const LmOneSearchResult* result = b->searchResultItem(index);
  if (!result) return;
  b->gotoPositionSnapped(result->start);
  staticTextCount_->setText(resultFigures(result->start, b->textLength, index, resultCount_));
}

void TFormSearch::showEvent(QShowEvent* event) {
  PanelForm::showEvent(event);
  comboBoxString_->setFocus();
  // The last text is offered selected: typing replaces it.
  comboBoxString_->lineEdit()->selectAll();
  // Goes to the selected hit again, which also carries out a jump put off while the panel was
  // hidden.
  showSelectedResult();
}

bool TFormSearch::eventFilter(QObject* watched, QEvent* event) {
  const bool combo = watched == comboBoxString_ || watched == comboBoxString_->lineEdit();
  if (combo && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Enter starts a search here rather than accepting the panel, and returning true keeps the box
    // from handling the key as well.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      speedButtonSearchClick();
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      cancel();
      return true;
    }
  }
  return PanelForm::eventFilter(watched, event);
}

}  // namespace lm
