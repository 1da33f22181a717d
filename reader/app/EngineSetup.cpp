/*
 * Gathers what an engine needs before a book is opened and hands it over in one fixed sequence.
 * The helpers build file paths and read style sheets from an assets folder into arrays whose
 * positions carry the meaning, and setUpEngine picks by those positions. Pictures are loaded and
 * freed apart from it, because they must outlive the engine.
 */
#include "app/EngineSetup.h"

#include "app/Customdevice.h"
#include "settings/Pref.h"

namespace lm {

namespace {

constexpr LmColorRef rgb(uint32_t value) { return swapRedBlue(value); }

const LmStyleColours kStyleColours = {{rgb(0x90A4AE), rgb(0x3949AB), rgb(0xE53935), rgb(0xFDD835),
                                      rgb(0x1E88E5), rgb(0x43A047), rgb(0x5E35B1), rgb(0x00897B)}};

// The order must match text(0) to text(5) in setUpEngine, or one format gets another's sheet.
const char* const kSheetFamilies[6] = {"fb2", "fb3", "html", "epub", "mobi", "def"};

}  // namespace

const char* const kServicePictureNames[3] = {"error.png", "wait.png", "separator.png"};

std::array<QString, 3> servicePicturePaths(const QString& assetsFolder) {
  std::array<QString, 3> paths;
  // Nothing is put between folder and name, so assetsFolder has to end with its separator.
  for (size_t i = 0; i < paths.size(); ++i)
    paths[i] = assetsFolder + QLatin1String(kServicePictureNames[i]);
  return paths;
}

LmPageBitmap* loadPictureFile(const QString& path, bool makeBitmap) {
  return tlm_loadImageFromFileSystem(0, reinterpret_cast<const LmWChar*>(path.utf16()), makeBitmap);
}

void freePictureFile(LmPageBitmap** picture) {
  if (picture && *picture) tlm_freeImageFromFileSystem(picture);
}

std::array<QByteArray, 6> readStyleSheets(const QString& assetsFolder) {
  std::array<QByteArray, 6> sheets;
  if (assetsFolder.isEmpty()) return sheets;
  for (size_t i = 0; i < sheets.size(); ++i)
    sheets[i] = CustomDevice::readTextFile(assetsFolder + QLatin1String(kSheetFamilies[i]) +
                                           QStringLiteral(".css"));
  return sheets;
}

void setUpEngine(LmEngine* engine, const EngineSetup& setup, LmPageBitmap* const service[3],
                 LmProfile* profile) {
  // A missing or empty sheet leaves the engine's own; a sheet is handed
  // over zero-terminated.
  const auto text = [&](size_t i) {
    return setup.sheets[i].isEmpty() ? nullptr : setup.sheets[i].constData();
  };
  // Working on a copy leaves setup untouched; the pointers set below borrow from setup's own
  // strings and arrays.
  LmInitParams init = setup.init;
  init.dictionaryFolder = reinterpret_cast<const LmWChar*>(setup.dictionaryFolder.utf16());
  init.cssFb2 = text(0);
  init.cssFb3 = text(1);
  init.cssHtml = text(2);
  init.cssEpub = text(3);
  init.cssMobi = text(4);
  init.cssDefault = text(5);
  tlm_initializeLumcore(engine, &init);
  tlm_setServiceBitmap(engine, service[0], nullptr, service[1], service[2], nullptr, nullptr);
  if (profile) tlm_setNewProfile(engine, profile);
  tlm_updateBookStyles(engine, &kStyleColours, 255);
  // A start scale of 1 and a present one of 1.5 lead to the call; equal values skip it.
  if (setup.scale != float(setup.init.scale)) tlm_updateDPI(engine, setup.scale);
}

}  // namespace lm
