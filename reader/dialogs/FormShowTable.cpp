/*
 * Wraps a table's markup from the engine binding in an HTML page and shows it in a text browser
 * that loads nothing. prepareTable drives it: tablePage builds the page around the output of
 * convertTableMarkup, and the result replaces whatever the browser held. It has to run before each
 * show. Without settings the font name is empty, and without a binding the table is; a page is
 * made in both cases.
 */
#include "dialogs/FormShowTable.h"

#include <QHBoxLayout>
#include <QRegularExpression>
#include <QToolButton>

#include "app/Book.h"
#include "app/Mainapp.h"
#include "app/Unitmainact.h"
#include "dialogs/VisualUtilities.h"
#include "settings/Pref.h"

namespace lm {

// Plain text replacement, with no parsing. The patterns stop before the closing bracket, so an
// emphasis tag with attributes becomes an i tag with the same attributes. Matching is
// case-sensitive, and only the l: prefix of href is handled.
QString convertTableMarkup(const QString& source) {
  static const char16_t* const kReplacements[][2] = {
      {u" l:href", u" href"},
      {u"<emphasis", u"<i"},
      {u"</emphasis", u"</i"},
      {u"<strong", u"<b"},
      {u"</strong", u"</b"},
      {u"<underline", u"<u"},
      {u"</underline", u"</u"},
      {u"<strikethrough", u"<strike"},
      {u"</strikethrough", u"</strike"},
      {u"<image", u"<img"},
      {u"</image", u"</img"},
  };
  QString text = source;
  for (const auto& pair : kReplacements)
    text.replace(QString::fromUtf16(pair[0]), QString::fromUtf16(pair[1]), Qt::CaseSensitive);
  return text;
}

QString tablePage(const QString& tableSource, const QString& fontName) {
  // The font name comes from the settings file: nothing in it may end the
  // quoted family or the style sheet.
  QString family = fontName;
  // "My'Font;" becomes "MyFont", while letters, digits and spaces pass unchanged.
  family.remove(QRegularExpression(QStringLiteral("['\"\\\\<>;{}]")));
  const QString crlf = QStringLiteral("\r\n");
  // The table source, unlike the font name, goes in unescaped because it has to remain markup;
  // TableBrowser is what refuses the resources it names.
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"Unicode\" ?><html><head>") + crlf +
         QStringLiteral("<style type=\"text/css\">") + crlf +
         QStringLiteral("BODY {background: #CFD8DC; color: #000; font-family: '") + family +
         QStringLiteral("';}") + crlf +
         QStringLiteral("TABLE {border: 1px solid #888; border-collapse: collapse; min-width: 50px; "
                        "width=100%;}") +
         crlf + QStringLiteral("TD, TH {border: 1px solid #888; padding: 1em;}") + crlf +
         QStringLiteral("TH {color: #000; text-align: center;}") + crlf + QStringLiteral("</style>") +
         QStringLiteral("</head><body oncontextmenu=\"return false\">") + crlf +
         convertTableMarkup(tableSource) + crlf + QStringLiteral("</body></html>");
}

// The base class would read local files for images and style sheets; an empty value leaves them
// out.
QVariant TableBrowser::loadResource(int, const QUrl&) { return {}; }

TFormShowTable::TFormShowTable(TMainActivity_LMVIEW& form)
    : PanelForm(form, QStringLiteral("FormShowTable")) {
  closeOnEscapeOnly();
  setFrameShape(QFrame::Box);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  webBrowser1_ = new TableBrowser(this);
  webBrowser1_->setObjectName(QStringLiteral("WebBrowser1"));
  // A click on a link then only emits a signal, and nothing here is connected to it, so the page
  // stays in place.
  webBrowser1_->setOpenLinks(false);
  webBrowser1_->setOpenExternalLinks(false);
  webBrowser1_->setContextMenuPolicy(Qt::NoContextMenu);
  column->addWidget(webBrowser1_, 1);
  panelDown_ = new QWidget(this);
  panelDown_->setObjectName(QStringLiteral("PanelDown"));
  auto* row = new QHBoxLayout(panelDown_);
  speedButtonCancel_ = glyphButton(QStringLiteral("SpeedButtonCancel"), QStringLiteral("Cancel"), kGlyphCross);
  row->addStretch(1);
  row->addWidget(speedButtonCancel_);
  column->addWidget(panelDown_);
  connect(speedButtonCancel_, &QToolButton::clicked, this, [this] { closePanel(); });
}

void TFormShowTable::prepareTable() {
  scaleBottomPanel(panelDown_, scale());
  scaleGlyphButton(speedButtonCancel_);
  const Pref* pref = getGlobals().settings;
  // The stored name is read as UTF-16 up to its terminating zero.
  const QString font = pref ? QString::fromUtf16(pref->current.profile.fontname) : QString();
  const EngineBinding* b = binding();
  webBrowser1_->clear();
  webBrowser1_->setHtml(tablePage(b ? b->tableSource : QString(), font));
}

void TFormShowTable::showEvent(QShowEvent* event) {
  PanelForm::showEvent(event);
  // With the focus in the browser, the arrow and page keys scroll the table without a click first.
  webBrowser1_->setFocus();
}

}  // namespace lm
