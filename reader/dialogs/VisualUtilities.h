// Sizes the dialogs' controls for the display scale (layouts are designed
// at 96 dots per inch), gives them the interface font and draws tool-button
// glyphs from the icon font. Every size is truncated to whole pixels; a
// negative scale means the reader's global display scale.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>

#include "lumcore/lumcore.h"

class QAbstractButton;
class QColor;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QCheckBox;
class QTreeView;
class QWidget;

namespace lm {

inline constexpr char16_t kGlyphCheck = 0xE876;
inline constexpr char16_t kGlyphCross = 0xE5CD;
inline constexpr char16_t kGlyphMinus = 0xE15B;
inline constexpr char16_t kGlyphPlus = 0xE145;
inline const QString kIconFontFamily = QStringLiteral("Material Icons");

// A negative scale stands for the reader's display scale.
float resolveScale(float scale);
// The interface font of the settings; empty before they exist.
QString interfaceFontFamily();

// A colour reference holds red in the low byte, then green, then blue.
QColor colourOf(LmColorRef colour);

int scaledPixels(double designPixels, float scale);
int rowHeight(float scale);

// colour: -1 keeps the style's colour; otherwise red in the low byte.
void setIconGlyph(QAbstractButton* button, char16_t glyph, float scale, int64_t colour);
void paintSeparatorLine(QWidget* box, const QColor& colour);
void scaleBottomPanel(QWidget* panel, float scale);
void scaleTabs(QTabWidget* tabs, float scale);
// The size of every tab of a scaled page control.
QSize tabSize(float scale);
void scaleStaticText(QLabel* text, float scale);
// A control filling its place in a panel's layout, 17 x scale from every side.
void scaleClientMargins(QWidget* control, float scale);
// The search box: its own family at 17 x scale pixels, 17 x scale margins.
void scaleInputBox(QWidget* box, float scale);
// Result trees: the interface font, margins, and items 2.1 times the height
// of the bars' small sample text.
void scaleTreeView(QTreeView* tree, float scale);
// A panel's radio buttons; unlike the others it takes its scale as given.
void scalePanelControl(QWidget* control, float scale);

// Where an edit box sits: filling a number row's middle, or a fixed width
// at the left of a panel.
enum class EditAlignment { Client, Left };
// area: the part of the row the edit box fills (Client only).
void layoutEditBox(QLineEdit* edit, QWidget* row, float scale, EditAlignment alignment, QRect area = {});

// Setting rows: each control placed inside its row's panel.
void layoutRowLabel(QLabel* label, QWidget* row, float scale);
void layoutRowCheckBox(QCheckBox* check, QWidget* row, float scale);
void layoutRowSwatch(QLabel* swatch, QWidget* row, float scale);
void layoutRowCombo(QComboBox* list, QWidget* row, float scale);
void layoutNumberRow(QAbstractButton* minus, QLineEdit* edit, QAbstractButton* plus, QWidget* row,
                     float scale);
// Side margin of a number row's edit box: a wide row centres a narrower box.
int numberEditSideMargin(int rowWidth, float scale);

}  // namespace lm
