// CustomDevice: the lists of skin pictures, the interface style chosen by
// number, and the process priority a page curl asks for.
#include <sys/resource.h>
#include <sys/utsname.h>

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>
#include <cerrno>

#include "app/Customdevice.h"
#include "app/Log.h"

namespace lm {

namespace {

bool isPictureName(const QString& lower) {
  for (const char* ending : {".bmp", ".jpg", ".png", ".jpeg"})
    if (lower.endsWith(QLatin1String(ending))) return true;
  return false;
}

bool codeUnitsLess(const QString& a, const QString& b) {
  return std::lexicographical_compare(a.utf16(), a.utf16() + a.size(), b.utf16(),
                                      b.utf16() + b.size());
}

// The stock styles by settings number: one widget style in six colourings.
struct StockStyle {
  const char* name;
  QRgb window;     // windows, buttons and bars
  QRgb base;       // text fields and lists
  QRgb text;       // text on both
  QRgb highlight;  // selected items
};
constexpr StockStyle kStockStyles[6] = {
    {"Windows10 SlateGray", 0x3B4A57, 0x2E3A44, 0xE8ECEF, 0x5E8FB8},
    {"Windows10 Dark", 0x2B2B2B, 0x1E1E1E, 0xF0F0F0, 0x3A6EA5},
    {"Windows10 Blue", 0x1F3F66, 0x18324F, 0xEAF1F8, 0x3C8DDC},
    {"Windows10 Green", 0x24502F, 0x1B3E24, 0xEAF5EC, 0x4CA65E},
    {"Windows10 Purple", 0x47305F, 0x38254B, 0xF2ECF7, 0x8E5CC2},
    {"Windows10", 0xF0F0F0, 0xFFFFFF, 0x000000, 0x0078D7},
};

int gNiceBeforeRaise = 0;
bool gRaised = false;
bool gRefusalLogged = false;  // an ordinary user is refused on every curl

}  // namespace

void CustomDevice::scanSkins() {
  onePageSkins.clear();
  twoPageSkins.clear();
  const QDir folder(skinsFolder);
  const QStringList names =
      skinsFolder.isEmpty() ? QStringList() : folder.entryList(QDir::Files, QDir::NoSort);
  for (const QString& name : names) {
    const QString lower = name.toLower();
    if (!isPictureName(lower)) continue;
    if (!lower.contains(QLatin1String("twopage")) && !lower.contains(QLatin1String("2page")))
      onePageSkins.append(name);
    if (!lower.contains(QLatin1String("onepage")) && !lower.contains(QLatin1String("1page")))
      twoPageSkins.append(name);
  }
  std::sort(onePageSkins.begin(), onePageSkins.end(), codeUnitsLess);
  std::sort(twoPageSkins.begin(), twoPageSkins.end(), codeUnitsLess);
  onePageSkins.prepend(QStringLiteral("none"));
  twoPageSkins.prepend(QStringLiteral("none"));
}

void CustomDevice::logSkins() const {
  const auto list = [this](const QString& heading, const QStringList& skins) {
    logDevice(heading + QString::number(skins.size() - 1));
    for (qsizetype i = 1; i < skins.size(); ++i) logDevice(QStringLiteral("name > ") + skins[i]);
  };
  list(QStringLiteral("skin one page found > "), onePageSkins);
  list(QStringLiteral("skin two pages found > "), twoPageSkins);
}

QString CustomDevice::styleName(int number) {
  if (number < 0 || number > 5) return {};
  return QLatin1String(kStockStyles[number].name);
}

QPalette CustomDevice::stylePalette(int number) {
  if (number < 0 || number > 5) return {};
  const StockStyle& style = kStockStyles[number];
  const QColor window = QColor::fromRgb(style.window);
  const QColor text = QColor::fromRgb(style.text);
  QPalette palette(window, window);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                   QPalette::ToolTipText})
    palette.setColor(role, text);
  palette.setColor(QPalette::Base, QColor::fromRgb(style.base));
  palette.setColor(QPalette::AlternateBase, window);
  palette.setColor(QPalette::ToolTipBase, window);
  palette.setColor(QPalette::Highlight, QColor::fromRgb(style.highlight));
  palette.setColor(QPalette::HighlightedText, QColor(Qt::white));
  return palette;
}

// -1 and any other number keep the desktop's own appearance. The style
// carries the stock name, so whoever asks sees which one is in force.
void CustomDevice::applyTheme(int number) {
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!application || styleName(number).isEmpty()) return;
  QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"));
  if (!style) return;  // not available: nothing changes
  style->setObjectName(styleName(number));
  QApplication::setStyle(style);
  QApplication::setPalette(stylePalette(number));
  writeLog(QStringLiteral("device"), QStringLiteral("theme > ") + styleName(number));
}

QString CustomDevice::formatVersion(int major, int minor, int release, int build) {
  return QString::asprintf("v0.%d(%d%04d%d)", major, minor, release, build);
}

QString CustomDevice::versionText() {
  return formatVersion(LMVIEW_VERSION_MAJOR, LMVIEW_VERSION_MINOR, LMVIEW_VERSION_PATCH,
                       LMVIEW_VERSION_TWEAK) +
         osVersionText();
}

// " Linux" and the kernel's major and minor version.
QString CustomDevice::osVersionText() {
  utsname system{};
  if (::uname(&system) != 0) return QStringLiteral(" Linux");
  const QStringList parts = QString::fromLatin1(system.release).split(u'.');
  return QStringLiteral(" Linux") + parts.value(0) + u'.' + parts.value(1).section(u'-', 0, 0);
}

// A page curl wants smooth frames: a little more of the processor while it
// runs. Without the right to raise it (an ordinary user) nothing changes.
void CustomDevice::raiseProcessPriority() {
  if (gRaised) return;
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, 0);
  if (errno != 0) return;
  const bool raised = niceSetter ? niceSetter(nice - 5) : ::setpriority(PRIO_PROCESS, 0, nice - 5) == 0;
  if (!raised) {
    if (!gRefusalLogged) logDevice(QStringLiteral("priority not raised"));
    gRefusalLogged = true;
    return;
  }
  gNiceBeforeRaise = nice;
  gRaised = true;
}

void CustomDevice::restoreProcessPriority() {
  if (!gRaised) return;
  ::setpriority(PRIO_PROCESS, 0, gNiceBeforeRaise);
  gRaised = false;
}

}  // namespace lm
