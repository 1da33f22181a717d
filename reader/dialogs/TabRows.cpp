/*
 * Mirrors the pages of a tab widget as checkable buttons laid out in rows. A click goes from the
 * button group to the page widget, whose change signal then checks the matching button, so page
 * changes made elsewhere show up too. Button position, group id and page index are the same
 * number, fixed when the constructor runs.
 */
#include "dialogs/TabRows.h"

#include <QButtonGroup>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>

namespace lm {

TabRows::TabRows(QTabWidget* pages, QWidget* parent)
    : QWidget(parent), pages_(pages), group_(new QButtonGroup(this)) {
  pages_->tabBar()->hide();
  for (int i = 0; i < pages_->count(); ++i) {
    auto* tab = new QToolButton(this);
    tab->setText(pages_->tabText(i));
    tab->setCheckable(true);
    tab->setFocusPolicy(Qt::NoFocus);
    group_->addButton(tab, i);
    buttons_.push_back(tab);
  }
  if (!buttons_.empty()) buttons_[size_t(std::max(pages_->currentIndex(), 0))]->setChecked(true);
  connect(group_, &QButtonGroup::idClicked, pages_, &QTabWidget::setCurrentIndex);
  connect(pages_, &QTabWidget::currentChanged, this, [this](int index) {
    // The index is -1 when no page is current, and can pass the end if pages were added after
    // construction.
    if (index >= 0 && size_t(index) < buttons_.size()) buttons_[size_t(index)]->setChecked(true);
  });
  place();
}

void TabRows::setTabSize(QSize size) {
  tabSize_ = size;
  place();
}

int TabRows::perRow() const {
  return std::max(1, width() / std::max(tabSize_.width(), 1));
}

int TabRows::rowCount() const {
  const int tabs = int(buttons_.size());
  return (tabs + perRow() - 1) / perRow();
}

void TabRows::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// Rows of equal tabs that share the width; the last row may hold fewer.
void TabRows::place() {
  const int columns = perRow();
  const int height = tabSize_.height();
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const int row = int(i) / columns;
    const int column = int(i) % columns;
    // Edges are computed rather than widths, so rounding leaves no gap: 500 pixels in 3 columns
    // give edges 0, 166, 333 and 500.
    const int left = width() * column / columns;
    const int right = width() * (column + 1) / columns;
    buttons_[i]->setFont(font());
    buttons_[i]->setGeometry(left, row * height, right - left, height);
  }
  // The height follows from the width and tab size alone, so the resize this may cause settles on
  // the same result.
  setFixedHeight(rowCount() * height);
}

}  // namespace lm
