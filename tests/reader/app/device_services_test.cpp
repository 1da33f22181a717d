// Device services the settings dialog and links use: the stock styles, the
// version text, links handed to the desktop and the clipboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QStyle>
#include <QUrl>
#include <vector>

#include "app/Customdevice.h"

namespace {

using lm::CustomDevice;

// Puts the application's style and palette back after a test changed them.
class StyleKept {
 public:
  // The style is kept by name and not by pointer, because setStyle deletes the style it replaces.
  StyleKept() : style_(QApplication::style()->name()), palette_(QApplication::palette()) {}
  ~StyleKept() {
    // The palette comes last, since a change of style can bring a palette of its own.
    QApplication::setStyle(style_);
    QApplication::setPalette(palette_);
  }

 private:
  QString style_;
  QPalette palette_;
};

TEST(Styles, StockNamesByNumber) {
  // The style number is an index into this list, 0 to 5. The numbers just outside it, -1 and 6,
  // give an empty name and not a default style.
  const QStringList names{"Windows10 SlateGray", "Windows10 Dark", "Windows10 Blue",
                          "Windows10 Green",     "Windows10 Purple", "Windows10"};
  for (int number = 0; number < 6; ++number)
    EXPECT_EQ(CustomDevice::styleName(number), names[number]) << number;
  EXPECT_TRUE(CustomDevice::styleName(-1).isEmpty());
  EXPECT_TRUE(CustomDevice::styleName(6).isEmpty());
  // Text stands out from its background in every style.
  for (int number = 0; number < 6; ++number) {
    const QPalette palette = CustomDevice::stylePalette(number);
    // lightness() runs from 0 to 255, so the gap must exceed half the scale. The absolute value
    // admits dark text on light as well as light text on dark.
    EXPECT_GT(std::abs(palette.color(QPalette::Window).lightness() -
                       palette.color(QPalette::WindowText).lightness()),
              128)
        << number;
  }
}

TEST(Styles, ANumberSelectsItsStyleOthersKeepTheLook) {
  // This has to stand before the first applyTheme, as it records the look when it is built. The
  // style belongs to the whole application, which later tests share.
  StyleKept kept;
  const QString before = QApplication::style()->objectName();
  const QColor window = QApplication::palette().color(QPalette::Window);
  CustomDevice::applyTheme(-1);
  EXPECT_EQ(QApplication::style()->objectName(), before);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), window);
  CustomDevice::applyTheme(5);
  EXPECT_EQ(QApplication::style()->objectName(), QStringLiteral("Windows10"));
  CustomDevice::applyTheme(1);
  EXPECT_EQ(QApplication::style()->objectName(), QStringLiteral("Windows10 Dark"));
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x2B, 0x2B, 0x2B));
}

TEST(Version, NumbersAndSystem) {
  // Four different digits show where each number lands: 1 after the dot, then 2, 3 and 4 inside
  // the brackets with three zeros between 2 and 3.
  EXPECT_EQ(CustomDevice::formatVersion(1, 2, 3, 4), QStringLiteral("v0.1(200034)"));
  const QString text = CustomDevice::versionText();
  EXPECT_TRUE(text.startsWith(QStringLiteral("v0."))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(CustomDevice::osVersionText()));
  EXPECT_TRUE(CustomDevice::osVersionText().startsWith(QStringLiteral(" Linux")));
}

TEST(Shell, OnlyWebAndMailAddressesReachTheDesktop) {
  CustomDevice device;
  std::vector<QUrl> opened;
  // Takes the place of the desktop: it records the address and reports success, so no browser or
  // mail program starts.
  device.urlOpener = [&](const QUrl& url) {
    opened.push_back(url);
    return true;
  };
  // The scheme is matched without regard to case, and blanks around the address do no harm.
  for (const char* allowed : {"http://example.org/a?b=1", "HTTPS://example.org/", "mailto:me@example.org",
                              "  https://example.org/x  "})
    EXPECT_TRUE(device.openWithShell(QLatin1String(allowed))) << allowed;
  // Three of these have no scheme at all: the plain path, the empty text and the bare file name.
  // The others name a scheme that is not http, https or mailto.
  for (const char* refused : {"file:///bin/sh", "/usr/bin/xterm", "javascript:alert(1)",
                              "ftp://example.org/f", "smb://host/share", "", "notes.txt"})
    EXPECT_FALSE(device.openWithShell(QLatin1String(refused))) << refused;
  // Four allowed and seven refused addresses leave four entries, so a refusal never got as far as
  // the opener. A fatal check, because the next line indexes the list.
  ASSERT_EQ(opened.size(), 4u);
  EXPECT_EQ(opened[2].scheme(), QStringLiteral("mailto"));
}

TEST(Clipboard, EmptyTextLeavesItAlone) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Filled first, so that a cleared clipboard can be told from an untouched one.
  clipboard->setText(QStringLiteral("kept"));
  EXPECT_FALSE(CustomDevice::copyTextToClipboard(QString()));
  EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));
  EXPECT_TRUE(CustomDevice::copyTextToClipboard(QStringLiteral("new")));
  EXPECT_EQ(clipboard->text(), QStringLiteral("new"));
}

}  // namespace
