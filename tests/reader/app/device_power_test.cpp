/*
 * Runs the battery and backlight code of CustomDevice on a small file tree in a temporary folder,
 * so the results do not depend on the machine. SysTree points the device at that folder, writes
 * the attribute files and reads back what the device wrote. Tests change files between calls to
 * show that the device looks at them again and does not rely on what it saw at detection. Each
 * SysTree is a machine of its own, so one test can hold several.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "app/Customdevice.h"
#include "support/ReaderTestSupport.h"

namespace {

using lm::CustomDevice;

// A /sys of our own: power supplies and backlights as files.
class SysTree {
 public:
  // Both members are built before this body runs, so dir already has its path.
  SysTree() { device.sysRoot = dir.path(); }
  void file(const QString& path, const QString& text) {
    const QString full = dir.path() + u'/' + path;
    QDir().mkpath(QFileInfo(full).path());
    // Attribute files of the kernel end in a line break, so the device has to cope with one here
    // too.
    lmtest::writeBytes(full, (text + u'\n').toLatin1());
  }
  QString read(const QString& path) const {
    return QString::fromLatin1(lmtest::readBytes(dir.path() + u'/' + path)).trimmed();
  }
  void supply(const QString& name, const QString& type) {
    file(QStringLiteral("class/power_supply/%1/type").arg(name), type);
  }

  QTemporaryDir dir;
  CustomDevice device;
};

TEST(Battery, StatusWords) {
  SysTree none;
  none.device.detectBattery();
  EXPECT_FALSE(none.device.hasBattery);
  EXPECT_EQ(none.device.batteryStatus(), 0xF000) << "a desktop: no battery";

  SysTree laptop;
  laptop.supply(QStringLiteral("AC"), QStringLiteral("Mains"));
  laptop.file(QStringLiteral("class/power_supply/AC/online"), QStringLiteral("1"));
  laptop.supply(QStringLiteral("BAT0"), QStringLiteral("Battery"));
  laptop.file(QStringLiteral("class/power_supply/BAT0/capacity"), QStringLiteral("57"));
  laptop.device.detectBattery();
  EXPECT_TRUE(laptop.device.hasBattery);
  // The charge sits in the low byte and 0x0F00 is added on mains: 57 + 3840 = 3897.
  EXPECT_EQ(laptop.device.batteryStatus(), 57 + 0x0F00) << "on mains";
  laptop.file(QStringLiteral("class/power_supply/AC/online"), QStringLiteral("0"));
  // There is no new detectBattery before this call, so the status must come from the files as they
  // are now.
  EXPECT_EQ(laptop.device.batteryStatus(), 57);
  laptop.file(QStringLiteral("class/power_supply/BAT0/capacity"), QStringLiteral("garbage"));
  // 255 fills the low byte and cannot be mistaken for a percentage; nothing is added, as AC is
  // still offline.
  EXPECT_EQ(laptop.device.batteryStatus(), 255) << "a charge nobody can tell";

  SysTree noMains;  // the battery's own status tells the mains
  noMains.supply(QStringLiteral("BAT1"), QStringLiteral("Battery"));
  noMains.file(QStringLiteral("class/power_supply/BAT1/capacity"), QStringLiteral("80"));
  noMains.file(QStringLiteral("class/power_supply/BAT1/status"), QStringLiteral("Discharging"));
  // detectBattery was not called on this tree, so batteryStatus has to find BAT1 by itself.
  EXPECT_EQ(noMains.device.batteryStatus(), 80);
  noMains.file(QStringLiteral("class/power_supply/BAT1/status"), QStringLiteral("Charging"));
  EXPECT_EQ(noMains.device.batteryStatus(), 80 + 0x0F00);

  SysTree mouse;  // a wireless mouse's battery is not the system's
  mouse.supply(QStringLiteral("hid-mouse"), QStringLiteral("Battery"));
  // The type is Battery, as for BAT0; in Linux the scope Device marks a supply that powers a
  // peripheral.
  mouse.file(QStringLiteral("class/power_supply/hid-mouse/scope"), QStringLiteral("Device"));
  mouse.file(QStringLiteral("class/power_supply/hid-mouse/capacity"), QStringLiteral("30"));
  mouse.device.detectBattery();
  EXPECT_FALSE(mouse.device.hasBattery);
}

TEST(Backlight, StepsOneLevelWithinTheRange) {
  SysTree none;
  none.device.detectBacklight();
  EXPECT_EQ(none.device.brightnessLevelCount, 0u);
  none.device.backlightUp();  // nothing to do, nothing breaks

  SysTree panel;
  const QString base = QStringLiteral("class/backlight/intel_backlight/");
  panel.file(base + QStringLiteral("max_brightness"), QStringLiteral("1000"));
  panel.file(base + QStringLiteral("brightness"), QStringLiteral("500"));
  panel.device.detectBacklight();
  // A maximum of 1000 is folded into levels 0 to 100, which makes 101. One level is then 10 raw
  // units, and a step up from 500 writes 510.
  ASSERT_EQ(panel.device.brightnessLevelCount, 101u);
  panel.device.backlightUp();
  EXPECT_EQ(panel.read(base + QStringLiteral("brightness")), QStringLiteral("510"));
  panel.device.backlightDown();
  panel.device.backlightDown();
  EXPECT_EQ(panel.read(base + QStringLiteral("brightness")), QStringLiteral("490"));
  panel.file(base + QStringLiteral("brightness"), QStringLiteral("0"));
  // The file was changed behind the device's back. A step from the remembered 490 would write 480,
  // so a result of 0 shows that the present value is read first and the lower end holds.
  panel.device.backlightDown();
  EXPECT_EQ(panel.read(base + QStringLiteral("brightness")), QStringLiteral("0"));
  panel.file(base + QStringLiteral("brightness"), QStringLiteral("1000"));
  panel.device.backlightUp();
  EXPECT_EQ(panel.read(base + QStringLiteral("brightness")), QStringLiteral("1000"));
  EXPECT_EQ(panel.device.brightnessLevel, 100);

  SysTree coarse;  // a few raw levels are the levels themselves
  const QString acpi = QStringLiteral("class/backlight/acpi_video0/");
  coarse.file(acpi + QStringLiteral("max_brightness"), QStringLiteral("7"));
  coarse.file(acpi + QStringLiteral("brightness"), QStringLiteral("6"));
  coarse.device.detectBacklight();
  // Raw values 0 to 7 make eight levels with a step of 1; the first step up reaches 7 and the
  // second stays there.
  EXPECT_EQ(coarse.device.brightnessLevelCount, 8u);
  coarse.device.backlightUp();
  coarse.device.backlightUp();
  EXPECT_EQ(coarse.read(acpi + QStringLiteral("brightness")), QStringLiteral("7"));
}

}  // namespace
