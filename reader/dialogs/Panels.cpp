#include "dialogs/Panels.h"

#include "app/Unitmainact.h"
#include "dialogs/FormSettings.h"

namespace lm {

void createPanels(TMainActivity_LMVIEW& form) {
  auto* settings = new TFormSettings(&form);
  form.setDialog(DialogKind::Settings, settings, [settings] { settings->prepareSettings(); });
}

}  // namespace lm
