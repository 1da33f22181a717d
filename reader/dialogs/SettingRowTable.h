// Every row of the settings dialog, on its tab, bound to its settings field.
#pragma once

#include <QStringList>

#include <vector>

#include "dialogs/SettingRows.h"

namespace lm {

class Pref;

// The scroll boxes of the dialog's tabs; each stacks its rows from the top.
struct SettingTabs {
  QWidget* fonts = nullptr;
  QWidget* colors = nullptr;
  QWidget* margins = nullptr;
  QWidget* common = nullptr;
  QWidget* status = nullptr;
  QWidget* controls = nullptr;
  QWidget* page = nullptr;
};

// The lists the rows choose from, as they stand when the rows are built.
struct SettingLists {
  QStringList fontNames;
  QStringList onepageSkins;  // each begins with "none"
  QStringList twopageSkins;
};

// The rows in build order; rows a missing tab cannot hold are left out.
std::vector<TBaseValueEdit*> buildSettingRows(const SettingTabs& tabs, Pref& pref,
                                              const SettingLists& lists);

}  // namespace lm
