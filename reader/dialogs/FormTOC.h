// The contents panel, docked at the right edge: the book's table of
// contents as a tree. Selecting an entry shows its page at once; Ok or
// Enter keeps the place and records the old one on the back stack, Cancel
// or Esc returns to where the panel was opened.
#pragma once

#include <QList>

#include "dialogs/PanelForm.h"

class QTreeWidget;

namespace lm {

// The parent of each entry, by levels: the nearest earlier entry of a
// smaller level, or -1 for a root.
QList<int> contentParents(const QList<int>& levels);

class TFormTOC : public PanelForm {
  Q_OBJECT

 public:
  explicit TFormTOC(TMainActivity_LMVIEW& form);

  void prepareContents();

  QTreeWidget* treeViewResult() const { return treeViewResult_; }
  QLabel* staticTextCount() const { return staticTextCount_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void fillContentsTree();
  void treeViewResultChange();

  QTreeWidget* treeViewResult_ = nullptr;
  QLabel* staticTextCount_ = nullptr;
  QToolButton* speedButtonOk_ = nullptr;
  QToolButton* speedButtonCancel_ = nullptr;
  int entryCount_ = 0;
};

}  // namespace lm
