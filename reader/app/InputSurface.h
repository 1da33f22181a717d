// What the key and gesture detectors need of the main window: the page
// surface's size and the selection panel.
#pragma once

#include <QSize>

namespace lm {

class InputSurface {
 public:
  virtual ~InputSurface() = default;
  virtual QSize pageSurfaceSize() const = 0;
  virtual void showSelectionPanel(int x, int y) = 0;
  virtual void hideSelectionPanel() = 0;
};

}  // namespace lm
