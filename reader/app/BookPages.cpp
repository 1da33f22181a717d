// EngineBinding: page bitmaps for the page surface and the animations, hit
// tests and the selection, text search, table sources, images and the
// debug dump.
#include "app/Book.h"
#include "app/Commands.h"
#include "app/Customdevice.h"
#include "app/Mainapp.h"
#include "settings/Pref.h"

namespace lm {

namespace {

// The result points into the string's own storage: it holds only while that string lives
// unchanged, so temporaries must not be passed if the engine reads on after the call.
const LmWChar* toEngine(const QString& text) {
  return reinterpret_cast<const LmWChar*>(text.utf16());
}

bool selecting(int mode) { return mode >= 1 && mode <= 3; }

}  // namespace

// The engine must accept the size before a page is asked of it; a refusal leaves its code in
// lastResult and gives null.
LmPageBitmap* EngineBinding::pageBitmap(int which, int width, int height) {
  lastResult = engine ? tlm_setNewScreenSize(engine, width, height) : -1;
  if (lastResult != 0) return nullptr;
  return tlm_getPageBitmap(engine, which, width, height);
}

LmPageBitmap* EngineBinding::currentPageBitmap(int width, int height) {
  bool changed = false;
  // Columns are decided again only when the surface size changes. The stored size also goes into
  // the page count request.
  if (width != lastSurfaceWidth || height != lastSurfaceHeight) {
    if (Pref* pref = getGlobals().settings)
      changed = pref->decideTwoColumns(width, height, getGlobals().scale);
    lastSurfaceWidth = width;
    lastSurfaceHeight = height;
  }
  LmPageBitmap* bitmap = pageBitmap(1, width, height);
  if (!bitmap) return nullptr;
  // With the book's path this forms layoutKey(), which ties a page count to the layout actually
  // painted.
  paintedGeneration = bitmap->generation;
  // The engine repaints after the new profile and notifies: this bitmap is
  // replaced at the next paint.
  if (changed) applyProfile();
  return bitmap;
}

LmTapInfo* EngineBinding::tapInfo(int x, int y) {
  if (!engine) return nullptr;
  return tlm_getInfoByTap(engine, x, y, tlm_getSelectionMode(engine));
}

// Unlike tapInfo(), which passes the engine's current selection mode, the caller chooses the type
// here; longTap() relies on that.
LmTapInfo* EngineBinding::tapInfoAs(int x, int y, int type) {
  return engine ? tlm_getInfoByTap(engine, x, y, type) : nullptr;
}

int EngineBinding::selectionMode() { return engine ? tlm_getSelectionMode(engine) : 0; }

int EngineBinding::setSelectionMode(int mode) {
  return engine ? tlm_setSelectionMode(engine, mode) : 0;
}

int EngineBinding::setSelectionRange(int start, int end) {
  return engine ? tlm_setSelectionRange(engine, start, end) : -1;
}

QString EngineBinding::selectedText() {
  // Outside modes 1 to 3 the engine is not asked and the text is empty.
  if (!engine || !selecting(tlm_getSelectionMode(engine))) return {};
  const LmWChar* text = tlm_getSelectedTextSTD(engine, false);
  return text ? QString::fromUtf16(text) : QString();
}

bool EngineBinding::startSearch(const QString& text) {
  if (text.isEmpty() || !engine) return false;
  // The engine's find job reads the text until it reports; a second search
  // would change it under the job.
  if (searchPending_) return false;
  // The member keeps the characters alive for the find job, which outlasts this call and the
  // caller's string.
  searchText_ = text;
  lastResult = tlm_findText(engine, toEngine(searchText_));
  if (lastResult != 0) return false;
  // Set only once the engine has accepted the search, so a failed start does not block the next
  // one.
  searchPending_ = true;
  if (Pref* pref = getGlobals().settings) {
    // A text already in the history keeps its old place; only new ones go to the front.
    if (!pref->searchHistory.contains(text, Qt::CaseSensitive)) pref->searchHistory.prepend(text);
  }
  return true;
}

int EngineBinding::searchResultCount() {
  return engine ? tlm_getFindTextResultSTDCount(engine) : 0;
}

LmOneSearchResult* EngineBinding::searchResultItem(int index) {
  return engine ? tlm_getFindTextResultSTDItem(engine, index) : nullptr;
}

void EngineBinding::fetchImage(const QString& name, bool show) {
  imageName = name;
  // Only the stored name is changed, "a:b\c.png" becoming "a_b_c.png"; the engine is asked with
  // the original name below.
  imageName.replace(u'\\', u'_');
  imageName.replace(u':', u'_');
  imageSource = engine ? tlm_getImageSource(engine, toEngine(name)) : nullptr;
  // Anything under five bytes counts as no image. imageSource is then null, while imageName
  // already holds the new name.
  if (!imageSource || !imageSource->bytes || imageSource->byteCount < 5) {
    imageSource = nullptr;
    return;
  }
  if (show) runCommand(cmShowImage);
}

void EngineBinding::showTableSource(int table) {
  const LmWChar* text = engine ? tlm_getTableSourceSTD(engine, table) : nullptr;
  // Without a source the earlier tableSource stays and no window opens.
  if (!text || text[0] == 0) return;
  tableSource = QString::fromUtf16(text);
  runCommand(cmShowTable);
}

QString EngineBinding::bookSourceText() {
  if (!bookOpen || !engine) return {};
  const LmWChar* text = tlm_getSourceTextSTD(engine, pageStart, pageEnd);
  return text ? QString::fromUtf16(text) : QString();
}

void EngineBinding::createDebugDump() {
  if (!engine) return;
  const CustomDevice* device = getGlobals().device;
  // Held in a member so that the pointer handed over does not refer to a temporary; without a
  // device the prefix is empty.
  dumpPrefix_ = device ? device->tmpFolder : QString();
  tlm_createDebugFile(engine, toEngine(dumpPrefix_));
}

}  // namespace lm
