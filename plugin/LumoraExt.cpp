// LumoraExt: the lister plug-in. It shows a book in the file manager's
// lister by starting the reader program for it and embedding the reader's
// window; the file manager's search and copy commands go to the reader.
#include <dlfcn.h>
#include <unistd.h>

#include <QFile>
#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <cerrno>
#include <cstring>
#include <string>

#include "CommanderIni.h"
#include "ListerInterface.h"
#include "ReaderHost.h"
#include "ReaderReaper.h"

namespace {

using lumext::ReaderHost;

constexpr char kDetectString[] =
    "MULTIMEDIA&(EXT=\"AZW\"|EXT=\"AZW3\"|EXT=\"CBR\"|EXT=\"CBZ\"|EXT=\"DOC\"|EXT=\"DOCX\"|"
    "EXT=\"EPUB\"|EXT=\"EPUB3\"|EXT=\"FB2\"|EXT=\"FB3\"|EXT=\"FBD\"|EXT=\"MOBI\"|EXT=\"ODT\"|"
    "EXT=\"PRC\"|EXT=\"RTF\"|EXT=\"ZIP\"&FIND(\".fb2\"))";

constexpr char kReaderName[] = "lmview";

// The reader program: "LumoraExt/lmview" in this library's folder.
std::string readerPath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&readerPath), &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  path = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  return path + "/LumoraExt/" + kReaderName;
}

// Whether the lister is a window of its own rather than the file manager's
// quick-view panel. The lister is a form captioned with the file's name:
// on its own it is a window; in the quick view it is placed inside the
// main window, where it keeps its caption but is no window.
bool inSeparateWindow(const QWidget* parent) {
  for (const QWidget* widget = parent; widget; widget = widget->parentWidget()) {
    if (widget->isWindow()) return true;
    if (!widget->windowTitle().isEmpty()) return false;
  }
  return true;
}

ListerWindow loadReader(ListerWindow parentHandle, const std::string& book) {
  auto* parent = static_cast<QWidget*>(parentHandle);
  if (!parent || book.empty()) return nullptr;
  const bool separateWindow = inSeparateWindow(parent);
  const std::string program = readerPath();
  if (program.empty() || access(program.c_str(), X_OK) != 0) {
    QMessageBox::information(nullptr, QString(),
                             QStringLiteral("I can't find %1 on the path %2")
                                 .arg(QString::fromLatin1(kReaderName),
                                      QFile::decodeName(QByteArray::fromStdString(program))));
    return nullptr;
  }
  auto* host = new ReaderHost(parent, separateWindow);
  host->setGeometry(0, 0, 0, 0);
  host->raise();
  host->show();
  if (!host->embedReader(program, book)) {
    delete host;
    return nullptr;
  }
  parent->activateWindow();
  // The lister keeps the keyboard, so its own keys (Esc) still work; keys
  // reach the reader through the host, or once it is given the keyboard
  // (F11, a click in it, the lister's search). Esc in the reader's own
  // window comes back through the host.
  if (separateWindow) parent->setFocus();
  // The file manager's own setting: a maximised separate lister shows the
  // reader as it is, anything else shows the lister.
  if (!(lumext::listerMaximized() && separateWindow)) parent->show();
  return host;
}

// The library is unloaded: no reader outlives it.
__attribute__((destructor)) void closeReadersOnUnload() {
  ReaderHost::closeAll();
  lumext::finishReaping();
}

}  // namespace

int ListGetDetectString(char* detectString, int maxLength) {
  if (!detectString || maxLength <= 0) return EINVAL;
  // A cut expression would mean something else: too small a buffer gets
  // an empty one.
  if (size_t(maxLength) < sizeof kDetectString) {
    detectString[0] = '\0';
    return ERANGE;
  }
  std::memcpy(detectString, kDetectString, sizeof kDetectString);
  return 0;
}

ListerWindow ListLoad(ListerWindow parent, char* fileName, int) {
  // Names on Linux are bytes: they go to the reader as they are.
  return fileName ? loadReader(parent, fileName) : nullptr;
}

ListerWindow ListLoadW(ListerWindow parent, char16_t* fileName, int) {
  if (!fileName) return nullptr;
  const QString name = QString::fromUtf16(fileName);
  return loadReader(parent, QFile::encodeName(name).toStdString());
}

int ListSearchDialog(ListerWindow listWindow, int) {
  if (ReaderHost* host = ReaderHost::fromHandle(listWindow)) host->sendCommand("find");
  return 0;
}

int ListSendCommand(ListerWindow listWindow, int command, int) {
  ReaderHost* host = ReaderHost::fromHandle(listWindow);
  if (!host) return 0;
  if (command == kListerCommandCopy) host->sendCommand("copy");
  if (command == kListerCommandSelectAll) host->sendCommand("select-all");
  return 0;
}
