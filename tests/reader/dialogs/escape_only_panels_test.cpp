// The tool bars and the viewers have nothing to accept: Enter leaves them
// as they are (both bars shown, the bottom one still the active panel) and
// only Esc closes them.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "PanelRun.h"
#include "app/Commands.h"
#include "app/Unitmainact.h"

namespace {

struct EscapeOnlyCase {
  const char* panel;       // the active panel once shown
  const char* companion;   // shown and hidden with it, or null
  int command;
};

class EscapeOnlyPanels : public lmtest::PanelTest {
 protected:
  void SetUp() override {
    openBook();
    QBuffer buffer(&png_);
    buffer.open(QIODevice::WriteOnly);
    QImage(4, 3, QImage::Format_RGB32).save(&buffer, "PNG");
    picture_ = {4, 3, reinterpret_cast<const uint8_t*>(png_.constData()), int32_t(png_.size())};
    binding().imageSource = &picture_;
    binding().imageName = QStringLiteral("picture.png");
    binding().tableSource = QStringLiteral("<table><tr><td>cell</td></tr></table>");
  }
  void TearDown() override {
    binding().imageSource = nullptr;
    PanelTest::TearDown();
  }

  QByteArray png_;
  LmImageSource picture_{};
};

TEST_F(EscapeOnlyPanels, EnterKeepsThemShownAndEscClosesThemAll) {
  const EscapeOnlyCase cases[] = {
      {"FormMainMenuDown", "FormMainMenuUp", lm::cmShowMenu},
      {"FormShowTable", nullptr, lm::cmShowTable},
      {"FormShowImage", nullptr, lm::cmShowImage},
      {"FormInfo", nullptr, lm::cmShowInfo},
  };
  for (const EscapeOnlyCase& c : cases) {
    auto* shown = panel<QWidget>(c.panel);
    auto* companion = c.companion ? panel<QWidget>(c.companion) : nullptr;
    ASSERT_NE(shown, nullptr) << c.panel;
    lm::runCommand(c.command);
    ASSERT_TRUE(shown->isVisible()) << c.panel;
    ASSERT_EQ(run->form().activeDialog(), shown) << c.panel;
    const int before = position();

    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
      type(key);
      EXPECT_TRUE(shown->isVisible()) << c.panel;
      EXPECT_TRUE(!companion || companion->isVisible()) << c.panel;
      EXPECT_EQ(run->form().activeDialog(), shown) << c.panel;
    }
    EXPECT_EQ(position(), before) << c.panel << ": Enter turns no page";

    type(Qt::Key_Escape);
    EXPECT_FALSE(shown->isVisible()) << c.panel;
    EXPECT_FALSE(companion && companion->isVisible()) << c.panel;
    EXPECT_EQ(run->form().activeDialog(), nullptr) << c.panel;
  }
}

}  // namespace
