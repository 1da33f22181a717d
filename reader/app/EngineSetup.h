// What the reader hands an engine before it opens a book: the options with
// the style sheets, the service pictures and the scale. The reader's engine and the page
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
  // Files of the service pictures, as kServicePictureNames. A picture the
  // book cannot show takes the error picture's place and size: pages
  // depend on it.
  std::array<QString, 3> servicePictures;
};

// The service pictures in the assets folder: error, wait, separator.
extern const char* const kServicePictureNames[3];
std::array<QString, 3> servicePicturePaths(const QString& assetsFolder);

// A picture file as the engine draws it (made a bitmap for a skin); null
// when it cannot be loaded. Freed after the engine that draws with it.
LmPageBitmap* loadPictureFile(const QString& path, bool makeBitmap);
void freePictureFile(LmPageBitmap** picture);

// The per-format style sheets of an assets folder, each the whole file.
std::array<QByteArray, 6> readStyleSheets(const QString& assetsFolder);

// Hands an engine the set-up in the reader's order: options and sheets, the
// service pictures loaded from setup.servicePictures (error, wait,
// separator; kept by the engine, freed by the caller after it), the profile
// (the engine clamps it in place; null keeps the engine's), the style
// colours, then the scale when it changed since.
void setUpEngine(LmEngine* engine, const EngineSetup& setup, LmPageBitmap* const service[3],
                 LmProfile* profile);

}  // namespace lm
