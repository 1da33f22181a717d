#include <gtest/gtest.h>

#include "app/Customdevice.h"

namespace {

using lm::CustomDevice;

TEST(WindowGeometry, MonitorLayoutText) {
  EXPECT_EQ(CustomDevice::monitorLayoutText({QRect(0, 0, 1920, 1080)}), QStringLiteral("120010801920"));
  EXPECT_EQ(CustomDevice::monitorLayoutText({QRect(0, 0, 1920, 1080), QRect(1920, -200, 1280, 1024)}),
            QStringLiteral("22") + QStringLiteral("0010801920") + QStringLiteral("-2001920824") +
                QStringLiteral("3200"));
  EXPECT_EQ(CustomDevice::monitorLayoutText({}), QStringLiteral("02"));
}

TEST(WindowGeometry, FirstStartRectangle) {
  EXPECT_EQ(CustomDevice::defaultWindowRect({QRect(0, 0, 1920, 1080)}), QRect(32, 32, 1856, 984));
  // The monitor that holds (32, 32) wins over monitor 0.
  EXPECT_EQ(CustomDevice::defaultWindowRect({QRect(-1920, 0, 1920, 1080), QRect(0, 0, 2560, 1440)}),
            QRect(32, 32, 2496, 1344));
  // A monitor at negative coordinates only as monitor 0 and with no other choice.
  EXPECT_EQ(CustomDevice::defaultWindowRect({QRect(-1920, -1080, 1920, 1080), QRect(3000, 0, 800, 600)}),
            QRect(-1888, -1048, 1856, 984));
}

}  // namespace
