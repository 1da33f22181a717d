// The search panel, docked at the right edge: a text typed or picked from
// the search history is searched through the whole book by the engine's
// find job; selecting a hit moves the page there at once. OK or Enter
// keeps the new place and records the old one on the back stack; Cancel or
// Esc returns to where the reader was.
#pragma once

#include "dialogs/PanelForm.h"

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace lm {

class TFormSearch : public PanelForm {
  Q_OBJECT

 public:
  explicit TFormSearch(TMainActivity_LMVIEW& form);

  void prepareSearch();
  // The find job reported: true when it finished, false when it failed.
  void fillSearchResults(bool success);

  QComboBox* comboBoxString() const { return comboBoxString_; }
  QTreeWidget* treeViewResult() const { return treeViewResult_; }
  QLabel* staticTextCount() const { return staticTextCount_; }
  QToolButton* speedButtonSearch() const { return speedButtonSearch_; }
  QToolButton* speedButtonOk() const { return speedButtonOk_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fillSearchHistory();
  void addSearchHistory();
  void comboBoxStringChange();
  void speedButtonSearchClick();
  void showSelectedResult();

  QComboBox* comboBoxString_ = nullptr;
  QTreeWidget* treeViewResult_ = nullptr;
  QLabel* staticTextCount_ = nullptr;
  QToolButton* speedButtonSearch_ = nullptr;
  QToolButton* speedButtonOk_ = nullptr;
  QToolButton* speedButtonCancel_ = nullptr;
  int resultCount_ = 0;
  bool awaitingResults_ = false;  // a find job of this panel has not reported
  QString searchText_;
};

}  // namespace lm
