/*
 * Connects each kind of control to the settings field behind it. createSettingRow picks the class
 * and builds the controls; loadValue copies the field into the control. In the other direction a
 * signal or click leads to a handler that reads the control, drops a value equal to the stored
 * one, writes the field and calls stored(), which runs the refresh hook. Loading must not look
 * like an edit, so the check, number and list rows silence their signals while they fill the
 * control.
 */
#include "dialogs/SettingRows.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "app/FontMatch.h"
#include "dialogs/SettingText.h"
#include "dialogs/VisualUtilities.h"

namespace lm {

// ---- base ------------------------------------------------------------------

TBaseValueEdit::~TBaseValueEdit() = default;

// Derived versions call this first, because their controls are children of the panel made here.
// They hand their binding over by move, so after the call they must read binding_ and not the
// parameter.
void TBaseValueEdit::buildControls(QWidget* box, uint32_t kind, SettingBinding binding,
                                   const QString& caption) {
  kind_ = kind;
  caption_ = caption;
  box_ = box;
  binding_ = std::move(binding);
  panel_ = new QWidget(box);
  panel_->setAutoFillBackground(false);
  // layoutControls is virtual, so this one filter lays out a derived row's controls too.
  panel_->installEventFilter(this);
  label_ = new QLabel(caption, panel_);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  if (auto* stack = box->layout()) stack->addWidget(panel_);
}

void TBaseValueEdit::layoutControls() {
  panel_->setFixedHeight(rowHeight(scale_));
  layoutRowLabel(label_, panel_, scale_);
}

bool TBaseValueEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panel_ && event->type() == QEvent::Resize) layoutControls();
  return QObject::eventFilter(watched, event);
}

// To be called after the field has been written, since the hook receives the row and may read the
// new value through it.
void TBaseValueEdit::stored() {
  if (refresh_) refresh_(*this);
}

// ---- check rows ------------------------------------------------------------

void TBoolValueEdit::buildControls(QWidget* box, uint32_t kind, SettingBinding binding,
                                   const QString& caption) {
  TBaseValueEdit::buildControls(box, kind, std::move(binding), caption);
  check_ = new QCheckBox(panel());
  connect(check_, &QCheckBox::clicked, this, [this] { onCheckClick(); });
}

void TBoolValueEdit::layoutControls() {
  TBaseValueEdit::layoutControls();
  layoutRowCheckBox(check_, panel(), scale());
}

// The plain flag wins when both are bound; with neither the result is false. A byte counts as set
// for any value but 0: a stored 2 shows as checked and becomes 1 only after being switched off and
// on again.
bool TBoolValueEdit::storedFlag() const {
  if (binding_.flag) return *binding_.flag;
  return binding_.byteFlag && *binding_.byteFlag != 0;
}

void TBoolValueEdit::loadValue() {
  QSignalBlocker quiet(check_);
  check_->setChecked(storedFlag());
}

void TBoolValueEdit::onCheckClick() {
  bool checked = check_->isChecked();
  if (checked == storedFlag()) return;
  if (binding_.flag) *binding_.flag = checked;
  if (binding_.byteFlag) *binding_.byteFlag = checked ? 1 : 0;
  stored();
}

// ---- number rows -----------------------------------------------------------

void TNumberRow::buildControls(QWidget* box, uint32_t kind, SettingBinding binding,
                               const QString& caption) {
  TBaseValueEdit::buildControls(box, kind, std::move(binding), caption);
  minus_ = new QToolButton(panel());
  minus_->setText(QString(QChar(kGlyphMinus)));
  minus_->setAutoRaise(true);
  edit_ = new QLineEdit(panel());
  edit_->setAlignment(Qt::AlignCenter);
  if (binding_.maxChars > 0) edit_->setMaxLength(binding_.maxChars);
  plus_ = new QToolButton(panel());
  plus_->setText(QString(QChar(kGlyphPlus)));
  plus_->setAutoRaise(true);
  connect(minus_, &QToolButton::clicked, this, [this] { onMinusClick(); });
  connect(plus_, &QToolButton::clicked, this, [this] { onPlusClick(); });
  // textChanged, unlike textEdited, also fires for setText. The minus and plus buttons rely on
  // that: they only set the text, and onEditChange stores it.
  connect(edit_, &QLineEdit::textChanged, this, [this] {
    if (!loading_) onEditChange();
  });
}

void TNumberRow::layoutControls() {
  TBaseValueEdit::layoutControls();
  layoutNumberRow(minus_, edit_, plus_, panel(), scale());
}

// setText emits textChanged before it returns, so the flag covers just this one call.
void TNumberRow::showText(const QString& text) {
  loading_ = true;
  edit_->setText(text);
  loading_ = false;
}

void TIntValueEdit::loadValue() { showText(QString::number(*binding_.intValue)); }

// Runs at each change of the text. With limits 50 and 150, typing 120 passes through 1, 12 and 120
// and yields 50, 50 and 120; the second 50 equals the stored value and is skipped. Writing the
// clamped number back would disturb the typing after the first digit.
void TIntValueEdit::onEditChange() {
  std::optional<int> typed = parseIntText(edit_->text());
  if (!typed) return;
  // The box keeps what was typed; only the stored value is clamped.
  int value = std::clamp(*typed, binding_.minimum, binding_.maximum);
  if (value == *binding_.intValue) return;
  *binding_.intValue = value;
  stored();
}

// Steps from the number shown, which can lie outside the limits, not from the stored one. An empty
// result from stepIntDown leaves the box as it is; otherwise the new text triggers onEditChange.
void TIntValueEdit::onMinusClick() {
  std::optional<int> v = parseIntText(edit_->text());
  if (!v) return;
  if (auto next = stepIntDown(*v, binding_.step, binding_.minimum))
    edit_->setText(QString::number(*next));
}

void TIntValueEdit::onPlusClick() {
  std::optional<int> v = parseIntText(edit_->text());
  if (!v) return;
  if (auto next = stepIntUp(*v, binding_.step, binding_.maximum))
    edit_->setText(QString::number(*next));
}

void TFloatValueEdit::loadValue() { showText(formatFloatText(*binding_.floatValue)); }

void TFloatValueEdit::onEditChange() {
  std::optional<float> typed = parseFloatText(edit_->text());
  if (!typed) return;
  float value = std::clamp(*typed, binding_.floatMinimum, binding_.floatMaximum);
  if (value == *binding_.floatValue) return;
  *binding_.floatValue = value;
  stored();
}

void TFloatValueEdit::onMinusClick() {
  std::optional<float> v = parseFloatText(edit_->text());
  if (!v) return;
  if (auto next = stepFloatDown(*v, binding_.floatStep, binding_.floatMinimum))
    edit_->setText(formatFloatText(*next));
}

void TFloatValueEdit::onPlusClick() {
  std::optional<float> v = parseFloatText(edit_->text());
  if (!v) return;
  if (auto next = stepFloatUp(*v, binding_.floatStep, binding_.floatMaximum))
    edit_->setText(formatFloatText(*next));
}

// ---- list rows -------------------------------------------------------------

void TTextListValueEdit::buildControls(QWidget* box, uint32_t kind, SettingBinding binding,
                                       const QString& caption) {
  TBaseValueEdit::buildControls(box, kind, std::move(binding), caption);
  combo_ = new QComboBox(panel());
  combo_->setEditable(false);
  connect(combo_, &QComboBox::currentIndexChanged, this, [this] {
    if (!loading_) onListChange();
  });
}

void TTextListValueEdit::layoutControls() {
  TBaseValueEdit::layoutControls();
  layoutRowCombo(combo_, panel(), scale());
}

// The flag has to cover the whole refill: clear() moves the index to -1 and adding to an empty
// list selects entry 0, and a handler could store either as the user's choice. A selection of -1
// leaves the box blank.
void TTextListValueEdit::fill(const QStringList& entries, int selected, int dropDownCount) {
  loading_ = true;
  combo_->clear();
  combo_->addItems(entries);
  combo_->setCurrentIndex(selected);
  combo_->setMaxVisibleItems(std::max(dropDownCount, 1));
  loading_ = false;
}

// Stops at the capacity when the buffer has no zero, so it reads no further than the field. The
// cast relies on LmWChar being 16 bits wide.
static QString bufferText(const LmWChar* buffer, int capacity) {
  int length = 0;
  while (length < capacity && buffer[length] != 0) ++length;
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length);
}

void TTextListValueEdit::loadValue() {
  const QStringList& names = binding_.names;
  const QString stored = bufferText(binding_.fontName, binding_.fontCapacity);
  int selected = int(names.indexOf(stored));
  // A family that is not installed shows the one drawn in its place; the
  // stored name stays until the user picks another.
  if (selected < 0 && !stored.isEmpty()) selected = int(names.indexOf(drawnFamily(stored)));
  fill(names, selected, std::min(int(names.size()), 16));
}

void TTextListValueEdit::onListChange() {
  QString name = combo_->currentText();
  if (name == bufferText(binding_.fontName, binding_.fontCapacity)) return;
  // A name that does not fit with its terminating zero is not taken.
  if (name.size() >= binding_.fontCapacity) return;
  // The name is shorter than the capacity here, so the zero has a place: with 64, a name of 63
  // characters fills 0 to 62 and the zero goes to 63.
  std::copy_n(reinterpret_cast<const LmWChar*>(name.utf16()), name.size(), binding_.fontName);
  binding_.fontName[name.size()] = 0;
  stored();
}

void TText2IntListValueEdit::loadValue() {
  const QVector<int32_t>& values = binding_.values;
  int selected = int(values.lastIndexOf(*binding_.intValue));
  // A stored value no caption stands for keeps its value; the first is shown.
  if (selected < 0 && !binding_.names.isEmpty()) selected = 0;
  int captions = int(binding_.names.size());
  // One line more than there are captions, up to 8: 4 captions give 5, 7 or more give 8.
  fill(binding_.names, selected, captions < 7 ? captions + 1 : 8);
}

void TText2IntListValueEdit::onListChange() {
  int index = combo_->currentIndex();
  // The index counts captions, so it is checked against the separate list of values as well; -1
  // means nothing is selected.
  if (index < 0 || index >= binding_.values.size()) return;
  int32_t value = binding_.values[index];
  if (value == *binding_.intValue) return;
  *binding_.intValue = value;
  stored();
}

// Looked up at each use, so after a switch between day and night the next change goes to the other
// set; the control shows that set only once loadValue runs again. Without a day flag the day set
// is used.
QString* TImageListValueEdit::activeName() const {
  return (binding_.day && !*binding_.day) ? binding_.nightSkin : binding_.daySkin;
}

void TImageListValueEdit::loadValue() {
  const QStringList& skins = binding_.names;
  const QString& name = *activeName();
  int selected = name.isEmpty() ? -1 : int(skins.lastIndexOf(name));
  // An empty name and a skin that is not in the list both show the first entry; the stored name is
  // untouched.
  if (selected < 0 && !skins.isEmpty()) selected = 0;
  fill(skins, selected, std::min(int(skins.size()), 16));
}

void TImageListValueEdit::onListChange() {
  int index = combo_->currentIndex();
  if (index < 0) return;
  // The first entry is "none": no skin.
  QString name = index == 0 ? QString() : combo_->currentText();
  QString* target = activeName();
  if (name == *target) return;
  *target = name;
  stored();
}

// ---- colour rows -----------------------------------------------------------

void TColorValueEdit::buildControls(QWidget* box, uint32_t kind, SettingBinding binding,
                                    const QString& caption) {
  TBaseValueEdit::buildControls(box, kind, std::move(binding), caption);
  swatch_ = new QLabel(panel());
  swatch_->setAutoFillBackground(true);
  // A QLabel has no click signal, so the event filter catches the mouse release instead.
  swatch_->installEventFilter(this);
}

void TColorValueEdit::layoutControls() {
  TBaseValueEdit::layoutControls();
  layoutRowSwatch(swatch_, panel(), scale());
}

LmColorRef* TColorValueEdit::activeColour() const {
  return (binding_.day && !*binding_.day) ? binding_.nightColour : binding_.dayColour;
}

void TColorValueEdit::paintSwatch(LmColorRef colour) {
  shown_ = colour;
  QPalette palette = swatch_->palette();
  // Colours are stored red in the low byte.
  palette.setColor(QPalette::Window, QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
  swatch_->setPalette(palette);
}

void TColorValueEdit::loadValue() { paintSwatch(*activeColour()); }

// Unpacks and packs in the same order as paintSwatch: red 1, green 2 and blue 3 make 0x030201.
// Cancelling the dialog gives an invalid colour, returned as nullopt.
static std::optional<LmColorRef> askColour(LmColorRef current, QWidget* parent) {
  QColor preset(current & 0xFF, (current >> 8) & 0xFF, (current >> 16) & 0xFF);
  QColor chosen = QColorDialog::getColor(preset, parent);
  if (!chosen.isValid()) return std::nullopt;
  return LmColorRef(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
}

void TColorValueEdit::onSwatchClick() {
  std::optional<LmColorRef> chosen = picker_ ? picker_(shown_) : askColour(shown_, panel());
  if (!chosen) return;
  paintSwatch(*chosen);
  // Looked up after the picker returns, so the colour goes to the set in force at that moment.
  LmColorRef* target = activeColour();
  if (*chosen == *target) return;
  *target = *chosen;
  stored();
}

bool TColorValueEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == swatch_ && event->type() == QEvent::MouseButtonRelease) {
    onSwatchClick();
    return true;
  }
  // The base still has to see the panel's resize events, or the row would not be laid out again.
  return TBaseValueEdit::eventFilter(watched, event);
}

// ---- factory ---------------------------------------------------------------

TBaseValueEdit* createSettingRow(QWidget* box, uint32_t kind, const SettingBinding& binding,
                                 const QString& caption) {
  if (!box) return nullptr;
  TBaseValueEdit* row = nullptr;
  // The refresh bits lie above the low byte: 0x107 is a choice row that refreshes the profile.
  switch (kind & 0xFF) {
    case kBoolRow: row = new TBoolValueEdit; break;
    case kIntRow: row = new TIntValueEdit; break;
    case kFontRow: row = new TTextListValueEdit; break;
    case kChoiceRow: row = new TText2IntListValueEdit; break;
    case kColourRow: row = new TColorValueEdit; break;
    case kSkinRow: row = new TImageListValueEdit; break;
    case kFloatRow: row = new TFloatValueEdit; break;
    default: return nullptr;
  }
  // The box owns the row from here on. The controls are built in a separate call because a base
  // constructor could not reach the derived buildControls. The row comes back with no value loaded
  // and no hook set.
  row->setParent(box);
  row->buildControls(box, kind, binding, caption);
  return row;
}

}  // namespace lm
