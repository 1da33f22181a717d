// The numbered profile files: each holds one ReadingProfile in the sections
// DAY, NIGHT and PROFILE of the settings-file format.
#include "platform/ini/IniFile.h"
#include "settings/Pref.h"

namespace lm {

QString Pref::profilePath(int number) const {
  QString base = iniPath;
  if (base.endsWith(QStringLiteral(".ini"))) base.chop(4);
  return base + u'.' + QString::number(number) + QStringLiteral(".profile");
}

bool Pref::saveProfile(int number) {
  if (number < 1 || number > 9) return false;
  IniFile file(profilePath(number));
  writeProfileSections(file);
  file.save();
  return true;
}

bool Pref::loadProfile(int number) {
  if (number < 0 || number > 9) return false;
  if (number == 0) {
    setDefaults();
  } else {
    const IniFile file(profilePath(number));
    readProfileSections(file);
  }
  applyColourSet();
  return true;
}

}  // namespace lm
