// CustomDevice: battery and backlight, read from /sys. A machine without
// them (a desktop) has the features off.
#include <QDir>
#include <QFile>
#include <algorithm>

#include "app/Customdevice.h"

namespace lm {

namespace {

constexpr int kMaxLevels = 101;  // levels 0..100, like a display driver's percentages

QString readLine(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // The trailing newline is trimmed so that the text can be compared and converted directly. A
  // file that cannot be opened gives an empty string, which readNumber turns into its fallback.
  return QString::fromLatin1(file.readLine(64)).trimmed();
}

int readNumber(const QString& path, int fallback) {
  bool ok = false;
  const int value = readLine(path).toInt(&ok);
  return ok ? value : fallback;
}

// A snapshot taken afresh by each readPower call; the defaults describe a machine on which nothing
// was found.
struct PowerState {
  bool battery = false;
  int capacity = 255;  // unknown
  int mains = 255;     // 1 on mains, 0 not, 255 unknown
};

PowerState readPower(const QString& sysRoot) {
  PowerState state;
  const QDir folder(sysRoot + QStringLiteral("/class/power_supply"));
  bool mainsSeen = false;
  QString batteryStatus;
  for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    const QString base = folder.filePath(name) + u'/';
    const QString type = readLine(base + QStringLiteral("type"));
    if (type == QLatin1String("Battery")) {
      // Batteries of devices (mice, pens) are not the system's.
      if (readLine(base + QStringLiteral("scope")) == QLatin1String("Device")) continue;
      // A battery without a "present" file counts as present. The first usable one in name order
      // supplies the values, so with BAT0 and BAT1 both present only BAT0 is reported.
      if (readNumber(base + QStringLiteral("present"), 1) == 0 || state.battery) continue;
      state.battery = true;
      const int capacity = readNumber(base + QStringLiteral("capacity"), -1);
      state.capacity = capacity >= 0 && capacity <= 100 ? capacity : 255;
      batteryStatus = readLine(base + QStringLiteral("status"));
    } else if (type == QLatin1String("Mains") || type.startsWith(QLatin1String("USB"))) {
      mainsSeen = true;
      // One supply that is online settles the answer: after an AC entry with 1, a USB entry with 0
      // leaves mains at 1.
      if (readNumber(base + QStringLiteral("online"), 0) == 1) state.mains = 1;
      else if (state.mains != 1) state.mains = 0;
    }
  }
  // With no supply entry at all, the battery's own status decides: "Discharging" means 0, while
  // "Charging" or "Full" means 1. An empty status leaves 255.
  if (!mainsSeen && !batteryStatus.isEmpty())
    state.mains = batteryStatus == QLatin1String("Discharging") ? 0 : 1;
  return state;
}

}  // namespace

void CustomDevice::detectBattery() {
  hasBattery = readPower(sysRoot).battery;
  logDevice(QStringLiteral("battery > ") + boolText(hasBattery));
}

int32_t CustomDevice::batteryStatus() const {
  const PowerState state = readPower(sysRoot);
  if (!state.battery) return 0xF000;
  // The low byte holds the capacity, and 0x0F00 is added unless the machine is known to be off
  // mains. 80 percent gives 0x0050 on battery and 0x0F50 on mains; unknown capacity on mains gives
  // 0x0FFF.
  return state.capacity + (state.mains != 0 ? 0x0F00 : 0);
}

QString CustomDevice::backlightFolder() const {
  const QDir folder(sysRoot + QStringLiteral("/class/backlight"));
  const QStringList names = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  // The first device in name order is used. The path ends in a slash, so file names can be
  // appended directly.
  return names.isEmpty() ? QString() : folder.filePath(names.first()) + u'/';
}

void CustomDevice::detectBacklight() {
  // A count of 0 means the feature is off, and it stays so unless a positive maximum is read
  // below.
  brightnessLevelCount = 0;
  backlightDevice_ = backlightFolder();
  if (!backlightDevice_.isEmpty()) {
    const int maximum = readNumber(backlightDevice_ + QStringLiteral("max_brightness"), 0);
    // Raw values start at 0, so a maximum of 15 gives 16 levels, while 255 is capped at 101.
    if (maximum > 0) brightnessLevelCount = uint32_t(std::min(maximum + 1, kMaxLevels));
    QString line = QStringLiteral("supported brightness %1:").arg(brightnessLevelCount);
    const int steps = int(brightnessLevelCount) - 1;
    for (int i = 0; i < int(brightnessLevelCount); ++i) {
      // Adding half the divisor rounds to the nearest raw value: with a maximum of 255 and 100
      // steps, level 50 gives (12750 + 50) / 100 = 128, logged in hexadecimal as "32=80".
      const int raw = steps > 0 ? (i * maximum + steps / 2) / steps : 0;
      line += QStringLiteral("%1=%2 ").arg(i, 2, 16, QChar(u'0')).arg(raw, 2, 16, QChar(u'0'));
    }
    logDevice(line);
  }
  logDevice(QStringLiteral("backlight > ") + boolText(brightnessLevelCount != 0));
}

// One level up or down, within 0 .. levels - 1. Levels are spread evenly
// over the device's raw range.
bool CustomDevice::stepBacklight(int step, const QString& readTag, const QString& beforeTag) {
  if (brightnessLevelCount == 0) return false;
  const int maximum = readNumber(backlightDevice_ + QStringLiteral("max_brightness"), 0);
  // The level is read from the device at each step, so a brightness changed outside the program is
  // the starting point.
  const int raw = readNumber(backlightDevice_ + QStringLiteral("brightness"), -1);
  if (maximum <= 0 || raw < 0) {
    if (step > 0) logDevice(QStringLiteral("error getBacklight level"), 1);
    return false;
  }
  const int steps = int(brightnessLevelCount) - 1;
  // The reverse of the raw calculation, rounded too: raw 128 of 255 gives (12800 + 127) / 255 =
  // 50. One step up is level 51, raw 130, which reads back as 51.
  const int level = (raw * steps + maximum / 2) / maximum;
  logDevice(readTag + QString::number(level) + u'/' + QString::number(raw));
  const int wanted = std::clamp(level + step, 0, steps);
  const int rawWanted = steps > 0 ? (wanted * maximum + steps / 2) / steps : raw;
  logDevice(beforeTag + QString::number(wanted) + u'/' + QString::number(rawWanted));
  brightnessLevel = wanted;
  // At either end the clamp leaves the level unchanged; nothing is written and the step still
  // succeeds.
  if (wanted == level) return true;
  QFile file(backlightDevice_ + QStringLiteral("brightness"));
  if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(rawWanted)) <= 0) {
    logDevice(QStringLiteral("error set backlight"), 1);
    return false;
  }
  return true;
}

void CustomDevice::backlightUp() {
  stepBacklight(1, QStringLiteral("inc read: "), QStringLiteral("inc before: "));
}

void CustomDevice::backlightDown() {
  stepBacklight(-1, QStringLiteral("dec read: "), QStringLiteral("dec before: "));
}

}  // namespace lm
