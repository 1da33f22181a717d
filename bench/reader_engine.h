// An engine set up as the reader sets it up, for the host benchmark and the
// paging fuzz target: both see the engine through the exported functions.
// The including target defines LUMORA_ASSETS, the build's assets folder.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "job_report.h"
#include "lumcore/lumcore.h"

namespace lmbench {

// The profile a reader shows books with: DejaVu Serif at the given size,
// dark text on white, narrow margins, justified, notes on the page.
inline LmProfile readerProfile(float fontSize) {
  LmProfile profile{};
  profile.fontsize = fontSize;
  const std::u16string font = u"DejaVu Serif";
  std::copy(font.begin(), font.end(), profile.fontname);
  profile.fontsizemono = profile.fontsizetitle = profile.fontsizeflet = 100;
  profile.fontsizenotes = 80;
  profile.fontwidth = 100;
  profile.colortext = 0x202020;
  profile.colorbg = 0xFFFFFF;
  profile.mleft = profile.mright = profile.mtop = profile.mbottom = 5;
  profile.justify = 1;
  profile.shownotes = 1;
  return profile;
}

// Characters per page measured, the build's Russian and English patterns,
// job reports to onEvent; no profile yet. Null when no engine can be made.
inline LmEngine* newReaderEngine(int32_t pageCountMode) {
  LmEngine* engine = nullptr;
  if (tlm_createLumcore(&engine) != 0 || !engine) return nullptr;
  LmInitParams init{};
  init.versionWord = 6162;
  init.pageCountMode = pageCountMode;
  init.charsPerPage = -1;
  init.scale = 1.0;
  init.notesPerPage = 2;
  // The build's pattern files, as the reader passes its assets folder.
  static const std::u16string patterns = std::filesystem::path(LUMORA_ASSETS).u16string();
  init.dictionaryFolder = patterns.c_str();
  init.hyphenationLanguage = 3;
  tlm_initializeLumcore(engine, &init);
  LmOwner owner{};
  owner.callback = onEvent;
  tlm_initializeOwner(engine, &owner);
  return engine;
}

}  // namespace lmbench
