/*
 * Loads a font from the program's resources and registers it with Qt, logging each step.
 */
#include "app/IconFont.h"

#include <QFile>
#include <QFontDatabase>
#include <stdexcept>

#include "app/Log.h"

// Q_INIT_RESOURCE declares a function and cannot be used inside a namespace, so this wrapper
// stands outside lm.
static void initIconFontResource() { Q_INIT_RESOURCE(icon_font); }

namespace lm {

bool registerIconFont(const QString& resourceName) {
  initIconFontResource();
  const QString tag = QStringLiteral("icon font");
  writeLog(tag, QStringLiteral("rc create"));
  QFile resource(QStringLiteral(":/") + resourceName);
  if (!resource.open(QIODevice::ReadOnly))
    throw std::runtime_error("no resource " + resourceName.toStdString());
  writeLog(tag, QStringLiteral("rc add font"));
  return QFontDatabase::addApplicationFontFromData(resource.readAll()) != -1;
}

}  // namespace lm
