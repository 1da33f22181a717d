// The book information panel, centred over the page: the book's cover and
// the source of the shown page with its control characters made visible
// and its tags, character references and escapes coloured.
#pragma once

#include <QColor>
#include <QList>

#include "dialogs/PanelForm.h"

class QTabWidget;
class QTextEdit;

namespace lm {

class FittedImage;

// The source with tabs, line ends, backslashes and no-break spaces shown as
// backslash escapes (a line end keeps its own character after the escape).
QString escapeSourceText(const QString& source);

// One coloured stretch of the shown source: [start, end).
struct SourceColour {
  int start = 0;
  int end = 0;
  QColor colour;
};
inline bool operator==(const SourceColour& a, const SourceColour& b) {
  return a.start == b.start && a.end == b.end && a.colour == b.colour;
}
// The stretches to colour, in the order they are applied: tags, then
// character references, then escapes, each later one over the earlier.
QList<SourceColour> sourceColours(const QString& text);
extern const QColor kTagColour;
extern const QColor kEntityColour;
extern const QColor kEscapeColour;

class TFormInfo : public PanelForm {
  Q_OBJECT

 public:
  explicit TFormInfo(TMainActivity_LMVIEW& form);

  void prepareInfo();

  QTabWidget* pageControlInfo() const { return pageControlInfo_; }
  FittedImage* image1() const { return image1_; }
  QTextEdit* richEdit1() const { return richEdit1_; }
  QWidget* tabSheetCover() const { return tabSheetCover_; }
  QWidget* tabSheetBookInfo() const { return tabSheetBookInfo_; }
  QWidget* tabSheetSource() const { return tabSheetSource_; }

 private:
  void loadCover();
  void loadSource();
  void pageControlInfoChange();
  void richEdit1Change();
  void setTabShown(QWidget* page, bool shown);

  QTabWidget* pageControlInfo_ = nullptr;
  QWidget* tabSheetCover_ = nullptr;
  QWidget* tabSheetBookInfo_ = nullptr;
  QWidget* tabSheetSource_ = nullptr;
  FittedImage* image1_ = nullptr;
  QTextEdit* richEdit1_ = nullptr;
  QWidget* panelEdit_ = nullptr;
  QWidget* panelDown_ = nullptr;
  QToolButton* speedButtonOk_ = nullptr;
  QToolButton* speedButtonCancel_ = nullptr;
  bool recolouring_ = false;  // colouring changes the text's formats, which reports a change
};

}  // namespace lm
