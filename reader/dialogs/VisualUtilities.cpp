/*
 * Turns design sizes into whole pixels and applies them to widgets as fonts, margins, fixed sizes
 * or geometry. Controls in a panel's layout get their margins from a box layout wrapped around
 * them, while controls of a setting row are positioned directly from the row's current size, so
 * those functions must run again when the row is resized. Many functions resolve the scale once
 * and pass it on; resolving a non-negative scale again leaves it unchanged. Global state supplies
 * the default scale, the font family and the text height behind the tree's items.
 */
#include "dialogs/VisualUtilities.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>

#include <cmath>

#include "app/Mainapp.h"
#include "settings/Pref.h"

namespace lm {

namespace {

void setPixelFont(QWidget* widget, const QString& family, int pixels) {
  QFont font = widget->font();
  if (!family.isEmpty()) font.setFamily(family);
  // Qt accepts only pixel sizes above zero, and a tiny scale can truncate to 0.
  font.setPixelSize(std::max(pixels, 1));
  widget->setFont(font);
}

void setInterfaceFont(QWidget* widget, float scale) {
  setPixelFont(widget, interfaceFontFamily(), scaledPixels(14, scale));
}

// Half the row's width less the scaled term, truncated once.
int halfRowWidth(const QWidget* row, double designPixels, float scale) {
  // The scale must already be resolved here, as a negative one would widen the result. A row of
  // 801 pixels at scale 1.5 with 34 design pixels gives 400 - 51 = 349.
  return int(std::trunc((row->width() >> 1) - designPixels * scale));
}

// Every item of a list or tree drawn in rows of one height.
class FixedHeightItems : public QStyledItemDelegate {
 public:
  FixedHeightItems(QObject* parent, int height) : QStyledItemDelegate(parent), height_(height) {}
  void setHeight(int height) { height_ = height; }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), height_);
  }

 private:
  int height_;
};

void setItemHeight(QAbstractItemView* view, int height) {
  // A delegate set by an earlier call is reused, so repeated rescaling does not pile up delegates
  // owned by the view. The new height raises no signal of its own, hence the explicit relayout at
  // the end.
  if (auto* items = dynamic_cast<FixedHeightItems*>(view->itemDelegate())) {
    items->setHeight(height);
  } else {
    view->setItemDelegate(new FixedHeightItems(view, height));
  }
  view->doItemsLayout();
}

const QString kMarginBox = QStringLiteral("marginBox");

// The box layout that holds the widget, searched from `layout` down.
QBoxLayout* holderOf(QLayout* layout, QWidget* widget) {
  if (!layout) return nullptr;
  // indexOf sees only direct items, so nested layouts need the recursion below. Items that are no
  // layout pass null down, which the first check ends.
  if (auto* box = qobject_cast<QBoxLayout*>(layout); box && box->indexOf(widget) >= 0) return box;
  for (int i = 0; i < layout->count(); ++i)
    if (QBoxLayout* found = holderOf(layout->itemAt(i)->layout(), widget)) return found;
  return nullptr;
}

// Margins around a control in its panel's layout: the control is moved,
// once, into a box of its own whose contents margins are the margins.
void setControlMargins(QWidget* control, const QMargins& margins) {
  QWidget* parent = control->parentWidget();
  QBoxLayout* holder = holderOf(parent ? parent->layout() : nullptr, control);
  // A control that sits in no box layout is left as it is, without margins.
  if (!holder) return;
  // The object name marks a box made by an earlier call. Without this test each rescale would wrap
  // the control once more and the margins would add up.
  if (holder->objectName() != kMarginBox) {
    // Position and stretch are read before the removal, because afterwards the holder no longer
    // knows them; the new box takes over both, so the panel keeps its order and proportions.
    const int index = holder->indexOf(control);
    const int stretch = holder->stretch(index);
    holder->removeWidget(control);
    auto* box = new QVBoxLayout;
    box->setObjectName(kMarginBox);
    box->setSpacing(0);
    box->addWidget(control);
    holder->insertLayout(index, box, stretch);
    holder = box;
  }
  holder->setContentsMargins(margins);
}

QMargins allSides(int pixels) { return QMargins(pixels, pixels, pixels, pixels); }

// A control aligned right in its row, with the given margins.
void placeRight(QWidget* control, const QWidget* row, int width, int side, int top, int bottom) {
  // A row lower than its two margins gives height 0 rather than a negative one.
  int height = std::max(row->height() - top - bottom, 0);
  control->setGeometry(row->width() - side - width, top, std::max(width, 0), height);
}

}  // namespace

float resolveScale(float scale) { return scale < 0 ? getGlobals().scale : scale; }

QString interfaceFontFamily() {
  const Pref* pref = getGlobals().settings;
  return pref ? pref->interfacefont : QString();
}

int scaledPixels(double designPixels, float scale) {
  // Truncates toward zero, never rounds: 14 design pixels at scale 1.25 are 17.5 and become 17.
  return int(std::trunc(designPixels * resolveScale(scale)));
}

QColor colourOf(LmColorRef c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

int rowHeight(float scale) { return scaledPixels(58, scale); }

void setIconGlyph(QAbstractButton* button, char16_t glyph, float scale, int64_t colour) {
  scale = resolveScale(scale);
  button->setFixedWidth(scaledPixels(58, scale));
  setPixelFont(button, kIconFontFamily, scaledPixels(32, scale));
  button->setText(QString(QChar(glyph)));
  // The colour is 64 bits wide so that -1 stays distinct from every 32-bit colour value.
  if (colour != -1) {
    QPalette palette = button->palette();
    QColor text(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::WindowText, text);
    button->setPalette(palette);
  }
}

void paintSeparatorLine(QWidget* box, const QColor& colour) {
  // Qt lets a painter open on a widget only during that widget's paint event, so this must be
  // called from there.
  QPainter painter(box);
  painter.fillRect(box->rect(), colour);
}

void scaleBottomPanel(QWidget* panel, float scale) { panel->setFixedHeight(scaledPixels(58, scale)); }

void scaleTabs(QTabWidget* tabs, float scale) {
  scale = resolveScale(scale);
  QTabBar* bar = tabs->tabBar();
  setPixelFont(bar, QString(), scaledPixels(14, scale));
  // Every tab the same size, whatever its caption.
  const QSize tab = tabSize(scale);
  // The style sheet takes the same numbers that tabSize reports, so code that lays out its own
  // tabs from tabSize matches this bar.
  bar->setStyleSheet(QStringLiteral("QTabBar::tab { height: %1px; width: %2px; }")
                         .arg(tab.height())
                         .arg(tab.width()));
}

QSize tabSize(float scale) { return QSize(scaledPixels(140, scale), scaledPixels(48, scale)); }

void scaleStaticText(QLabel* text, float scale) {
  int margin = scaledPixels(17, scale);
  text->setContentsMargins(margin, margin, margin, margin);
  setPixelFont(text, interfaceFontFamily(), scaledPixels(17, scale));
}

void scaleClientMargins(QWidget* control, float scale) {
  setControlMargins(control, allSides(scaledPixels(17, scale)));
}

void scaleInputBox(QWidget* box, float scale) {
  // The empty family makes setPixelFont keep the one the box already has.
  setPixelFont(box, QString(), scaledPixels(17, scale));
  setControlMargins(box, allSides(scaledPixels(17, scale)));
}

void scaleTreeView(QTreeView* tree, float scale) {
  scale = resolveScale(scale);
  setInterfaceFont(tree, scale);
  setControlMargins(tree, allSides(scaledPixels(17, scale)));
  // The bars' sample at 14 x scale pixels, measured by the status painter.
  setItemHeight(tree, std::max(int(std::trunc(2.1 * getGlobals().smallTextHeight)), 1));
}

void scalePanelControl(QWidget* control, float scale) {
  const int side = int(std::trunc(17 * scale));
  setPixelFont(control, interfaceFontFamily(), int(std::trunc(14 * scale)));
  // The margins lie outside the fixed width: at scale 1 the control is 80 pixels wide and takes 17
  // + 80 + 17 = 114 in the panel.
  setControlMargins(control, QMargins(side, 0, side, 0));
  control->setFixedWidth(int(std::trunc(80 * scale)));
}

void layoutEditBox(QLineEdit* edit, QWidget* row, float scale, EditAlignment alignment, QRect area) {
  scale = resolveScale(scale);
  const int margin = scaledPixels(17, scale);
  setInterfaceFont(edit, scale);
  // The left-aligned box is placed by its panel's layout and ignores the row and the area; the
  // other case sets the geometry itself and needs both.
  if (alignment == EditAlignment::Left) {
    edit->setFixedWidth(scaledPixels(80, scale));
    setControlMargins(edit, allSides(margin));
    return;
  }
  const int side = numberEditSideMargin(row->width(), scale);
  const QRect inside = area.adjusted(side, margin, -side, -margin);
  edit->setGeometry(inside.x(), inside.y(), std::max(inside.width(), 0), std::max(inside.height(), 0));
}

void layoutRowLabel(QLabel* label, QWidget* row, float scale) {
  scale = resolveScale(scale);
  int side = scaledPixels(17, scale);
  int vertical = scaledPixels(8.5, scale);
  label->setWordWrap(true);
  label->setAttribute(Qt::WA_TranslucentBackground);
  setInterfaceFont(label, scale);
  // Width and side margins together make up half the row: 800 pixels at scale 1 give 400 - 34 =
  // 366, plus 17 on either side.
  int width = halfRowWidth(row, 34, scale);
  label->setGeometry(side, vertical, std::max(width, 0), std::max(row->height() - 2 * vertical, 0));
}

void layoutRowCheckBox(QCheckBox* check, QWidget* row, float scale) {
  scale = resolveScale(scale);
  int margin = scaledPixels(17, scale);
  setInterfaceFont(check, scale);
  // The same half-row width as the label's, counted from the right edge, keeps the two controls
  // from overlapping.
  placeRight(check, row, halfRowWidth(row, 34, scale), margin, margin, margin);
}

void layoutRowSwatch(QLabel* swatch, QWidget* row, float scale) {
  scale = resolveScale(scale);
  int margin = scaledPixels(17, scale);
  setInterfaceFont(swatch, scale);
  placeRight(swatch, row, halfRowWidth(row, 34, scale), margin, margin, margin);
}

void layoutRowCombo(QComboBox* list, QWidget* row, float scale) {
  scale = resolveScale(scale);
  int margin = scaledPixels(17, scale);
  setInterfaceFont(list, scale);
  setItemHeight(list->view(), scaledPixels(21, scale));
  int width = std::max(halfRowWidth(row, 34, scale), 0);
  // The list keeps its own height; no bottom margin.
  int height = std::min(list->sizeHint().height(), std::max(row->height() - margin, 0));
  list->setGeometry(row->width() - margin - width, margin, width, height);
}

int numberEditSideMargin(int rowWidth, float scale) {
  // At scale 1 a row of 800 gives 400 - 238 = 162, so 81 on each side; a row of 400 gives a
  // negative number and therefore no margin.
  int w = int(std::trunc((rowWidth >> 1) - 238 * resolveScale(scale)));
  return w > 0 ? w / 2 : 0;
}

void layoutNumberRow(QAbstractButton* minus, QLineEdit* edit, QAbstractButton* plus, QWidget* row,
                     float scale) {
  scale = resolveScale(scale);
  int side = scaledPixels(17, scale);
  int buttonTop = scaledPixels(12.75, scale);
  int buttonWidth = scaledPixels(34, scale);
  int buttonHeight = std::max(row->height() - 2 * buttonTop, 0);
  for (QAbstractButton* button : {minus, plus}) setPixelFont(button, kIconFontFamily, scaledPixels(17, scale));
  // The caption label with its margins holds the left half; the buttons
  // stand at both ends of the right half.
  int labelEnd = 2 * side + std::max(halfRowWidth(row, 34, scale), 0);
  minus->setGeometry(labelEnd + side, buttonTop, buttonWidth, buttonHeight);
  plus->setGeometry(row->width() - side - buttonWidth, buttonTop, buttonWidth, buttonHeight);
  // The edit box fills what the buttons and their margins leave, centred
  // and kept narrow in a wide row.
  const int left = labelEnd + 2 * side + buttonWidth;
  // In the same row the area runs from 468 to 732, 264 pixels. layoutEditBox takes 81 off each
  // side, which leaves a box 102 wide at 549.
  const int right = row->width() - 2 * side - buttonWidth;
  layoutEditBox(edit, row, scale, EditAlignment::Client, QRect(left, 0, right - left, row->height()));
}

}  // namespace lm
