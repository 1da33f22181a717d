// The go-to-position panel along the bottom (or the top, when the status
// line is there): a percentage or a page number typed, or the bar dragged,
// moves the book at once. OK keeps the new place and records the old one
// on the back stack; Cancel returns to where the reader was.
#pragma once

#include <functional>

#include "dialogs/PanelForm.h"

class QLineEdit;
class QRadioButton;
class QScrollBar;

namespace lm {

// The edit box's text for a percentage: two decimals, at least five wide.
QString previewPercentText(double percent);

// Page-number arithmetic of books paginated by characters per page.
int positionOfPage(int page, int charsPerPage);
int pageOfPosition(int position, int charsPerPage);
// The position of a percentage, kept inside the text.
int positionOfPercent(double percent, int textLength);

// The first position of a page in a book of fixed pages, found by halving
// the text with the page number each position is shown on.
int firstPositionOfPage(int page, int textLength, const std::function<int(int)>& pageAt);

// Whether the edit box takes a typed character: digits, one decimal
// separator in percent mode.
bool previewAcceptsCharacter(QChar typed, const QString& text, bool percentMode);

class TFormPreview : public PanelForm {
  Q_OBJECT

 public:
  explicit TFormPreview(TMainActivity_LMVIEW& form);

  void preparePreview();

  QLineEdit* edit1() const { return edit1_; }
  QRadioButton* radioButtonPercent() const { return radioButton1_; }
  QRadioButton* radioButtonPages() const { return radioButton2_; }
  QScrollBar* positionBar() const { return positionBar_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void radioButton2Click();
  void edit1Change();
  void scrollBarPercent0Change();
  // Goes to a text position, kept below the text's end; where it went.
  int moveTo(int position);
  // Goes to a page of the book; where it went.
  int gotoPage(int page);
  // The shown page's number, and the count, as the panel counts pages.
  int shownPage();
  int pageTotal();
  bool fixedPages() const;
  void writeControls(int barPosition, const QString& text);

  QWidget* paintBoxLineUp_ = nullptr;
  QWidget* paintBoxLineDown_ = nullptr;
  QWidget* panelControl_ = nullptr;
  QLineEdit* edit1_ = nullptr;
  QRadioButton* radioButton1_ = nullptr;
  QRadioButton* radioButton2_ = nullptr;
  QToolButton* speedButtonOk_ = nullptr;
  QToolButton* speedButtonCancel_ = nullptr;
  QScrollBar* positionBar_ = nullptr;
  bool percentMode_ = true;        // kept from one showing to the next
  bool updatingPosition_ = false;  // false while the panel writes its own controls
};

}  // namespace lm
