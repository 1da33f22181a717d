// Tabs on several lines for a tab widget whose own bar is hidden: one
// button a page, as many to a row as fit at the tab width, each row
// stretched to the full width, the current page's button pressed.
#pragma once

#include <QSize>
#include <QWidget>

#include <vector>

class QAbstractButton;
class QButtonGroup;
class QTabWidget;

namespace lm {

class TabRows : public QWidget {
  Q_OBJECT
 public:
  // Takes the pages' captions as they stand; place it above the pages.
  explicit TabRows(QTabWidget* pages, QWidget* parent = nullptr);

  void setTabSize(QSize size);
  QSize tabSize() const { return tabSize_; }
  int rowCount() const;
  QAbstractButton* button(int index) const { return buttons_[size_t(index)]; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int perRow() const;
  void place();

  QTabWidget* pages_;
  QButtonGroup* group_;
  std::vector<QAbstractButton*> buttons_;
  QSize tabSize_{140, 48};
};

}  // namespace lm
