/*
 * Builds a tabbed panel for the open book's cover and source text and refills it from the engine
 * binding. Preparing the panel scales the controls, loads the pages and hides tabs the book cannot
 * fill. Source text enters the edit with tabs, line ends and no-break spaces spelled out; the
 * edit's change signal then starts the colouring, which runs again after later edits. Colour
 * ranges therefore index the escaped text, not the book's own source.
 */
#include "dialogs/FormInfo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QImage>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

#include "app/Book.h"
#include "app/Unitmainact.h"
#include "dialogs/FittedImage.h"
#include "dialogs/VisualUtilities.h"

namespace lm {

const QColor kTagColour(67, 160, 71);
const QColor kEntityColour(244, 81, 30);
const QColor kEscapeColour(0, 172, 193);

// Line ends keep the real break after their visible mark, so the text still falls into lines as
// the source does. Backslashes are doubled so that a backslash and an n in the source, shown with
// two backslashes, stay distinct from an escaped line feed.
QString escapeSourceText(const QString& source) {
  QString shown;
  shown.reserve(source.size() + source.size() / 8);
  for (const QChar c : source) {
    switch (c.unicode()) {
      case u'\t': shown += QStringLiteral("\\t"); break;
      case u'\n': shown += QStringLiteral("\\n\n"); break;
      case u'\r': shown += QStringLiteral("\\r\r"); break;
      case u'\\': shown += QStringLiteral("\\\\"); break;
      case 0x00A0: shown += QStringLiteral("\\_"); break;
      default: shown += c; break;
    }
  }
  return shown;
}

// Returns half-open ranges, start included and end not, from three passes: tags, entities,
// escapes. The caller merges them in order, so where ranges overlap the later pass sets the
// colour: an entity inside a tag shows as an entity. A three-character tag followed by "&lt;"
// gives {0, 3} and {3, 7}.
QList<SourceColour> sourceColours(const QString& text) {
  QList<SourceColour> colours;
  const int n = int(text.size());
  int open = -1;
  for (int i = 0; i < n; ++i) {
    if (text[i] == u'<' && open < 0) {
      open = i;
    } else if (text[i] == u'>' && open >= 0) {
      colours.append({open, i + 1, kTagColour});
      open = -1;
    }
  }
  // A tag with no closing bracket is coloured to the end of the text, as happens while one is
  // being typed.
  if (open >= 0) colours.append({open, n, kTagColour});
  open = -1;
  for (int i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (open < 0) {
      if (c == u'&') open = i;
      continue;
    }
    if (c == u'&') continue;  // a further '&' keeps the first
    const bool continues = (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'#';
    if (continues) continue;
    // A semicolon belongs to the entity, while another ending character does not: "&lt;" gives {0,
    // 4} and "&lt " gives {0, 3}. An entity still open when the text ends gets no colour.
    colours.append({open, c == u';' ? i + 1 : i, kEntityColour});
    open = -1;
  }
  for (int i = 0; i < n; ++i) {
    if (text[i] != u'\\') continue;
    colours.append({i, std::min(i + 2, n), kEscapeColour});
    // Skips the second character of the pair, so in a doubled backslash followed by n the n is
    // left plain.
    ++i;
  }
  return colours;
}

TFormInfo::TFormInfo(TMainActivity_LMVIEW& form) : PanelForm(form, QStringLiteral("FormInfo")) {
  closeOnEscapeOnly();
  setFrameShape(QFrame::Box);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);
  pageControlInfo_ = new QTabWidget(this);
  pageControlInfo_->setObjectName(QStringLiteral("PageControlInfo"));
  column->addWidget(pageControlInfo_, 1);

  tabSheetCover_ = new QWidget;
  tabSheetCover_->setObjectName(QStringLiteral("TabSheetCover"));
  auto* coverBox = new QVBoxLayout(tabSheetCover_);
  coverBox->setContentsMargins(2, 2, 2, 2);
  image1_ = new FittedImage(tabSheetCover_);
  image1_->setObjectName(QStringLiteral("Image1"));
  coverBox->addWidget(image1_);
  pageControlInfo_->addTab(tabSheetCover_, QStringLiteral("Cover"));

  tabSheetBookInfo_ = new QWidget;
  tabSheetBookInfo_->setObjectName(QStringLiteral("TabSheetBookInfo"));
  pageControlInfo_->addTab(tabSheetBookInfo_, QStringLiteral("Book Info"));

  tabSheetSource_ = new QWidget;
  tabSheetSource_->setObjectName(QStringLiteral("TabSheetSource"));
  auto* sourceBox = new QVBoxLayout(tabSheetSource_);
  sourceBox->setContentsMargins(0, 0, 0, 0);
  richEdit1_ = new QTextEdit(tabSheetSource_);
  richEdit1_->setObjectName(QStringLiteral("RichEdit1"));
  richEdit1_->setAcceptRichText(false);
  richEdit1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  richEdit1_->setContextMenuPolicy(Qt::NoContextMenu);
  panelEdit_ = new QWidget(tabSheetSource_);
  panelEdit_->setObjectName(QStringLiteral("PanelEdit"));
  sourceBox->addWidget(richEdit1_, 1);
  sourceBox->addWidget(panelEdit_);
  pageControlInfo_->addTab(tabSheetSource_, QStringLiteral("Source"));
  pageControlInfo_->setCurrentWidget(tabSheetSource_);

  panelDown_ = new QWidget(this);
  panelDown_->setObjectName(QStringLiteral("PanelDown"));
  auto* row = new QHBoxLayout(panelDown_);
  speedButtonOk_ = glyphButton(QStringLiteral("SpeedButtonOk"), QStringLiteral("Ok"), kGlyphCheck);
  speedButtonOk_->hide();
  speedButtonCancel_ = glyphButton(QStringLiteral("SpeedButtonCancel"), QStringLiteral("Cancel"), kGlyphCross);
  row->addWidget(speedButtonOk_);
  row->addStretch(1);
  row->addWidget(speedButtonCancel_);
  column->addWidget(panelDown_);

  connect(speedButtonCancel_, &QToolButton::clicked, this, [this] { closePanel(); });
  // Connected after the tabs are added, since adding the first tab and choosing the current one
  // emit currentChanged, and the handler uses speedButtonOk_, which does not exist until the
  // bottom row is built.
  connect(pageControlInfo_, &QTabWidget::currentChanged, this, [this] { pageControlInfoChange(); });
  connect(richEdit1_, &QTextEdit::textChanged, this, [this] { richEdit1Change(); });
}

void TFormInfo::setTabShown(QWidget* page, bool shown) {
  pageControlInfo_->setTabVisible(pageControlInfo_->indexOf(page), shown);
}

void TFormInfo::prepareInfo() {
  scaleBottomPanel(panelDown_, scale());
  scaleBottomPanel(panelEdit_, scale());
  scaleGlyphButton(speedButtonOk_);
  scaleGlyphButton(speedButtonCancel_);
  scaleTabs(pageControlInfo_, scale());
  loadCover();
  const EngineBinding* b = binding();
  setTabShown(tabSheetBookInfo_, b && b->bookOpen);
  loadSource();
  // Called directly because currentChanged stays silent when the same tab remains current, though
  // the book or its editability may have changed.
  pageControlInfoChange();
}

void TFormInfo::loadCover() {
  EngineBinding* b = binding();
  QImage cover;
  if (b && b->bookOpen) {
    // The cover's bytes are decoded where they are: no file shared with
    // other readers is written and read back.
    b->fetchImage(QStringLiteral("*"), false);
    if (const LmImageSource* image = b->imageSource)
      cover.loadFromData(image->bytes, uint(image->byteCount));
  }
  image1_->setImage(cover);
  setTabShown(tabSheetCover_, !cover.isNull());
}

void TFormInfo::loadSource() {
  EngineBinding* b = binding();
  if (!b || !b->bookOpen || !b->hasSourceText) {
    setTabShown(tabSheetSource_, false);
    return;
  }
  setTabShown(tabSheetSource_, true);
  panelEdit_->setVisible(b->sourceEditable);
  QFont font = richEdit1_->font();
  // Truncated, with a floor of 8 pixels: scale 1.5 gives 21, and scale 0.5 gives 7, raised to 8.
  font.setPixelSize(std::max(8, int(14 * scale())));
  richEdit1_->setFont(font);
  richEdit1_->setPlainText(escapeSourceText(b->bookSourceText()));
  richEdit1_->setReadOnly(!b->sourceEditable);
}

void TFormInfo::pageControlInfoChange() {
  const EngineBinding* b = binding();
  QWidget* page = pageControlInfo_->currentWidget();
  speedButtonOk_->setVisible(page == tabSheetBookInfo_ ||
                             (page == tabSheetSource_ && b && b->sourceEditable));
}

void TFormInfo::richEdit1Change() {
  // Changing formats makes the edit emit textChanged again. The flag stays set until endEditBlock
  // has delivered that signal; clearing it sooner would make this handler call itself without end.
  if (recolouring_) return;
  recolouring_ = true;
  QTextDocument* document = richEdit1_->document();
  // Positions in the plain text are the document's: a block break counts one.
  const QString text = document->toPlainText();
  QTextCursor cursor(document);
  cursor.beginEditBlock();
  // An empty format: the text takes the edit's own colour, whatever it is then.
  cursor.select(QTextCursor::Document);
  cursor.setCharFormat(QTextCharFormat());
  for (const SourceColour& stretch : sourceColours(text)) {
    QTextCharFormat format;
    format.setForeground(stretch.colour);
    cursor.setPosition(stretch.start);
    cursor.setPosition(stretch.end, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(format);
  }
  cursor.endEditBlock();
  recolouring_ = false;
}

}  // namespace lm
