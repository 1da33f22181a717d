/*
 * Starts and frees the engine, sends it open and close requests and copies an opened book's
 * properties into the binding's fields. An open request only starts a job: the engine reports from
 * its worker thread, the callback posts an event to the window, and onEngineMessage takes the
 * result and fills in the book or the reason for the failure. Until then openPending_ holds back
 * further opens and closes. initEngine has to run before attachOwner, which can bind only an
 * engine that exists, and freeEngine has to be called explicitly because the destructor does not
 * free the engine.
 */
#include "app/Book.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <mutex>

#include "app/Customdevice.h"
#include "app/HistoryStore.h"
#include "app/Log.h"
#include "app/Mainapp.h"
#include "app/PageCounter.h"
#include "app/Unitmainact.h"
#include "settings/Pref.h"

namespace lm {

namespace {

constexpr uint32_t kNotifyMessage = 1025;  // WM_USER+1

// The window that receives notifications; the engine's worker reads it.
std::mutex gReceiverLock;
// QPointer turns null when the window object is destroyed, so the callback's test also covers a
// window that went without unbinding.
QPointer<QObject> gReceiver;

// With null, later notifications are dropped. Because the callback holds the same lock while it
// posts, no event goes to the former receiver once this returns.
void setNotifyReceiver(QObject* receiver) {
  std::lock_guard<std::mutex> hold(gReceiverLock);
  gReceiver = receiver;
}

// Runs on the engine's worker thread: hands the notification to the window
// thread and never calls into the engine.
void engineNotifyCallback(uint32_t, int32_t event, int32_t value) {
  std::lock_guard<std::mutex> hold(gReceiverLock);
  // postEvent may be called from any thread and takes ownership of the event, so it must be
  // allocated with new and not deleted here.
  if (gReceiver) QCoreApplication::postEvent(gReceiver, new EngineNotifyEvent(event, value));
}

QString fromEngine(const LmWChar* text) {
  return text ? QString::fromUtf16(text) : QString();
}

// The pointer leads into the string's own buffer and holds only while that string lives unchanged.
// That is why dictionaryFolder_ and openPath are members: the engine gets pointers to them that
// outlast the call.
const LmWChar* toEngine(const QString& text) {
  return reinterpret_cast<const LmWChar*>(text.utf16());
}

// Orders by plain UTF-16 values, without locale or case rules: "Z" (90) comes before "a" (97).
bool codeUnitsLess(const QString& a, const QString& b) {
  return std::lexicographical_compare(a.utf16(), a.utf16() + a.size(), b.utf16(),
                                      b.utf16() + b.size());
}

}  // namespace

// For "a.zip", U+0001, "b.txt" the mark is at 5 and the result is "a.zip"; a path without the mark
// comes back whole.
QString outerFilePath(const QString& fullPath) {
  const qsizetype mark = fullPath.indexOf(QChar(u'\u0001'));
  return mark < 0 ? fullPath : fullPath.left(mark);
}

// In "/books/a.txt" the last slash is at 6, so the name starts at 7: "a.txt". A path that ends in
// its separator gives an empty name.
QString fileNameOf(const QString& filePath) {
  qsizetype cut = filePath.lastIndexOf(u'\\');
  if (cut < 0) cut = filePath.lastIndexOf(u'/');
  return cut < 0 ? filePath : filePath.mid(cut + 1);
}

// Looks only at the outer file, not at what is inside it. The folder test precedes the open, which
// would otherwise fail on a folder with a less helpful system message.
QString unopenableReason(const QString& path) {
  const QFileInfo file(outerFilePath(path));
  if (path.isEmpty() || !file.exists()) return QStringLiteral("The file does not exist.");
  if (file.isDir()) return QStringLiteral("This is a folder, not a book file.");
  QFile reader(file.filePath());
  if (!reader.open(QIODevice::ReadOnly))
    return QStringLiteral("The file cannot be read: ") + reader.errorString() + u'.';
  if (file.size() == 0) return QStringLiteral("The file is empty.");
  return {};
}

// Blanks inside the path stay: " a b" plus a newline has size 5, the loops stop at 1 and 4, and "a
// b" is left. A path of nothing but blanks becomes empty, since the second loop stops at first.
QString trimControlAndBlanks(const QString& path) {
  qsizetype first = 0;
  qsizetype last = path.size();
  while (first < last && path[first].unicode() < 33) ++first;
  while (last > first && path[last - 1].unicode() < 33) --last;
  return path.mid(first, last - first);
}

EngineBinding::EngineBinding() {
  openParams.requestedCodePage = -1;
  openParams.defaultCodePage = 1251;
  openParams.memberNameCodePage = 866;
  pageCount.pageCount = 1;
  pageCount.currentPage = 1;
}

// Defined here because destroying the unique_ptr needs the complete PageCounter, which the header
// only declares.
EngineBinding::~EngineBinding() = default;

void EngineBinding::logBook(const QString& text, bool error) {
  writeLog(QStringLiteral("book"), text, error);
}

void EngineBinding::engineLogCallback(const LmWChar* text, int32_t level) {
  writeLog(QStringLiteral("engine lib"), fromEngine(text), level != 0);
}

// Starts from a cleared structure, so without settings the hyphenation, formatting and page-size
// words keep their cleared values. dictionaryFolder_ must be assigned before its pointer is taken
// and not changed while initParams points to it.
void EngineBinding::fillInitParams(const QString& assetsFolder) {
  const Pref* pref = getGlobals().settings;
  initParams = LmInitParams{};
  initParams.versionWord = 6162;
  initParams.pageCountMode = 0;
  initParams.scale = getGlobals().scale;
  handedScale_ = getGlobals().scale;
  dictionaryFolder_ = assetsFolder;
  initParams.dictionaryFolder = toEngine(dictionaryFolder_);
  initParams.scaledLength = 768;
  initParams.hideNotes = 0;
  initParams.tableMode = 1;
  if (pref) {
    initParams.hyphenationLanguage = pref->hyph;
    initParams.cjkFormatting = pref->chinaformatting;
    initParams.charsPerPage = pref->pagesize;
    initParams.notesPerPage = pref->notesitems;
  }
  initParams.logCallback = &EngineBinding::engineLogCallback;
}

void EngineBinding::initEngine() {
  resetBookData();
  lastResult = tlm_createLumcore(&engine);
  if (lastResult != 0 || !engine) {
    logBook(QStringLiteral("init error"), true);
    quitAtOnce();
  }
  try {
    const CustomDevice* device = getGlobals().device;
    const QString assets = device ? device->assetsFolder : QString();
    fillInitParams(assets);
    styleSheets_ = readStyleSheets(assets);
    Pref* pref = getGlobals().settings;
    if (pref) pref->applyColourSet();
    LmProfile* profile = decideProfile();
    // Fills the first three of the five slots. A picture that fails to load is logged and leaves
    // null, and the start goes on.
    for (int i = 0; i < 3; ++i)
      serviceImages[i] = loadServiceImage(QLatin1String(kServicePictureNames[i]), false);
    setUpEngine(engine, engineSetup(), serviceImages, profile);
    // Copied after the call, so that it records the profile as setUpEngine left it.
    if (profile) handedProfile_ = *profile;

    readFontList();
    logBook(QStringLiteral("init> 1"));
  } catch (...) {
    logBook(QStringLiteral("except init"), true);
  }
}

// Built from what the engine was given rather than from the current settings. updateScale changes
// handedScale_ but not initParams.scale, so the later scale travels in setup.scale.
EngineSetup EngineBinding::engineSetup() const {
  EngineSetup setup;
  setup.init = initParams;
  setup.init.dictionaryFolder = nullptr;  // points into the copy when handed over
  setup.dictionaryFolder = dictionaryFolder_;
  setup.sheets = styleSheets_;
  setup.scale = handedScale_;
  setup.servicePictures = servicePicturePaths(dictionaryFolder_);
  return setup;
}

void EngineBinding::readFontList() {
  fontNames.clear();
  const int count = tlm_getFontListSTDCount(engine);
  if (count <= 0) {
    logBook(QStringLiteral("fontlist error"), true);
    return;
  }
  for (int i = 0; i < count; ++i) {
    const LmOneFont* item = tlm_getFontListSTDItem(engine, i);
    if (!item || !item->familyName) continue;
    const LmWChar first = item->familyName[0];
    if (first == 0 || first == u'@') continue;  // vertical-writing families
    fontNames.append(fromEngine(item->familyName));
  }
  // Sorting must come first, because std::unique drops only equal neighbours: Arial, Sans, Arial
  // becomes Arial, Arial, Sans and then Arial, Sans.
  std::sort(fontNames.begin(), fontNames.end(), codeUnitsLess);
  // The engine lists every face of a family: the settings offer each once.
  fontNames.erase(std::unique(fontNames.begin(), fontNames.end()), fontNames.end());
}

void EngineBinding::freeEngine() {
  pageCounter_.reset();  // stops the count and joins its thread
  try {
    if (HistoryStore* history = getGlobals().history) history->shouldSave(true);
    // The reference makes freeServiceImage work on the array's own pointer; with a copy the slot
    // would keep the old address.
    for (LmPageBitmap*& image : serviceImages) freeServiceImage(&image);
    if (engine) tlm_setServiceBitmap(engine, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    tlm_freeLumcore(&engine);
    logBook(QStringLiteral("free> 1"));
  } catch (...) {
    logBook(QStringLiteral("except free"), true);
  }
}

void EngineBinding::attachOwner(QObject* window) {
  // Linux has no window to post to: the engine calls back, and the call
  // back posts a Qt event to the window.
  owner = LmOwner{};
  owner.window = nullptr;
  owner.callback = window ? &engineNotifyCallback : nullptr;
  owner.message = kNotifyMessage;
  owner.spareWord = uint32_t(getGlobals().instance);
  // The receiver is set before the engine learns of the callback, so an early notification already
  // finds its window. When unbinding, the same order drops whatever still arrives.
  setNotifyReceiver(window);
  if (engine) tlm_initializeOwner(engine, &owner);
  if (!window) return;

  if (CustomDevice::lockShared()) {
    const QStringList& arguments = commandLineArguments();
    // The first argument is the program's own name, so a book path is there only from a count of
    // two.
    if (arguments.size() > 1) {
      openPath = arguments[1];
    } else if (HistoryStore* history = getGlobals().history) {
      history->lastBook(*this);
    }
    const QString path = trimControlAndBlanks(openPath);
    if (!path.isEmpty()) openBook(path, -1, 0);
  }
  CustomDevice::unlockShared();
}

// False means either refused or held back; a held request leaves lastResult as it was.
bool EngineBinding::openBook(const QString& path, int codePage, int flags) {
  // The engine holds the running job's path and record until it reports:
  // while it runs, a new request changes neither and waits its turn.
  if (openPending_) {
    heldPath_ = path;
    logBook(QStringLiteral("open held back: ") + path);
    return false;
  }
  HistoryStore* history = getGlobals().history;
  // Comes before resetBookData, which clears the path, position and historyId of the book being
  // left.
  if (history) history->shouldSave(true);
  resetBookData();
  openFailure.clear();
  failedPath.clear();
  positionChanged = true;
  backStack.index = backStack.count = 0;
  // The contents list is already empty here, as its items point to engine entries that are valid
  // only while the book is open.
  if (engine) tlm_closeBook(engine);
  openParams.requestedCodePage = codePage;
  openParams.defaultCodePage = 1251;
  openParams.flags = uint32_t(flags);
  openParams.startPosition = 0;
  openParams.source = nullptr;
  openParams.wantCover = 0;
  openParams.hideCover = 0;
  openPath = path;
  // Stands after the defaults and before the request, so that anything it changes in openParams
  // reaches the engine and is not overwritten.
  if (history) history->updateBookRecord(openPath, openParams);
  lastResult = engine ? tlm_openBook(engine, toEngine(openPath), &openParams) : -1;
  // Zero means only that the job was accepted; whether the book opens is known when
  // onEngineMessage gets TLM_JOB_OPEN_BOOK.
  openPending_ = lastResult == 0;
  return openPending_;
}

bool EngineBinding::openHeldBook() {
  if (openPending_ || heldPath_.isEmpty()) return false;
  // A copy is needed because openBook takes a reference, which clearing heldPath_ would empty.
  // Clearing it first also keeps the same path from being opened twice.
  const QString path = heldPath_;
  heldPath_.clear();
  return openBook(path, -1, 0);
}

void EngineBinding::noteOpenFailure(const QString& path) {
  failedPath = path;
  openFailure = unopenableReason(path);
  if (openFailure.isEmpty())
    openFailure = QStringLiteral("The file is no book of a format this reader knows, or it is damaged.");
  logBook(QStringLiteral("cannot open ") + path + QStringLiteral(": ") + openFailure, true);
}

void EngineBinding::closeBook() {
  // The running job still uses openPath and openParams, so the close is skipped rather than
  // queued.
  if (openPending_) return;
  if (HistoryStore* history = getGlobals().history) history->shouldSave(true);
  resetBookData();
  backStack.index = backStack.count = 0;
  if (engine) tlm_closeBook(engine);
}

// Here -1 stands for not known. openPath, openParams and openFailure are left alone: a failed open
// is reported from openPath after this reset. initEngine calls this before any counter exists,
// hence the null test.
void EngineBinding::resetBookData() {
  if (pageCounter_) pageCounter_->cancel();
  bookOpen = false;
  pageStart = pageEnd = -1;
  fullPath.clear();
  filePath.clear();
  fileName.clear();
  title.clear();
  authors.clear();
  contents.clear();
  pageTotal = -1;
  historyId = -1;
  readPercent = 0;
  currentPage = -1;
  reflowable = false;
}

int EngineBinding::onEngineMessage(int event, int, int result) {
  TMainActivity_LMVIEW* form = getGlobals().mainForm;
  switch (event) {
    case TLM_NOTIFY_JOB_STARTED:
      return kEngineJobStarted;
    case TLM_JOB_OPEN_BOOK:
      // Cleared on success and failure alike; otherwise openBook would hold back every later path
      // and openHeldBook would do nothing.
      openPending_ = false;
      if (result != 0) {
        logBook(QStringLiteral("open error %1: ").arg(result) + openPath, true);
        resetBookData();
        noteOpenFailure(openPath);
      } else {
        readOpenedBook();
      }
      if (form) {
        form->refreshPageSurface();
        form->refreshBars();
      }
      return result != 0 ? kEngineOpenFailed : kEngineBookOpened;
    case TLM_JOB_DEBUG_DUMP:
      return result == 0 ? kEngineDumpDone : kEngineDumpFailed;
    case TLM_JOB_FIND_TEXT:
      searchPending_ = false;  // the job no longer reads the text
      return result == 0 ? kEngineFindDone : kEngineFindFailed;
    default:
      return kEngineNothing;
  }
}

void EngineBinding::readOpenedBook() {
  resetBookData();
  if (const LmBookProperties* props = tlm_getBookProperties(engine, false)) {
    fullPath = fromEngine(tlm_getBookPropertiesSTDFullPath(props));
    filePath = outerFilePath(fullPath);
    fileName = fileNameOf(filePath);
    const int authorCount = tlm_getBookPropertiesSTDAuthorsCount(props);
    for (int i = 0; i < authorCount; ++i) {
      if (const LmWChar* author = tlm_getBookPropertiesSTDAuthorsItem(props, i))
        authors.append(fromEngine(author));
    }
    title = fromEngine(tlm_getBookPropertiesSTDTitle(props));
    textLength = props->textLength;
    const int contentCount = tlm_getBookPropertiesSTDContentCount(props);
    for (int i = 0; i < contentCount; ++i) {
      LmOneContent* entry = tlm_getBookPropertiesSTDContentItem(props, i);
      if (!entry) continue;
      ContentItem item;
      item.position = entry->position;
      item.level = entry->level;
      item.title = fromEngine(entry->title);
      item.content = entry;
      contents.append(item);
    }
    hasSourceText = props->hasSource != 0;
    sourceEditable = props->sourceEditable != 0;
    reflowable = props->reflowable != 0;
  }
  // The start position is the one the request carried: 0 unless it was changed after openBook set
  // it.
  pageStart = openParams.startPosition;
  bookOpen = true;
  backStack.index = backStack.count = 0;
  if (HistoryStore* history = getGlobals().history) {
    history->resetLastPosition();
    historyId = history->bookRecordId(fullPath);
    history->shouldSave(true);
    // Looks again when the first search found no record, to pick up one made by the save in
    // between.
    if (historyId == -1) historyId = history->bookRecordId(fullPath);
  }
}

// With twocolumn at -1 the settings decide from the surface size, or keep their last decision
// while there is no form. At 2 the surface must be wider than high: 1200 by 800 gives two columns,
// 800 by 800 one, and no form one. Other values mean two columns unless 0.
LmProfile* EngineBinding::decideProfile() {
  Pref* pref = getGlobals().settings;
  if (!pref) return nullptr;
  LmProfile* profile = pref->getProfile();
  TMainActivity_LMVIEW* form = getGlobals().mainForm;
  if (pref->twocolumn == -1) {
    if (form) {
      const QSize size = form->pageSurfaceSize();
      pref->decideTwoColumns(size.width(), size.height(), getGlobals().scale);
    }
    profile->twoColumns = pref->twoColumnsNow ? 1 : 0;
  } else if (pref->twocolumn == 2) {
    bool wide = false;
    if (form) {
      const QSize size = form->pageSurfaceSize();
      wide = size.width() > size.height();
    }
    profile->twoColumns = wide ? 1 : 0;
  } else {
    profile->twoColumns = pref->twocolumn != 0 ? 1 : 0;
  }
  // Comes last because the skin is chosen by the column count just decided.
  pref->loadSkinImages(profile->twoColumns != 0, *this);
  return profile;
}

int EngineBinding::applyProfile() {
  LmProfile* profile = decideProfile();
  if (!profile) return -1;
  const int result = tlm_setNewProfile(engine, profile);
  handedProfile_ = *profile;  // as the engine clamped it
  return result;
}

bool EngineBinding::updateEngineOptions() {
  if (const Pref* pref = getGlobals().settings) {
    initParams.hyphenationLanguage = pref->hyph;
    initParams.charsPerPage = pref->pagesize;
  }
  // The old page end no longer holds, as hyphenation can change how much text fits on a page.
  pageEnd = -1;
  tlm_updateOptionsParameters1(engine, &initParams);
  return true;
}

bool EngineBinding::updateScale(float scale) {
  handedScale_ = scale;
  tlm_updateDPI(engine, scale);
  return true;
}

LmPageBitmap* EngineBinding::loadServiceImage(const QString& name, bool fromSkins) {
  const CustomDevice* device = getGlobals().device;
  // Folder and name are joined with nothing between them, so the separator has to be part of one
  // of them. Null is returned without a device or when loading fails.
  LmPageBitmap* image =
      device ? loadPictureFile((fromSkins ? device->skinsFolder : device->assetsFolder) + name, fromSkins)
             : nullptr;
  if (!image) logBook(QStringLiteral("error load bitmap ") + name, true);
  return image;
}

void EngineBinding::freeServiceImage(LmPageBitmap** image) {
  freePictureFile(image);
  // A pointer still set after the call is taken as a failed release; it is logged and left in
  // place.
  if (image && *image) logBook(QStringLiteral("error free bitmap"), true);
}

}  // namespace lm
