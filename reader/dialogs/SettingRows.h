// One editable row of the settings dialog: a caption on the left, a control
// on the right, bound to one settings field that every change writes at
// once. What a change refreshes is named by the row's kind bits and done by
// the dialog through the row's refresh hook.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <functional>
#include <optional>

#include "lumcore/lumcore.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

namespace lm {

// Low byte of a row's kind: its class.
enum RowClass : uint32_t {
  kBoolRow = 1,
  kIntRow = 2,
  kFontRow = 6,
  kChoiceRow = 7,
  kColourRow = 8,
  kSkinRow = 9,
  kFloatRow = 10,
};

// Refresh bits of a row's kind.
constexpr uint32_t kRefreshProfile = 0x100;
constexpr uint32_t kRefreshBarColours = 0x800;
constexpr uint32_t kRefreshBars = 0x1000;
constexpr uint32_t kRefreshEngineOptions = 0x2000;

// Where a row's value lives; only the members of the row's class are used.
struct SettingBinding {
  bool* flag = nullptr;          // check rows on a plain settings flag
  uint8_t* byteFlag = nullptr;   // check rows on a display-profile flag
  int32_t* intValue = nullptr;   // number and choice rows
  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t step = 1;
  int32_t maxChars = 0;          // number and float rows
  float* floatValue = nullptr;
  float floatMinimum = 0;
  float floatMaximum = 0;
  float floatStep = 1;
  LmWChar* fontName = nullptr;   // font rows: a zero-terminated buffer
  int32_t fontCapacity = 64;
  QStringList names;             // font names, skin names or choice captions
  QVector<int32_t> values;       // choice rows: one value a caption
  LmColorRef* dayColour = nullptr;
  LmColorRef* nightColour = nullptr;
  QString* daySkin = nullptr;
  QString* nightSkin = nullptr;
  const bool* day = nullptr;     // colour and skin rows edit the set in force
};

class TBaseValueEdit : public QObject {
  Q_OBJECT
 public:
  ~TBaseValueEdit() override;

  uint32_t kind() const { return kind_; }
  RowClass rowClass() const { return RowClass(kind_ & 0xFF); }
  const QString& caption() const { return caption_; }
  QWidget* panel() const { return panel_; }
  QLabel* label() const { return label_; }
  const SettingBinding& binding() const { return binding_; }

  // Runs after every stored change with the row itself.
  void setRefresh(std::function<void(TBaseValueEdit&)> refresh) { refresh_ = std::move(refresh); }
  void setScale(float scale) { scale_ = scale; }
  float scale() const { return scale_; }

  virtual void buildControls(QWidget* box, uint32_t kind, SettingBinding binding,
                             const QString& caption);
  virtual void layoutControls();
  virtual void loadValue() = 0;

 protected:
  void stored();
  // Lays the row out again whenever its panel is resized.
  bool eventFilter(QObject* watched, QEvent* event) override;

  SettingBinding binding_;

 private:

  uint32_t kind_ = 0;
  QString caption_;
  QWidget* box_ = nullptr;
  QWidget* panel_ = nullptr;
  QLabel* label_ = nullptr;
  float scale_ = -1.0f;  // negative: the reader's display scale
  std::function<void(TBaseValueEdit&)> refresh_;
};

class TBoolValueEdit : public TBaseValueEdit {
  Q_OBJECT
 public:
  void buildControls(QWidget* box, uint32_t kind, SettingBinding binding,
                     const QString& caption) override;
  void layoutControls() override;
  void loadValue() override;
  QCheckBox* checkBox() const { return check_; }

 private:
  void onCheckClick();
  bool storedFlag() const;

  QCheckBox* check_ = nullptr;
};

// Shared by the integer and float rows: minus, edit box, plus.
class TNumberRow : public TBaseValueEdit {
  Q_OBJECT
 public:
  void buildControls(QWidget* box, uint32_t kind, SettingBinding binding,
                     const QString& caption) override;
  void layoutControls() override;
  QLineEdit* edit() const { return edit_; }
  QToolButton* minusButton() const { return minus_; }
  QToolButton* plusButton() const { return plus_; }

 protected:
  // Shows text without counting it as an edit.
  void showText(const QString& text);
  virtual void onEditChange() = 0;
  virtual void onMinusClick() = 0;
  virtual void onPlusClick() = 0;

  QLineEdit* edit_ = nullptr;

 private:
  QToolButton* minus_ = nullptr;
  QToolButton* plus_ = nullptr;
  bool loading_ = false;
};

class TIntValueEdit : public TNumberRow {
  Q_OBJECT
 public:
  void loadValue() override;

 protected:
  void onEditChange() override;
  void onMinusClick() override;
  void onPlusClick() override;
};

class TFloatValueEdit : public TNumberRow {
  Q_OBJECT
 public:
  void loadValue() override;

 protected:
  void onEditChange() override;
  void onMinusClick() override;
  void onPlusClick() override;
};

// A drop-down list of names; the font row stores the chosen name.
class TTextListValueEdit : public TBaseValueEdit {
  Q_OBJECT
 public:
  void buildControls(QWidget* box, uint32_t kind, SettingBinding binding,
                     const QString& caption) override;
  void layoutControls() override;
  void loadValue() override;
  QComboBox* combo() const { return combo_; }

 protected:
  // Fills the list without counting the selection as a change.
  void fill(const QStringList& entries, int selected, int dropDownCount);
  virtual void onListChange();

  QComboBox* combo_ = nullptr;
  bool loading_ = false;
};

class TText2IntListValueEdit : public TTextListValueEdit {
  Q_OBJECT
 public:
  void loadValue() override;

 protected:
  void onListChange() override;
};

class TImageListValueEdit : public TTextListValueEdit {
  Q_OBJECT
 public:
  void loadValue() override;

 protected:
  void onListChange() override;

 private:
  QString* activeName() const;
};

class TColorValueEdit : public TBaseValueEdit {
  Q_OBJECT
 public:
  void buildControls(QWidget* box, uint32_t kind, SettingBinding binding,
                     const QString& caption) override;
  void layoutControls() override;
  void loadValue() override;
  QLabel* swatch() const { return swatch_; }

  // Asks for a colour preset to the swatch's; nothing when cancelled. The
  // colour dialog unless another picker is set.
  using ColourPicker = std::function<std::optional<LmColorRef>(LmColorRef current)>;
  void setPicker(ColourPicker picker) { picker_ = std::move(picker); }
  void onSwatchClick();

 private:
  LmColorRef* activeColour() const;
  void paintSwatch(LmColorRef colour);
  bool eventFilter(QObject* watched, QEvent* event) override;

  QLabel* swatch_ = nullptr;
  LmColorRef shown_ = 0;
  ColourPicker picker_;
};

// The row of the class the kind's low byte names, built on box; null for a
// null box or an unknown class.
TBaseValueEdit* createSettingRow(QWidget* box, uint32_t kind, const SettingBinding& binding,
                                 const QString& caption);

}  // namespace lm
