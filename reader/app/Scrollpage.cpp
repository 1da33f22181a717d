#include "app/Scrollpage.h"

namespace lm {

bool ScrollPage::startTurn(int, bool, int) { return false; }

void ScrollPage::dragTurn(int, int) {}

void ScrollPage::finishTurn(bool) {}

bool ScrollPage::isTurning() const { return false; }

bool ScrollPage::paintTurnFrame(QPainter&) { return false; }

}  // namespace lm
