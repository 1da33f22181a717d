// The secondary panels of the main window, made once with it and handed to
// its dialog presenter.
#pragma once

namespace lm {

class TMainActivity_LMVIEW;

void createPanels(TMainActivity_LMVIEW& form);

}  // namespace lm
