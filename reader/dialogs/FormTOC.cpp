/*
 * Fills a tree from the book's contents and moves the page to the entry that becomes current.
 * prepareContents has to run before the show: it remembers the start position, then builds the
 * tree and selects the entry for the current page. Each node stores its index in the contents list
 * and each entry points back to its node, so either leads to the other. A position of -1 is not
 * known yet and is resolved when its entry is selected.
 */
#include "dialogs/FormTOC.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QTreeWidget>

#include "app/Book.h"
#include "app/Unitmainact.h"
#include "dialogs/VisualUtilities.h"

namespace lm {

// Climbs from the entry before through the parents already found until a smaller level turns up.
// Levels 1, 2, 3, 2, 1 give -1, 0, 1, 0, -1: the fourth entry tries 2, then 1, and stops at 0. A
// parent thus always precedes its child.
QList<int> contentParents(const QList<int>& levels) {
  QList<int> parents;
  for (int i = 0; i < levels.size(); ++i) {
    int parent = i - 1;
    while (parent >= 0 && levels[parent] >= levels[i]) parent = parents[parent];
    parents.append(parent);
  }
  return parents;
}

TFormTOC::TFormTOC(TMainActivity_LMVIEW& form) : PanelForm(form, QStringLiteral("FormTOC")) {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(separatorLine(true));
  auto* all = new QVBoxLayout;
  all->setContentsMargins(0, 0, 0, 0);
  all->setSpacing(0);
  outer->addLayout(all, 1);

  treeViewResult_ = new QTreeWidget(this);
  treeViewResult_->setObjectName(QStringLiteral("TreeViewResult"));
  treeViewResult_->setHeaderHidden(true);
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
  speedButtonCancel_ = glyphButton(QStringLiteral("SpeedButtonCancel"), QStringLiteral("Cancel"), kGlyphCross);
  down->addWidget(staticTextCount_, 1);
  down->addWidget(speedButtonOk_);
  down->addWidget(speedButtonCancel_);
  all->addWidget(panelDown);

  connect(speedButtonOk_, &QToolButton::clicked, this, [this] { accept(); });
  connect(speedButtonCancel_, &QToolButton::clicked, this, [this] { cancel(); });
  // Also fires when code sets the current item, as fillContentsTree does at its end.
  connect(treeViewResult_, &QTreeWidget::currentItemChanged, this, [this] { treeViewResultChange(); });
}

void TFormTOC::prepareContents() {
  scaleGlyphButton(speedButtonOk_);
  scaleGlyphButton(speedButtonCancel_);
  scaleBottomPanel(speedButtonOk_->parentWidget(), scale());
  scaleTreeView(treeViewResult_, scale());
  scaleStaticText(staticTextCount_, scale());
  // Stored before the tree is filled, since selecting an entry can move the page if the panel is
  // already visible.
  rememberStartPosition();
  fillContentsTree();
}

void TFormTOC::fillContentsTree() {
  EngineBinding* b = binding();
  // This deletes the old nodes, so the loop below gives every entry a new treeNode.
  treeViewResult_->clear();
  entryCount_ = b ? int(b->contents.size()) : 0;
  if (!b) return;
  const int here = b->pageStart;
  QList<int> levels;
  for (const ContentItem& item : b->contents) levels.append(item.level);
  const QList<int> parents = contentParents(levels);
  QList<QTreeWidgetItem*> nodes;
  QTreeWidgetItem* current = nullptr;
  bool unresolvedSeen = false;
  // Spares a repaint for each added node; it has to be switched on again after the loop.
  treeViewResult_->setUpdatesEnabled(false);
  for (int i = 0; i < entryCount_; ++i) {
    ContentItem& entry = b->contents[i];
    const QStringList text(entry.title);
    QTreeWidgetItem* node = parents[i] < 0 ? new QTreeWidgetItem(treeViewResult_, text)
                                           : new QTreeWidgetItem(nodes[parents[i]], text);
    node->setData(0, Qt::UserRole, i);
    entry.treeNode = node;
    entry.listIndex = i;
    nodes.append(node);
    // An entry covers the text from its position up to the next one's, or to the end of the text
    // for the last. With a chapter and its first section both at 500 and the next entry at 900,
    // position 500 finds the section, as the chapter's own range is empty.
    const int next = i + 1 < entryCount_ ? b->contents[i + 1].position : b->textLength;
    if (entry.position == -1 || next == -1) {
      unresolvedSeen = true;
    } else if (!current && entry.position <= here && here < next) {
      current = node;
    }
  }
  treeViewResult_->expandAll();
  treeViewResult_->setUpdatesEnabled(true);
  // Asked only when the known ranges gave no match and some were unknown. It comes after the loop
  // because it needs the treeNode pointers.
  if (!current && unresolvedSeen) {
    if (const ContentItem* found = b->findContentAt(here))
      current = static_cast<QTreeWidgetItem*>(found->treeNode);
  }
  // Reached, for example, when the page lies before the first entry.
  if (!current && !nodes.isEmpty()) current = nodes.first();
  if (current) treeViewResult_->setCurrentItem(current);
}

void TFormTOC::showEvent(QShowEvent* event) {
  PanelForm::showEvent(event);
  // The arrow keys then walk the entries at once, each showing its page.
  treeViewResult_->setFocus();
}

void TFormTOC::treeViewResultChange() {
  const QTreeWidgetItem* node = treeViewResult_->currentItem();
  EngineBinding* b = binding();
  if (!node || !b) return;
  const int index = node->data(0, Qt::UserRole).toInt();
  // The index dates from the filling of the tree, so it is checked against the list as it is now.
  if (index < 0 || index >= b->contents.size()) return;
  ContentItem& entry = b->contents[index];
  if (entry.position == -1) b->resolveContentPosition(&entry);
  // If the position is still unknown, the page and the figures stay as they were.
  if (entry.position == -1) return;
  // Filling the tree before it is shown previews nothing.
  if (isVisible()) b->gotoPositionSnapped(entry.position);
  staticTextCount_->setText(resultFigures(entry.position, b->textLength, index, entryCount_));
}




}  // namespace lm
