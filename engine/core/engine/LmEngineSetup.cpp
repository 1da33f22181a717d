// LmEngine's set-up operations: initialisation, the owner binding, service
// images, the display profile with its clamps, screen size, scale, style
// colours and option updates.
#include <algorithm>
#include <cmath>

#include "core/engine/LmEngine.h"
#include "core/base/LmHugePageReserve.h"
#include "core/base/LmLayoutMemory.h"
#include "core/base/LmLog.h"
#include "core/drawing/LmPlatform.h"
#include "model/CSS_DefaultProperty.h"
#include "model/LmFormat.h"
#include "model/LmCSSDefaultSheets.h"

using namespace lm;

namespace {

template <typename T>
T clampTo(T value, T low, T high) {
  return std::min(std::max(value, low), high);
}

// Outside [low, high] the value is replaced, not clamped.
int32_t orReplace(int32_t value, int32_t low, int32_t high, int32_t replacement) {
  // A margin of 31 with limits 0 to 30 and replacement 5 becomes 5, not 30; 30 itself stays.
  return value < low || value > high ? replacement : value;
}

bool isEmpty(const LmWChar* name) { return name[0] == 0; }

std::u16string nameOf(const LmWChar (&name)[64]) {
  size_t length = 0;
  while (length < 64 && name[length]) ++length;  // a full field has no terminator
  return std::u16string(name, length);
}

// Scales run from 1 to 6: 0.5 gives 1, 2.5 stays and 8 gives 6.
float clampScale(double scale) {
  // NaN compares false everywhere; it becomes 1.
  if (!(scale >= 1.0)) return 1.0f;
  return static_cast<float>(std::min(scale, 6.0));
}

}  // namespace

// Puts the options back to their initial values but carries the default styles across the reset.
// The scale is reset as well, so the scaled flag is worked out again from it.
void LmEngine::setDefaultOptions() {
  LmDefaultStyles defaults = settings_.defaults;
  settings_ = LmStyleSettings{};
  settings_.defaults = defaults;
  settings_.scaled = settings_.scale != 1.0f;
}

void LmEngine::setDefaultFonts() {
  applied_ = LmAppliedSettings{};
  applySettings();
}

// Starts from 1024 characters with measuring off. A positive word replaces the 1024 (1800 gives
// 1800), -1 keeps it and asks for a measurement, and 0 or another negative number leaves 1024
// unmeasured.
void LmEngine::takeCharsPerPage(int32_t word) {
  settings_.charsPerPage = 1024;
  settings_.measureCharsPerPage = 0;
  settings_.remeasurePending = 0;
  if (word == -1) {
    settings_.measureCharsPerPage = 1;
    settings_.remeasurePending = 1;
  } else if (word > 0) {
    settings_.charsPerPage = word;
  }
}

void LmEngine::loadHyphenation(int32_t language) { hyphenator_.loadPatterns(language); }

// Has to run after a change to the applied settings or the scale: the font display is derived from
// both here, and layout, canvas and painter get their share of it. Paragraph spacing is limited
// here because setNewProfile stores it as the host gave it.
void LmEngine::applySettings() {
  applied_.paragraphSpacing = std::clamp(applied_.paragraphSpacing, 0, 200);
  fontCache_.resetFontCache();
  display_ = fontDisplayFrom(applied_, settings_.scale);
  layout_.setDisplay(display_);
  // Pictures on a light page are drawn as they are, on a dark one tinted.
  const LmColorRef background = applied_.backgroundColour;
  // Each of the three channels must be above 0xA0. 0xFFFFFF is light; 0xFFFF90 is dark because of
  // its one low channel, and so is 0xA0A0A0, as the limit itself does not count.
  const bool light = (background & 0xFF) > 0xA0 && ((background >> 8) & 0xFF) > 0xA0 &&
                     ((background >> 16) & 0xFF) > 0xA0;
  painter_.setPictureFlags(light, !light);
  // The skin is parsed only when its pointer changes, so new pixels behind the same pointer are
  // not noticed. A skin that does not parse is remembered too, and the layout goes without a
  // nine-patch until another pointer arrives.
  if (applied_.skinImage != ninePatchSkin_) {
    ninePatchSkin_ = applied_.skinImage;
    const bool usable = ninePatchSkin_ && canvas_.parseNinePatch(ninePatchSkin_, ninePatch_);
    layout_.services().ninePatch = usable ? &ninePatch_ : nullptr;
  }
  canvas_.setGamma(applied_.gamma);
  dropPageCache();
  raiseGeneration();
}

namespace {

// The host's per-format sheets replace the built-in ones library-wide.
void takeHostStyleSheets(const LmInitParams& params) {
  replaceCSSText(LmCSSText::FB2, params.cssFb2);
  replaceCSSText(LmCSSText::FB3, params.cssFb3);
  replaceCSSText(LmCSSText::HTML, params.cssHtml);
  replaceCSSText(LmCSSText::EPUB, params.cssEpub);
  replaceCSSText(LmCSSText::MOBI, params.cssMobi);
  replaceCSSText(LmCSSText::Default, params.cssDefault);
}

}  // namespace

// The generation starts at 0 and is raised by one at a time, so -101 matches none in use. Bitmap
// 0, the current page, keeps its mark; applySettings raises the generation after this call.
void LmEngine::dropPageCache() {
  pageBitmaps_[1].generation = -101;
  pageBitmaps_[2].generation = -101;
  // The table of a book with fixed pages does not depend on the layout.
  if (settings_.pageCountModeInForce != 1) pages_.positions.clear();
  pages_.neighbours = LmPagination::Neighbours{};
  pages_.dropCurrentPage();
}

int32_t LmEngine::initialize(const LmInitParams* params) {
  if (!params) {
    logText(u"initialize: no options record", kLogError);
    return -1;
  }
  job.engine = this;
  // The hold is taken once per engine, because the destructor releases it once. A repeated
  // initialize only swaps the callback.
  if (holdsLog_) {
    setLogCallback(params->logCallback);
  } else {
    holdLogCallback(params->logCallback);
    holdsLog_ = true;
  }
  logText(u"connect");
  logNumber(u"111", 16);
  logNumber(u"222", 28);
  dropPageCache();
  setDefaultOptions();
  styleColours_ = kDefaultStyleColours;
  setDefaultFonts();
  takeHostStyleSheets(*params);
  {
    // Must come before the font cache is set up, which takes its supRatio from these defaults.
    CSS_DefaultProperty defaults;
    defaults.getDefaultStyles(settings_.defaults);
  }
  reserveHugePagesInBackground();
  job.startWorker();
  fontCache_.initFontCache(params, &currentFont_, settings_.defaults.supRatio);
  canvas_.setCurrentFontRecord(&currentFont_);
  canvas_.setGamma(applied_.gamma);
  hyphenator_.initHyphenator(*params);

  // applySettings has already run above with the initial scale. The host's scale reaches the font
  // display at the next applySettings, for instance through setNewProfile.
  settings_.scale = clampScale(params->scale);
  settings_.scaled = settings_.scale != 1.0f;
  settings_.baseWidth = params->scaledLength;
  settings_.tableMode = params->tableMode;
  settings_.cjkOption = params->cjkFormatting;
  settings_.cjkInForce = params->cjkFormatting;
  settings_.notesOff = params->hideNotes;
  // A host asking for mode 1 gets 0. Mode 1 occurs only as the mode in force, where it marks a
  // book whose pages are fixed.
  settings_.pageCountModeOption = params->pageCountMode == 1 ? 0 : params->pageCountMode;
  takeCharsPerPage(params->charsPerPage);
  // 1 to 255 is taken as given; 0 or 256 becomes 2. A non-zero page count mode then overrides the
  // limit with 1, so that test has to follow.
  settings_.footnoteLineLimit = orReplace(params->notesPerPage, 1, 255, 2);
  if (settings_.pageCountModeOption != 0) {
    settings_.footnotesOnPage = 0;
    settings_.footnoteLineLimit = 1;
  }
  if (settings_.notesOff) settings_.footnotesOnPage = 0;
  for (LmPageBitmap& bitmap : pageBitmaps_) createPageBitmap(bitmap, 0, 0);
  return 0;
}

int32_t LmEngine::initializeOwner(const LmOwner* owner) {
  if (!owner) {
    logText(u"initializeOwner: no owner record", kLogError);
    return -1;
  }
  job.engine = this;
  job.setOwner(owner);
  return 0;
}

// Only the pointers are kept, so the bitmaps must outlive their use by the engine. The array must
// have six entries; syncLayout hands the first two to the layout.
int32_t LmEngine::setServiceBitmap(LmPageBitmap* const slots[6]) {
  for (size_t i = 0; i < serviceImages_.size(); ++i) serviceImages_[i] = slots[i];
  return 0;
}

// The record is also an output: corrected sizes, margins, font name, scroll mode and column choice
// are written back, so the host sees most of what took effect.
int32_t LmEngine::setNewProfile(LmProfile* profile) {
  waitForIdleWorker();
  if (!profile) {
    logText(u"setNewProfile: no profile record", kLogError);
    return -1;
  }
  LmProfile& p = *profile;
  // Quarter pixels, in 32-bit float arithmetic; NaN becomes the minimum.
  float size = std::trunc(p.fontsize * 4.0f) / 4.0f;
  // 12.3 times 4 is 49.2, cut to 49, which gives 12.25. A size of 4.9 is cut to 4.75 and then
  // raised to 5.
  p.fontsize = !(size >= 5.0f) ? 5.0f : std::min(size, 300.0f);
  p.fontsizemono = clampTo(p.fontsizemono, 10, 200);
  p.fontsizetitle = clampTo(p.fontsizetitle, 10, 200);
  p.fontsizeflet = clampTo(p.fontsizeflet, 30, 200);
  p.fontsizenotes = clampTo(p.fontsizenotes, 30, 100);
  p.interline = clampTo(p.interline, -50, 50);
  p.fontweight = orReplace(p.fontweight, 0, 10, 0);
  p.fontwidth = clampTo(p.fontwidth, 50, 150);
  p.fontshiftflet = orReplace(p.fontshiftflet, -99, 99, 0);
  p.mleft = orReplace(p.mleft, 0, 30, 5);
  p.mright = orReplace(p.mright, 0, 30, 5);
  p.mtop = orReplace(p.mtop, 0, 30, 5);
  p.mbottom = orReplace(p.mbottom, 0, 30, 5);
  // Seven units are the six letters and the terminator.
  if (isEmpty(p.fontname)) std::copy_n(u"Tahoma", 7, p.fontname);
  p.fontname[63] = 0;

  LmAppliedSettings& a = applied_;
  a.fontSize = p.fontsize;
  a.bold = p.fontbold != 0;
  a.italic = false;
  a.monoSizePercent = p.fontsizemono;
  a.titleSizePercent = p.fontsizetitle;
  a.firstLetterSizePercent = p.fontsizeflet;
  a.notesSizePercent = p.fontsizenotes;
  a.textFamily = nameOf(p.fontname);
  // An empty family name falls back to the text family, which is never empty by now, so the text
  // family must be set first.
  a.monoFamily = isEmpty(p.fontnamemono) ? a.textFamily : nameOf(p.fontnamemono);
  a.titleFamily = isEmpty(p.fontnamefantasy) ? a.textFamily : nameOf(p.fontnamefantasy);
  a.firstLetterFamily = isEmpty(p.fontnamefletter) ? a.textFamily : nameOf(p.fontnamefletter);
  a.lineSpacing = p.interline;
  a.fontWeight = p.fontweight;
  a.fontWidth = p.fontwidth;
  a.clearType = p.fontcleartype != 0;
  a.hangingPunctuation = p.handgingpunctuation != 0;
  a.paragraphSpacing = p.paragraphspacing;
  // Margins are stored negated, 5 as -5, in the order left, right, top, bottom. Scroll mode below
  // clears top and bottom by index.
  a.margins = {-p.mleft, -p.mright, -p.mtop, -p.mbottom};
  a.skinImage = p.skinImage;
  a.backgroundType = p.bgtype & 15;
  a.textColour = p.colortext;
  a.backgroundColour = p.colorbg;
  a.linkColour = p.colorlink;
  a.firstLetterColour = p.colorfletter;
  a.boldColour = p.ovrbold ? p.colorbold : p.colortext;
  a.italicColour = p.ovritalic ? p.coloritalic : p.colortext;
  a.boldItalicColour = p.ovrbolditalic ? p.colorbolditalic : p.colortext;
  a.codeColour = p.ovrcode ? p.colorcode : p.colortext;
  // One number packs two settings: 6 gives mode 2 with the flag set, 3 gives mode 3 without it.
  a.firstLetterMode = p.firstletter & 3;
  a.firstLetterFlag = (p.firstletter & 4) != 0;
  a.firstLetterShift = p.fontshiftflet;

  settings_.justify = p.justify ? 1 : 0;
  settings_.sectionOnNewPage = p.sectiononnewpage ? 1 : 0;
  settings_.verticalAlign = p.verticalalign;
  bool modeZero = settings_.pageCountModeOption == 0;
  settings_.footnotesOnPage = modeZero && p.shownotes && !settings_.notesOff ? 1 : 0;
  if (!modeZero) p.scrollMode = 0;
  a.scrollMode = modeZero && p.scrollMode;
  // Scrolling excludes page margins at top and bottom, footnotes on the page, sections on a new
  // page and two columns. This overrides values set above, so it must stay after them and before
  // applySettings.
  if (a.scrollMode) {
    a.margins[2] = 0;
    a.margins[3] = 0;
    settings_.footnotesOnPage = 0;
    settings_.sectionOnNewPage = 0;
    p.twoColumns = 0;
  }
  a.twoColumns = p.twoColumns && !a.scrollMode;

  applySettings();
  // The host's text fonts are looked up and their files opened before a
  // book asks for them: the first lookup sets up fontconfig, which takes a
  // while.
  fontCache_.expectBaseFonts(display_);
  // The next getPageCount on a ready book takes this flag and clears it, so the style fonts are
  // requested once per profile.
  styleFontsPending_ = true;
  if (bookState() == TLM_STATE_READY) repaginate();
  raiseGeneration();
  return notifyChanged();
}

int32_t LmEngine::repaginate() {
  if (bookState() != TLM_STATE_READY) return -1;
  // The mode the open put in force: a book with fixed pages keeps its table.
  const int32_t mode = settings_.pageCountModeInForce;
  // Nothing is counted ahead in this mode, so dropping the cached pages is enough. A measured page
  // size is marked to be measured again.
  if (mode == 0) {
    if (settings_.measureCharsPerPage) settings_.remeasurePending = 1;
    dropPageCache();
    return 0;
  }
  if (mode == 1 && book_ && !book_->reflowable) {
    syncLayout();
    pages_.calcPages();
    return 0;
  }
  // Leaves the ready state for the length of the job, so operations that need a ready book refuse
  // meanwhile. calcPagesWorker raises the state again at its end, and startJobOrRevert does so if
  // the job cannot start.
  interlockedDecrement(bookState_);
  if (!startJobOrRevert(TLM_JOB_CALC_PAGES, TLM_STATE_READY)) return 0;
  return 0;
}

int32_t LmEngine::setNewScreenSize(int32_t width, int32_t height) {
  if (width == screenWidth_ && height == screenHeight_) return 0;
  if (width < 1 || height < 1) return -1;
  // The worker reads the size, the window, the page bitmap and the
  // generation that a new size writes.
  waitForIdleWorker();
  int32_t state = bookState();
  // In any other state the size in force stays, unless none was set yet.
  if (state == TLM_STATE_NO_BOOK || state == TLM_STATE_READY || screenWidth_ == 0 ||
      screenHeight_ == 0) {
    screenWidth_ = width;
    screenHeight_ = height;
    layout_.setWindow(width, height);
    createPageBitmap(pageBitmaps_[0], width, height, &generation_);
    // A host that counts pages as it shows them wants its first page soon;
    // in the other modes the open counts every page first.
    if (settings_.pageCountModeOption == 0 && !holdsLayoutMemory_)
      holdsLayoutMemory_ = holdLayoutMemory();
    raiseGeneration();
  }
  if (state == TLM_STATE_READY) repaginate();
  return pageBitmaps_[0].bitmap ? 0 : -1;
}

int32_t LmEngine::updateDPI(float scale) {
  waitForIdleWorker();
  // Compares with the limited scale in force: asking for 8 twice applies the settings both times,
  // since 6 is what was stored.
  if (scale == settings_.scale) return 0;
  settings_.scale = clampScale(scale);
  settings_.scaled = settings_.scale != 1.0f;
  applySettings();
  return notifyChanged();
}

int32_t LmEngine::updateBookStyles(const LmStyleColours* colours, int32_t language) {
  waitForIdleWorker();
  if (colours) std::copy(std::begin(colours->colours), std::end(colours->colours),
                         styleColours_.begin());
  else styleColours_ = kDefaultStyleColours;
  applySettings();
  if (language != 255) loadHyphenation(language);
  raiseGeneration();
  return notifyChanged();
}

// Takes only the characters per page, and those only in page count mode 0, and the hyphenation
// language, where 255 keeps the loaded patterns. Other fields are left to initialize.
int32_t LmEngine::updateOptions(const LmInitParams* params) {
  if (!params) {
    logText(u"updateOptions: no options record", kLogError);
    return -1;
  }
  waitForIdleWorker();
  if (params->pageCountMode == 0) takeCharsPerPage(params->charsPerPage);
  if (params->hyphenationLanguage != 255) loadHyphenation(params->hyphenationLanguage);
  raiseGeneration();
  return notifyChanged();
}
