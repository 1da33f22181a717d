// The table viewer, centred over the page: a tapped table's markup from the
// book, shown as a small HTML page that can be read and scrolled. The page
// is rich text of Qt's own: no script runs, no link is followed and nothing
// is loaded, from the network or from disk.
#pragma once

#include <QTextBrowser>

#include "dialogs/PanelForm.h"

namespace lm {

// The book's table markup with the FictionBook inline elements as their
// HTML counterparts.
QString convertTableMarkup(const QString& source);
// The page around the converted table, in the reader's text font.
QString tablePage(const QString& tableSource, const QString& fontName);

// A browser that loads nothing the page names.
class TableBrowser : public QTextBrowser {
 public:
  using QTextBrowser::QTextBrowser;
  QVariant loadResource(int type, const QUrl& name) override;
};

class TFormShowTable : public PanelForm {
  Q_OBJECT

 public:
  explicit TFormShowTable(TMainActivity_LMVIEW& form);

  void prepareTable();

  QTextBrowser* webBrowser1() const { return webBrowser1_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* panelDown_ = nullptr;
  QToolButton* speedButtonCancel_ = nullptr;
  TableBrowser* webBrowser1_ = nullptr;
};

}  // namespace lm
