// The settings panel, docked at the right edge of the main window: seven
// tabs of setting rows. Every edit takes effect at once; OK writes the
// settings file, Cancel puts the reading profile back as it was when the
// panel was prepared. Created once, hidden, and prepared before each show.
#pragma once

#include <QWidget>

#include <vector>

#include "dialogs/SettingRows.h"

class QLabel;
class QScrollArea;
class QTabWidget;
class QToolButton;

namespace lm {

class TabRows;

class TFormSettings : public QWidget {
  Q_OBJECT
 public:
  explicit TFormSettings(QWidget* parent = nullptr);
  ~TFormSettings() override;

  // Scales the panel, builds the rows on the first call, lays out and
  // loads every row, and keeps the reading profile aside for Cancel.
  void prepareSettings();

  void SpeedButtonOkClick();
  void SpeedButtonCancelClick();

  // How colour rows ask for a colour; the colour dialog when unset.
  void setColourPicker(TColorValueEdit::ColourPicker picker);

  const std::vector<TBaseValueEdit*>& rows() const { return rows_; }
  // The scroll boxes of the tabs, in tab order.
  const std::vector<QScrollArea*>& scrollBoxes() const { return boxes_; }

  QWidget* PaintBoxLineLeft = nullptr;
  QWidget* PanelAll = nullptr;
  QWidget* PanelDown = nullptr;
  QToolButton* SpeedButtonCancel = nullptr;
  QToolButton* SpeedButtonOk = nullptr;
  QLabel* StaticTextCount = nullptr;
  QTabWidget* PageControlOptions = nullptr;
  // The tabs on several lines, above the pages.
  TabRows* tabRows = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  // Keys typed in the panel stay in it: they are no reader commands.
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QScrollArea* addTab(const QString& caption);
  void buildRows();
  void refreshAfterChange(TBaseValueEdit& row);
  // A close by OK or Cancel: hidden, and the main window forgets it.
  void closeForm();
  void scrollLines(QScrollArea* box, int lines);

  std::vector<QScrollArea*> boxes_;
  std::vector<TBaseValueEdit*> rows_;
  TColorValueEdit::ColourPicker picker_;
  int wheelRest_ = 0;  // wheel angle not yet turned into lines
};

}  // namespace lm
