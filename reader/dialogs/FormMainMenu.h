// The two tool bars that the menu command shows at once: the bottom bar is
// the presenter's active panel and brings the top bar with it. Every
// working button closes both bars, then runs one reader command.
#pragma once

#include "dialogs/PanelForm.h"

namespace lm {

class TFormMainMenuUp : public PanelForm {
  Q_OBJECT

 public:
  explicit TFormMainMenuUp(TMainActivity_LMVIEW& form);

  void prepareMenuUp();
  // The bottom bar, which Esc and every button close.
  void setBottomBar(PanelForm* bar) { bottomBar_ = bar; }

 protected:
  void cancel() override;

 private:
  QToolButton* addButton(const QString& name, const QString& hint, char16_t glyph, int command);

  PanelForm* bottomBar_ = nullptr;
};

class TFormMainMenuDown : public PanelForm {
  Q_OBJECT

 public:
  TFormMainMenuDown(TMainActivity_LMVIEW& form, TFormMainMenuUp& topBar);

  void prepareMenuDown();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QToolButton* addButton(const QString& name, const QString& hint, char16_t glyph, int command);

  TFormMainMenuUp& topBar_;
};

// A bar button: closes the bars, then runs the command.
void runFromBar(PanelForm& bottomBar, int command);

}  // namespace lm
