// CustomDevice: the thin bridges to the desktop and the clipboard, and
// minimising and ending the application.
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include "app/Customdevice.h"
#include "app/Mainapp.h"
#include "app/Unitmainact.h"

namespace lm {

// Link texts come from books: only web and mail addresses go to the
// desktop, never programs, documents or local files.
bool CustomDevice::openWithShell(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  const bool allowed = url.isValid() && (scheme == QLatin1String("http") ||
                                         scheme == QLatin1String("https") ||
                                         scheme == QLatin1String("mailto"));
  if (!allowed) {
    logDevice(QStringLiteral("shell refused: ") + text, 1);
    return false;
  }
  return urlOpener ? urlOpener(url) : QDesktopServices::openUrl(url);
}

bool CustomDevice::copyTextToClipboard(const QString& text) {
  if (text.isEmpty()) return false;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  clipboard->setText(text);
  return true;
}

void CustomDevice::minimizeApp() {
  if (TMainActivity_LMVIEW* form = getGlobals().mainForm) form->showMinimized();
}

void CustomDevice::exitApp() { QCoreApplication::quit(); }

}  // namespace lm
