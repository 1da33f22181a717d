// What the reader hands an engine before it opens a book: the options with
// the style sheets and the scale. The reader's engine and the page
// counter's are set up from it by the same code, so that both lay out
// pages alike.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>

#include "lumcore/lumcore.h"

namespace lm {

struct EngineSetup {
  LmInitParams init{};  // its text pointers are set from the fields below when handed over
  QString dictionaryFolder;
  std::array<QByteArray, 6> sheets;  // fb2, fb3, html, epub, mobi, default; empty: the engine's
  float scale = 1;                   // the scale in force; init.scale is the one at start
};

// The per-format style sheets of an assets folder, each the whole file.
std::array<QByteArray, 6> readStyleSheets(const QString& assetsFolder);

// Hands an engine the set-up in the reader's order: options and sheets, the
// profile (the engine clamps it in place; null keeps the engine's), the
// style colours, then the scale when it changed since. The engine copies
// everything.
void setUpEngine(LmEngine* engine, const EngineSetup& setup, LmProfile* profile);

}  // namespace lm
