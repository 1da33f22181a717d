/*
 * Creates the panels and registers each with the main window under a DialogKind, together with a
 * lambda that prepares it. This function calls no prepare step itself. The lambdas hold plain
 * pointers, so a panel has to outlive its registration.
 */
#include "dialogs/Panels.h"

#include "app/Unitmainact.h"
#include "dialogs/FormInfo.h"
#include "dialogs/FormMainMenu.h"
#include "dialogs/FormPreview.h"
#include "dialogs/FormSearch.h"
#include "dialogs/FormSettings.h"
#include "dialogs/FormShowImage.h"
#include "dialogs/FormShowTable.h"
#include "dialogs/FormTOC.h"

namespace lm {

void createPanels(TMainActivity_LMVIEW& form) {
  auto* settings = new TFormSettings(&form);
  form.setDialog(DialogKind::Settings, settings, [settings] { settings->prepareSettings(); });
  // The lower menu's constructor takes the upper one by reference, so the upper one is made first.
  // Both share one kind and one prepare step, and the upper one goes along as the extra last
  // argument.
  auto* menuUp = new TFormMainMenuUp(form);
  auto* menuDown = new TFormMainMenuDown(form, *menuUp);
  form.setDialog(
      DialogKind::Menu, menuDown,
      [menuUp, menuDown] {
        menuUp->prepareMenuUp();
        menuDown->prepareMenuDown();
      },
      menuUp);
  auto* preview = new TFormPreview(form);
  form.setDialog(DialogKind::Preview, preview, [preview] { preview->preparePreview(); });
  auto* search = new TFormSearch(form);
  form.setDialog(DialogKind::Search, search, [search] { search->prepareSearch(); });
  auto* contents = new TFormTOC(form);
  form.setDialog(DialogKind::Contents, contents, [contents] { contents->prepareContents(); });
  auto* table = new TFormShowTable(form);
  form.setDialog(DialogKind::Table, table, [table] { table->prepareTable(); });
  auto* info = new TFormInfo(form);
  form.setDialog(DialogKind::Info, info, [info] { info->prepareInfo(); });
  auto* image = new TFormShowImage(form);
  form.setDialog(DialogKind::Image, image, [image] { image->prepareImage(); });
}

}  // namespace lm
