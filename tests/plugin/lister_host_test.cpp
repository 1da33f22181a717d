// The lister plug-in as a file manager's Qt 5 build uses it: the library is
// opened with dlopen, asked for its detect string, and given a Qt 5 parent
// widget to show a book in. The reader it starts is the real one; the X11
// window tree, the reader's pixels, the clipboard and the reader's log show
// what happened.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "HeldKey.h"
#include "ArrowKeyWatch.h"
#include "ListerKeys.h"
#include "ReaderProcess.h"

namespace {

using ListLoadFunction = void* (*)(void*, char*, int);
using ListLoadWFunction = void* (*)(void*, char16_t*, int);
using ListGetDetectStringFunction = int (*)(char*, int);
using ListSearchDialogFunction = int (*)(void*, int);
using ListSendCommandFunction = int (*)(void*, int, int);

constexpr char kDetectString[] =
    "MULTIMEDIA&(EXT=\"AZW\"|EXT=\"AZW3\"|EXT=\"CBR\"|EXT=\"CBZ\"|EXT=\"DOC\"|EXT=\"DOCX\"|"
    "EXT=\"EPUB\"|EXT=\"EPUB3\"|EXT=\"FB2\"|EXT=\"FB3\"|EXT=\"FBD\"|EXT=\"MOBI\"|EXT=\"ODT\"|"
    "EXT=\"PRC\"|EXT=\"RTF\"|EXT=\"ZIP\"&FIND(\".fb2\"))";
constexpr char kPhrase[] = "The embedded reader shows this opening line";

// The plug-in's exports, from one loaded copy of the library.
struct Plugin {
  explicit Plugin(const QString& path) {
    handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    load = reinterpret_cast<ListLoadFunction>(dlsym(handle, "ListLoad"));
    loadW = reinterpret_cast<ListLoadWFunction>(dlsym(handle, "ListLoadW"));
    detect = reinterpret_cast<ListGetDetectStringFunction>(dlsym(handle, "ListGetDetectString"));
    search = reinterpret_cast<ListSearchDialogFunction>(dlsym(handle, "ListSearchDialog"));
    command = reinterpret_cast<ListSendCommandFunction>(dlsym(handle, "ListSendCommand"));
  }
  bool complete() const { return handle && load && loadW && detect && search && command; }

  void* handle = nullptr;
  ListLoadFunction load = nullptr;
  ListLoadWFunction loadW = nullptr;
  ListGetDetectStringFunction detect = nullptr;
  ListSearchDialogFunction search = nullptr;
  ListSendCommandFunction command = nullptr;
};

Plugin& builtPlugin() {
  static Plugin plugin(QStringLiteral(LUMORAEXT_PATH));
  return plugin;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  return true;
}

pid_t parentOf(pid_t pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray text = stat.readAll();
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  return fields.size() > 1 ? pid_t(fields[1].toInt()) : -1;
}

// What the test reads of the X11 server, on a connection of its own.
class XView {
 public:
  XView() : connection_(xcb_connect(nullptr, nullptr)) {}
  xcb_window_t root() { return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root; }
  ~XView() { xcb_disconnect(connection_); }

  std::vector<xcb_window_t> children(xcb_window_t window) {
    std::vector<xcb_window_t> list;
    auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
    if (!tree) return list;
    const xcb_window_t* c = xcb_query_tree_children(tree);
    list.assign(c, c + xcb_query_tree_children_length(tree));
    std::free(tree);
    return list;
  }
  bool exists(xcb_window_t window) {
    auto* reply = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr);
    std::free(reply);
    return reply != nullptr;
  }
  QByteArray property(xcb_window_t window, const char* name, xcb_atom_t type) {
    auto* atom = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!atom) return {};
    auto* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom->atom, type, 0, 1024), nullptr);
    std::free(atom);
    if (!reply) return {};
    QByteArray value(static_cast<const char*>(xcb_get_property_value(reply)),
                     xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
  }
  QByteArray windowClass(xcb_window_t window) {
    const QList<QByteArray> parts = property(window, "WM_CLASS", XCB_ATOM_STRING).split('\0');
    return parts.value(1);
  }
  pid_t windowPid(xcb_window_t window) {
    const QByteArray value = property(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    return value.size() == 4 ? pid_t(*reinterpret_cast<const uint32_t*>(value.constData())) : -1;
  }
  QString title(xcb_window_t window) {
    auto* utf8 = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, 11, "UTF8_STRING"),
                                       nullptr);
    const QByteArray bytes = property(window, "_NET_WM_NAME", utf8 ? utf8->atom : xcb_atom_t(XCB_ATOM_STRING));
    std::free(utf8);
    return QString::fromUtf8(bytes);
  }
  xcb_window_t focus() {
    auto* reply = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    const xcb_window_t window = reply ? reply->focus : 0;
    std::free(reply);
    return window;
  }
  QSize size(xcb_window_t window) { return geometry(window).size(); }
  // The window's place in its parent, and its size.
  QRect geometry(xcb_window_t window) {
    auto* reply = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    const QRect g = reply ? QRect(reply->x, reply->y, reply->width, reply->height) : QRect();
    std::free(reply);
    return g;
  }
  // Moves and sizes a window as another client (a window manager) would.
  void configure(xcb_window_t window, const QRect& g) {
    const uint32_t values[] = {uint32_t(g.x()), uint32_t(g.y()), uint32_t(g.width()),
                               uint32_t(g.height())};
    xcb_configure_window(connection_, window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(connection_);
  }
  // As a window manager does with a client it lets go of, or takes again.
  void unmap(xcb_window_t window) {
    xcb_unmap_window(connection_, window);
    xcb_flush(connection_);
  }
  void reparent(xcb_window_t window, xcb_window_t parent) {
    xcb_reparent_window(connection_, window, parent, 10, 10);
    xcb_flush(connection_);
  }
  xcb_window_t parentWindow(xcb_window_t window) {
    auto* reply = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
    const xcb_window_t parent = reply ? reply->parent : 0;
    std::free(reply);
    return parent;
  }
  bool viewable(xcb_window_t window) {
    auto* reply = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr);
    const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return shown;
  }
  // The window's pixels as the server holds them.
  QByteArray pixels(xcb_window_t window) { return pixels(window, QRect(QPoint(), size(window))); }
  QByteArray pixels(xcb_window_t window, const QRect& area) {
    if (area.isEmpty()) return {};
    auto* reply = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(area.x()),
                      int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), ~0u),
        nullptr);
    if (!reply) return {};
    QByteArray bytes(reinterpret_cast<const char*>(xcb_get_image_data(reply)),
                     xcb_get_image_data_length(reply));
    std::free(reply);
    return bytes;
  }

  // The reader's page, between its header and status lines: what keys
  // can change. The status line repaints its clock and battery on its own.
  QByteArray pagePixels(xcb_window_t window) {
    const QSize s = size(window);
    return pixels(window, QRect(0, kBarsAtMost, s.width(), s.height() - 2 * kBarsAtMost));
  }
  // Whether some program takes key presses on the window itself.
  bool selectsKeys(xcb_window_t window) {
    auto* reply = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr);
    const bool keys = reply && (reply->all_event_masks & XCB_EVENT_MASK_KEY_PRESS);
    std::free(reply);
    return keys;
  }
  // The window's middle, on the screen.
  QPoint centre(xcb_window_t window) {
    const QSize s = size(window);
    auto* reply = xcb_translate_coordinates_reply(
        connection_,
        xcb_translate_coordinates(connection_, window, root(), int16_t(s.width() / 2),
                                  int16_t(s.height() / 2)),
        nullptr);
    const QPoint point = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint();
    std::free(reply);
    return point;
  }

 private:
  // Taller than the reader's header and status lines.
  static constexpr int kBarsAtMost = 48;
  xcb_connection_t* connection_;
};

// Whether the process is gone for good: ended and reaped, no zombie.
bool gone(pid_t pid) { return kill(pid, 0) == -1 && errno == ESRCH; }

// The process's state letter ('T' stopped, 'Z' zombie), 0 when it is gone.
char processState(pid_t pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray text = stat.readAll();
  const int end = text.lastIndexOf(')');
  return end >= 0 && end + 2 < text.size() ? text.at(end + 2) : char(0);
}

// This process's children, zombies included.
std::vector<pid_t> children() {
  std::vector<pid_t> found;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    const pid_t pid = pid_t(entry.toInt(&number));
    if (number && parentOf(pid) == getpid()) found.push_back(pid);
  }
  return found;
}


// A book long enough for several pages, its first line known.
QString writeBook(const QString& folder) {
  QString body;
  for (int i = 0; i < 200; ++i)
    body += QStringLiteral("<p>Paragraph %1 of a book that runs over many pages, so that a "
                           "turned page shows other words than the first one did.</p>\n").arg(i);
  const QString path = folder + QStringLiteral("/long book.fb2");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(QStringLiteral(
                 "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                 "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\">\n"
                 "<description><title-info><book-title>%1</book-title><lang>en</lang>"
                 "</title-info></description>\n<body><section><p>%1.</p>\n%2</section></body>"
                 "</FictionBook>\n")
                 .arg(QLatin1String(kPhrase), body)
                 .toUtf8());
  return path;
}

// A folder of its own for the reader's settings, history and log.
class ReaderHome {
 public:
  ReaderHome() {
    const QString root = folder.path();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
      qputenv(name, QFile::encodeName(root + QLatin1Char('/') + QLatin1String(name)));
    qputenv("LMVIEW_LOG", QFile::encodeName(logPath()));
  }
  QString logPath() const { return folder.path() + QStringLiteral("/lmview.log"); }
  // The reader writes its log in UTF-16 with a byte-order mark.
  QString log() const {
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll().mid(2);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
  }
  QTemporaryDir folder;
};

TEST(PluginExports, AllAreThere) { EXPECT_TRUE(builtPlugin().complete()) << dlerror(); }

TEST(PluginExports, DetectStringIsTheListersExpression) {
  ASSERT_TRUE(builtPlugin().complete());
  char buffer[1024];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(builtPlugin().detect(buffer, int(sizeof buffer)), 0);
  EXPECT_STREQ(buffer, kDetectString);
  // Exactly large enough, one too small, tiny: never written past its end.
  char exact[sizeof kDetectString + 1];
  exact[sizeof kDetectString] = 'x';
  EXPECT_EQ(builtPlugin().detect(exact, int(sizeof kDetectString)), 0);
  EXPECT_STREQ(exact, kDetectString);
  EXPECT_EQ(exact[sizeof kDetectString], 'x');
  char small[10] = "xxxxxxxxx";
  EXPECT_NE(builtPlugin().detect(small, int(sizeof small)), 0);
  EXPECT_STREQ(small, "");
  EXPECT_NE(builtPlugin().detect(exact, int(sizeof kDetectString) - 1), 0);
  EXPECT_NE(builtPlugin().detect(nullptr, 10), 0);
}

// One reader shown in a lister: the parent widget stands for the file
// manager's lister, sized as the file manager sizes the plug-in's window.
class EmbeddedReader : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(builtPlugin().complete());
    book = writeBook(home.folder.path());
    makeParent();
    ASSERT_TRUE(waitFor([&] { return parent->isVisible() && parent->window()->windowHandle()->isExposed(); }, 5000));
    QByteArray name = QFile::encodeName(book);
    host = static_cast<QWidget*>(builtPlugin().load(parent.get(), name.data(), 0));
    ASSERT_NE(host, nullptr);
    host->setGeometry(parent->rect());
    for (xcb_window_t child : x.children(xcb_window_t(host->winId()))) {
      if (x.windowClass(child) == "TMainActivity_LMVIEW") reader = child;
    }
    ASSERT_NE(reader, 0u) << "the reader's window is not a child of the host\n" << describeTree();
    pid = x.windowPid(reader);
  }
  void TearDown() override {
    delete host;
    parent.reset();
    // The reader closes on its own time: done with its home folder.
    if (pid > 0) waitFor([&] { return gone(pid); }, 15000);
  }
  // A lister window of its own.
  virtual void makeParent() {
    parent = std::make_unique<QWidget>();
    parent->resize(700, 500);
    parent->show();
  }

  // Where the windows of the reader's class are, for a failure's message.
  std::string describeTree() {
    std::string text;
    std::function<void(xcb_window_t, int)> walk = [&](xcb_window_t w, int depth) {
      for (xcb_window_t child : x.children(w)) {
        if (x.windowClass(child) == "TMainActivity_LMVIEW")
          text += "window " + std::to_string(child) + " of pid " + std::to_string(x.windowPid(child)) +
                  " in " + std::to_string(w) + "\n";
        if (depth > 0) walk(child, depth - 1);
      }
    };
    walk(x.root(), 6);
    return text + "host " + std::to_string(host->winId());
  }

  // The book is open: the reader's title names it, it has the host's size,
  // and its page no longer changes. A failure says which of them it waited
  // for in vain, with the reader's log.
  testing::AssertionResult waitForBook() {
    const auto failed = [&](const char* what) {
      return testing::AssertionFailure() << what << "\n" << home.log().toStdString();
    };
    if (!waitFor([&] { return x.title(reader).endsWith(QStringLiteral("long book.fb2")); }, 30000))
      return failed("the reader's title never named the book");
    // The reader has taken the host's size (a window manager may have
    // given it another one before), the size the host has by then.
    QString size;
    if (!waitFor([&] {
          size = QStringLiteral("use size %1x%2").arg(host->width()).arg(host->height());
          return home.log().contains(size);
        }, 10000))
      return failed(qPrintable(QStringLiteral("the reader never took the host's size: ") + size));
    QByteArray last;
    if (!waitFor([&] {
          const QByteArray now = x.pagePixels(reader);
          const bool steady = !now.isEmpty() && now == last;
          last = now;
          QThread::msleep(150);
          return steady;
        }, 10000))
      return failed(qPrintable(
          QStringLiteral("the reader's page never held still (%1, %2)\n")
              .arg(last.isEmpty() ? QStringLiteral("no pixels") : QStringLiteral("pixels"))
              .arg(x.viewable(reader) ? QStringLiteral("viewable") : QStringLiteral("not viewable")) +
          QString::fromStdString(describeTree())));
    return testing::AssertionSuccess();
  }
  // F11 in the host hands the keyboard to the reader, which then takes
  // the keys on its window. Right after the plug-in took the keyboard back,
  // the window manager may still be acting on the lister's activation and
  // take the focus from the reader again: F11 is then pressed once more,
  // as a person would.
  bool giveTheReaderTheKeyboard() {
    for (int attempt = 0; attempt < 2; ++attempt) {
      press(Qt::Key_F11);
      if (waitFor([&] { return x.focus() == reader && x.selectsKeys(reader); }, 5000)) return true;
    }
    return false;
  }
  // Esc as the user presses it once the reader has the keyboard (F11),
  // after which the reader has told the plug-in.
  bool escapeInTheReader() {
    if (!giveTheReaderTheKeyboard()) return false;
    if (!lmtest::tapEscape()) return false;
    return waitFor([&] { return home.log().contains(QStringLiteral("lister: escape sent")); }, 10000);
  }
  void press(int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(host, &down);
    QApplication::sendEvent(host, &up);
  }

  ReaderHome home;
  XView x;
  QString book;
  std::unique_ptr<QWidget> parent;
  QWidget* host = nullptr;
  xcb_window_t reader = 0;
  pid_t pid = -1;
};

TEST_F(EmbeddedReader, TheReadersWindowLivesInTheHost) {
  EXPECT_EQ(host->parentWidget(), parent.get());
  EXPECT_EQ(parentOf(pid), getpid()) << "the window belongs to the reader the plug-in started";
  EXPECT_TRUE(waitFor([&] { return x.size(reader) == parent->size(); }, 5000));
  host->resize(640, 400);
  EXPECT_TRUE(waitFor([&] { return x.size(reader) == QSize(640, 400); }, 5000));
  ASSERT_TRUE(waitForBook());
}

// A window manager may still act on a size the reader asked for while its
// window was a top-level, after the plug-in took the window: the plug-in
// puts it back in the host's place and size.
TEST_F(EmbeddedReader, TheReadersWindowGoesBackToTheHostsPlaceAndSize) {
  ASSERT_TRUE(waitForBook());
  for (const QRect elsewhere : {QRect(20, 30, 960, 672), QRect(0, 0, 300, 200)}) {
    x.configure(reader, elsewhere);
    EXPECT_TRUE(waitFor([&] { return x.geometry(reader) == QRect(QPoint(), host->size()); }, 5000))
        << elsewhere.x() << "," << elsewhere.y() << " " << elsewhere.width() << "x"
        << elsewhere.height();
  }
  ASSERT_TRUE(waitForBook());
}

// A window manager slower than the reader's withdrawal may still unmap its
// window, or take it back to the root, after the plug-in embedded it.
TEST_F(EmbeddedReader, TheReadersWindowComesBackWhenAnotherClientTakesIt) {
  ASSERT_TRUE(waitForBook());
  const xcb_window_t hostWindow = xcb_window_t(host->winId());
  auto inPlace = [&] {
    return x.parentWindow(reader) == hostWindow && x.viewable(reader) &&
           x.geometry(reader) == QRect(QPoint(), host->size());
  };
  x.unmap(reader);
  EXPECT_TRUE(waitFor(inPlace, 5000)) << "after an unmap\n" << describeTree();
  x.unmap(reader);
  x.reparent(reader, x.root());
  EXPECT_TRUE(waitFor(inPlace, 5000)) << "after a move to the root\n" << describeTree();
  ASSERT_TRUE(waitForBook());
}

TEST_F(EmbeddedReader, ARelayedKeyTurnsThePage) {
  ASSERT_TRUE(waitForBook());
  const QByteArray first = x.pagePixels(reader);
  press(Qt::Key_PageDown);
  EXPECT_TRUE(waitFor([&] { return x.pagePixels(reader) != first; }, 10000));
  EXPECT_TRUE(home.log().contains(QStringLiteral("lister: key-down %1 0").arg(int(Qt::Key_PageDown))))
      << home.log().toStdString();
  // The lister's own keys stay with the file manager.
  QKeyEvent five(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier);
  QApplication::sendEvent(host, &five);
  EXPECT_FALSE(five.isAccepted());
  press(Qt::Key_End);
  EXPECT_TRUE(waitFor([&] { return home.log().contains(QStringLiteral("lister: key-up %1 0").arg(int(Qt::Key_End))); }, 10000));
  EXPECT_FALSE(home.log().contains(QStringLiteral("lister: key-down %1 ").arg(int(Qt::Key_5))));
}

// Esc with the keyboard on the host: the file manager may leave it
// unhandled, so the host closes a lister window of its own itself.
TEST_F(EmbeddedReader, EscInTheHostClosesTheListerWindow) {
  ASSERT_TRUE(waitForBook());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(host, &escape);
  EXPECT_TRUE(escape.isAccepted());
  EXPECT_TRUE(waitFor([&] { return !parent->isVisible(); }, 5000));
  EXPECT_FALSE(home.log().contains(QStringLiteral("lister: key-down %1 ").arg(int(Qt::Key_Escape))));
}

TEST_F(EmbeddedReader, EscInTheReadersWindowClosesTheListerWindow) {
  ASSERT_TRUE(waitForBook());
  ASSERT_TRUE(escapeInTheReader()) << home.log().toStdString();
  EXPECT_TRUE(waitFor([&] { return !parent->isVisible(); }, 5000));
  EXPECT_FALSE(home.log().contains(QStringLiteral("lister: quick-view")));
}

// Double Commander's own lister window: its form is the window, captioned
// with the file's name, and the plug-in's parent a panel inside it.
// The form records the keys that reach it, as the file manager's form,
// which previews its controls' keys, would see them.
class KeyRecordingForm : public QWidget {
 public:
  std::vector<std::pair<int, Qt::KeyboardModifiers>> presses;
  std::vector<int> releases;
  QString text;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    presses.emplace_back(event->key(), event->modifiers());
    text += event->text();
  }
  void keyReleaseEvent(QKeyEvent* event) override { releases.push_back(event->key()); }
};

class EmbeddedReaderInListerForm : public EmbeddedReader {
 protected:
  void TearDown() override {
    EmbeddedReader::TearDown();
    lister.reset();
  }
  // A key as the user presses it once the reader has the keyboard (F11).
  bool tapInTheReader(char character) {
    return giveTheReaderTheKeyboard() && lmtest::tapCharacter(character);
  }
  void makeParent() override {
    lister = std::make_unique<KeyRecordingForm>();
    lister->setWindowTitle(book);
    lister->resize(700, 500);
    parent = std::make_unique<QWidget>(lister.get());
    parent->resize(700, 500);
    lister->show();
  }
  std::unique_ptr<KeyRecordingForm> lister;
};

TEST_F(EmbeddedReaderInListerForm, EscInTheReadersWindowClosesTheListerWindow) {
  ASSERT_TRUE(waitForBook());
  ASSERT_TRUE(escapeInTheReader()) << home.log().toStdString();
  EXPECT_TRUE(waitFor([&] { return !lister->isVisible(); }, 5000));
}

// '3' and N pressed in the reader's window reach the lister's form, a
// press and a release each, and the lister has the keyboard again; the
// reader's own keys stay with the reader.
TEST_F(EmbeddedReaderInListerForm, TheListersKeysInTheReadersWindowReachTheListerForm) {
  ASSERT_TRUE(waitForBook());
  const QByteArray page = x.pagePixels(reader);
  ASSERT_TRUE(tapInTheReader('3'));
  ASSERT_TRUE(waitFor([&] { return lister->releases.size() == 1; }, 10000)) << home.log().toStdString();
  EXPECT_TRUE(home.log().contains(QStringLiteral("lister: lister-key 51 0 sent")));
  EXPECT_TRUE(lister->isVisible());
  EXPECT_TRUE(waitFor([&] { return x.focus() != reader; }, 5000)) << "the lister has the keyboard";
  ASSERT_TRUE(tapInTheReader('n'));
  ASSERT_TRUE(waitFor([&] { return lister->releases.size() == 2; }, 10000)) << home.log().toStdString();
  ASSERT_TRUE(tapInTheReader('9'));
  waitFor([] { return false; }, 1000);
  using Press = std::pair<int, Qt::KeyboardModifiers>;
  EXPECT_EQ(lister->presses, (std::vector<Press>{{Qt::Key_3, Qt::NoModifier}, {Qt::Key_N, Qt::NoModifier}}));
  EXPECT_EQ(lister->releases, (std::vector<int>{Qt::Key_3, Qt::Key_N}));
  EXPECT_EQ(lister->text, QStringLiteral("3n"));
  EXPECT_TRUE(x.pagePixels(reader) == page) << "the reader has no use for these keys";
}

// The lister's search gives the reader the keyboard and shows its search
// panel. Text typed into the field is the reader's, the lister's keys
// among it too ("n", "3", "p"): they reach neither the lister's form nor
// the channel. Ctrl+Tab still gives the keyboard back.
TEST_F(EmbeddedReaderInListerForm, TextTypedIntoTheReadersFieldsStaysThere) {
  ASSERT_TRUE(waitForBook());
  const QByteArray page = x.pagePixels(reader);
  EXPECT_EQ(builtPlugin().search(host, 0), 0);
  ASSERT_TRUE(waitFor([&] { return x.focus() == reader && x.selectsKeys(reader); }, 5000));
  ASSERT_TRUE(waitFor([&] { return x.pagePixels(reader) != page; }, 10000)) << home.log().toStdString();
  for (const char c : std::string("levin3p")) ASSERT_TRUE(lmtest::tapCharacter(c));
  ASSERT_TRUE(lmtest::tapChord({"Control_L", "Tab"}));
  ASSERT_TRUE(waitFor([&] { return home.log().contains(QStringLiteral("lister-key 16777217 67108864 sent")); }, 10000))
      << home.log().toStdString();
  EXPECT_TRUE(waitFor([&] { return x.focus() != reader; }, 5000)) << "the lister has the keyboard";
  EXPECT_TRUE(lister->presses.empty()) << lister->text.toStdString();
  for (const int key : {Qt::Key_N, Qt::Key_3, Qt::Key_P})
    EXPECT_FALSE(home.log().contains(QStringLiteral("lister-key %1 0 sent").arg(key))) << key;
  EXPECT_EQ(kill(pid, 0), 0);
}

// The file manager's quick-view panel, as Double Commander makes it: the
// lister's form, captioned with the file's name, placed inside the main
// window; the plug-in's parent is a panel of that form.
class EmbeddedReaderInQuickView : public EmbeddedReader {
 protected:
  void TearDown() override {
    EmbeddedReader::TearDown();
    fileManager.reset();
  }
  void makeParent() override {
    fileManager = std::make_unique<QWidget>();
    fileManager->setWindowTitle(QStringLiteral("File manager"));
    fileManager->resize(900, 600);
    fileList = new KeyRecordingForm;
    fileList->setParent(fileManager.get());
    fileList->setGeometry(0, 0, 200, 600);
    fileList->setFocusPolicy(Qt::StrongFocus);
    auto* lister = new QWidget(fileManager.get());
    lister->setWindowTitle(book);
    lister->setGeometry(200, 50, 700, 500);
    parent = std::make_unique<QWidget>(lister);
    parent->resize(700, 500);
    fileManager->show();
    fileList->setFocus();
  }
  // The Down arrow, pressed and released as the user does; true once the
  // file list has it.
  bool downReachesTheFileList() {
    const size_t before = fileList->releases.size();
    if (!lmtest::holdDownArrow(true) || !lmtest::holdDownArrow(false)) return false;
    return waitFor([&] { return fileList->releases.size() > before; }, 5000);
  }
  std::unique_ptr<QWidget> fileManager;
  KeyRecordingForm* fileList = nullptr;
};

// The pointer resting over the book does not give it the keyboard: the
// arrow keys still move the file list, also after the reader had the
// keyboard and Ctrl+Tab gave it back; a click in the book gives it the
// keyboard.
TEST_F(EmbeddedReaderInQuickView, TheKeyboardDoesNotFollowThePointer) {
  ASSERT_TRUE(waitForBook());
  ASSERT_TRUE(waitFor([&] { return fileManager->isActiveWindow() && fileList->hasFocus(); }, 5000));
  const QPoint middle = x.centre(reader);
  ASSERT_TRUE(lmtest::movePointer(middle.x(), middle.y()));
  const QByteArray page = x.pagePixels(reader);
  EXPECT_TRUE(downReachesTheFileList()) << "the pointer took the keyboard";
  ASSERT_TRUE(giveTheReaderTheKeyboard());
  ASSERT_TRUE(lmtest::tapChord({"Control_L", "Tab"}));
  ASSERT_TRUE(waitFor([&] { return x.focus() != reader && !x.selectsKeys(reader); }, 5000));
  EXPECT_TRUE(downReachesTheFileList()) << "Ctrl+Tab did not give the keyboard back";
  EXPECT_TRUE(x.pagePixels(reader) == page) << "the book turned its page";
  ASSERT_TRUE(lmtest::click());
  EXPECT_TRUE(waitFor([&] { return x.focus() == reader && x.selectsKeys(reader); }, 5000))
      << "a click did not give the book the keyboard";
}


TEST_F(EmbeddedReaderInQuickView, EscLeavesTheQuickViewAndTheReaderAlone) {
  ASSERT_TRUE(waitForBook());
  // Esc with the keyboard on the host is the file manager's.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(host, &escape);
  EXPECT_FALSE(escape.isAccepted());
  EXPECT_TRUE(home.log().contains(QStringLiteral("lister: quick-view"))) << home.log().toStdString();
  const QByteArray page = x.pagePixels(reader);
  ASSERT_TRUE(escapeInTheReader()) << home.log().toStdString();
  // Time for the plug-in to read the report and for the reader to show its
  // menu, were either to act on it.
  waitFor([] { return false; }, 1500);
  EXPECT_TRUE(fileManager->isVisible());
  EXPECT_TRUE(parent->isVisible());
  EXPECT_EQ(kill(pid, 0), 0) << "the reader is still there";
  EXPECT_TRUE(x.pagePixels(reader) == page) << "the reader acted on Esc";
  // The view-mode keys are the file list's here: the reader keeps the
  // keyboard.
  ASSERT_TRUE(lmtest::tapCharacter('3'));
  ASSERT_TRUE(waitFor([&] { return home.log().contains(QStringLiteral("lister-key 51 0 sent")); }, 10000));
  waitFor([] { return false; }, 1000);
  EXPECT_EQ(x.focus(), reader);
}

TEST_F(EmbeddedReader, SelectAllThenCopyPutsThePageOnTheClipboard) {
  ASSERT_TRUE(waitForBook());
  QApplication::clipboard()->setText(QStringLiteral("before"));
  const QByteArray page = x.pagePixels(reader);
  EXPECT_EQ(builtPlugin().command(host, 3, 0), 0);
  // The selection is the page as drawn: copied once it shows.
  EXPECT_TRUE(waitFor([&] { return x.pagePixels(reader) != page; }, 10000));
  EXPECT_EQ(builtPlugin().command(host, 1, 0), 0);
  const auto copied = [] { return QApplication::clipboard()->text().simplified(); };
  ASSERT_TRUE(waitFor([&] { return !copied().isEmpty() && copied() != QLatin1String("before"); },
                      10000))
      << copied().toStdString() << "\n" << home.log().toStdString();
  QFile source(book);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(source.readAll()).contains(copied().left(40))) << copied().toStdString();
  // Unknown commands and windows that are not the plug-in's do nothing.
  EXPECT_EQ(builtPlugin().command(host, 2, 0), 0);
  EXPECT_EQ(builtPlugin().command(parent.get(), 1, 0), 0);
  EXPECT_EQ(builtPlugin().search(host, 0), 0);
  EXPECT_TRUE(waitFor([&] { return home.log().contains(QStringLiteral("lister: find")); }, 5000));
}

TEST_F(EmbeddedReader, DestroyingTheListerClosesTheReader) {
  ASSERT_TRUE(waitForBook());
  delete host;
  host = nullptr;
  // Closed by itself, window and all, and reaped: no zombie.
  EXPECT_TRUE(waitFor([&] { return gone(pid); }, 10000));
  EXPECT_TRUE(waitFor([&] { return !x.exists(reader); }, 5000));
  EXPECT_FALSE(home.log().contains(QStringLiteral("exception")));
}

// A reader that hangs (stopped) holds the file manager no longer than it
// takes to ask it to close: it is still there when the lister has gone on,
// and is ended and reaped later.
TEST_F(EmbeddedReader, AHungReaderDoesNotHoldTheListerAndIsEndedLater) {
  ASSERT_TRUE(waitForBook());
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  ASSERT_TRUE(waitFor([&] { return processState(pid) == 'T'; }, 5000));
  delete host;
  host = nullptr;
  EXPECT_EQ(processState(pid), 'T') << "the lister waited for the stopped reader";
  EXPECT_TRUE(waitFor([&] { return gone(pid); }, 15000));
}

// A reader killed while it is shown: reaped at once, and the panel says
// which book's reader ended instead of showing what was last drawn there.
TEST_F(EmbeddedReader, AReaderThatDiesIsReapedAndThePanelSaysSo) {
  ASSERT_TRUE(waitForBook());
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  EXPECT_TRUE(waitFor([&] { return gone(pid); }, 10000)) << "left as a zombie";
  QLabel* message = nullptr;
  ASSERT_TRUE(waitFor([&] {
    message = host->findChild<QLabel*>();
    return message && message->isVisible();
  }, 5000));
  EXPECT_TRUE(message->text().contains(QStringLiteral("long book.fb2"))) << message->text().toStdString();
  EXPECT_TRUE(message->text().contains(QStringLiteral("ended"))) << message->text().toStdString();
  EXPECT_EQ(message->geometry(), host->rect());
  // The lister's commands find no reader and do nothing.
  EXPECT_EQ(builtPlugin().command(host, 1, 0), 0);
  EXPECT_EQ(builtPlugin().search(host, 0), 0);
  press(Qt::Key_F11);
  press(Qt::Key_PageDown);
}

// What the reader sends up the channel, cut into lines and read as the
// plug-in reads it: only a whole "escape" line or a lister's key written
// exactly as the reader writes it counts, and no line the reader sends can
// grow past a small bound.
TEST(ReaderLines, OnlyWholeKnownLinesCount) {
  using lumext::ReaderMessage;
  const ReaderMessage escape{ReaderMessage::Escape};
  const ReaderMessage unknown;
  const auto listerKey = [](int key, unsigned modifiers) {
    return ReaderMessage{ReaderMessage::ListerKey, key, modifiers};
  };
  const std::string longLine(100, 'x');
  struct Case {
    std::vector<std::string> chunks;
    std::vector<ReaderMessage> messages;
  };
  const Case cases[] = {
      {{"escape\n"}, {escape}},
      {{"esc", "ape\n"}, {escape}},
      {{"escape\nescape\n"}, {escape, escape}},
      {{"escape"}, {}},
      {{"\n"}, {unknown}},
      {{"Escape\n"}, {unknown}},
      {{"escape \n"}, {unknown}},
      {{"escape\r\n"}, {unknown}},
      {{"close\n"}, {unknown}},
      {{std::string("esc\0ape\n", 8)}, {unknown}},
      // An overlong line is dropped whole, up to its end, however it
      // arrives, and the next line counts again.
      {{longLine + "escape\n"}, {}},
      {{longLine, "escape\nescape\n"}, {escape}},
      {{longLine, longLine, "\nescape\n"}, {escape}},
      {{std::string(64, 'x') + "\nescape\n"}, {unknown, escape}},
      // The lister's keys, and only those.
      {{"lister-key 51 0\n"}, {listerKey(Qt::Key_3, 0)}},
      {{"lister-k", "ey 78 0\nlister-key 80 33554432\n"},
       {listerKey(Qt::Key_N, 0), listerKey(Qt::Key_P, Qt::ShiftModifier)}},
      {{"lister-key 16777217 67108864\n"}, {listerKey(Qt::Key_Tab, Qt::ControlModifier)}},
      {{"lister-key 16777216 0\n"}, {unknown}},  // Esc has its own line
      {{"lister-key 57 0\n"}, {unknown}},        // '9'
      {{"lister-key 51 67108864\n"}, {unknown}}, // Ctrl+3, a reader's profile
      {{"lister-key 80 67108864\n"}, {unknown}}, // Ctrl+P, the reader's Goto
      {{"lister-key 16777217 0\n"}, {unknown}},  // Tab alone
      {{"lister-key 16777264 0\n"}, {unknown}},  // F1: never handed on
      {{"lister-key 51 536870912\n"}, {unknown}},  // the keypad's 3
      {{"lister-key 51\n"}, {unknown}},
      {{"lister-key 51 0 0\n"}, {unknown}},
      {{"lister-key  51 0\n"}, {unknown}},
      {{"lister-key 51 0 \n"}, {unknown}},
      {{"lister-key -51 0\n"}, {unknown}},
      {{"lister-key +51 0\n"}, {unknown}},
      {{"lister-key 051 0\n"}, {unknown}},
      {{"lister-key 0x33 0\n"}, {unknown}},
      {{"lister-key 4294967347 0\n"}, {unknown}},  // 51 past 2^32
      {{"lister-key 51 4294967296\n"}, {unknown}},
      {{"Lister-key 51 0\n"}, {unknown}},
      {{"lister-key 51 0\r\n"}, {unknown}},
  };
  for (const Case& c : cases) {
    lumext::ReaderLines lines;
    std::vector<ReaderMessage> messages;
    std::string shown;
    for (const std::string& chunk : c.chunks) {
      shown += chunk.substr(0, 30) + "|";
      for (const std::string& line : lines.append(chunk.data(), chunk.size())) {
        EXPECT_LE(line.size(), lumext::ReaderLines::kMaxLine);
        messages.push_back(lumext::parseReaderMessage(line));
      }
    }
    EXPECT_TRUE(messages == c.messages) << shown;
  }
}

// A copy of the library in a folder of its own, with a stand-in reader.
class PluginCopy : public ::testing::Test {
 protected:
  std::unique_ptr<Plugin> copyWithReader(const QByteArray& script) {
    const QString path = folder.path() + QStringLiteral("/LumoraExt.wlx");
    QFile::copy(QStringLiteral(LUMORAEXT_PATH), path);
    if (!script.isEmpty()) {
      QDir(folder.path()).mkpath(QStringLiteral("LumoraExt"));
      QFile reader(folder.path() + QStringLiteral("/LumoraExt/lmview"));
      reader.open(QIODevice::WriteOnly);
      reader.write(script);
      reader.close();
      reader.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return std::make_unique<Plugin>(path);
  }
  QTemporaryDir folder;
  QWidget parent;
};

TEST_F(PluginCopy, AReaderThatEndsAtOnceFailsTheLoadWithTheBookAsOneArgument) {
  const QString arguments = folder.path() + QStringLiteral("/arguments");
  auto plugin = copyWithReader("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(arguments) +
                               "'\nexit 0\n");
  ASSERT_TRUE(plugin->complete());
  const QString book = QStringLiteral("/books/-a \"quoted\" $(name); n\u00e4me\u4e66.fb2");
  QElapsedTimer timer;
  timer.start();
  std::u16string name = book.toStdU16String();
  EXPECT_EQ(plugin->loadW(&parent, name.data(), 0), nullptr);
  EXPECT_LT(timer.elapsed(), 10000) << "the wait ends with the reader, not at its limit";
  QFile file(arguments);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll()),
            QStringLiteral("--lister-fd=3\n--\n") + book + QLatin1Char('\n'));
  EXPECT_TRUE(parent.findChildren<QWidget*>().isEmpty()) << "the host window is gone again";
}

// The arrow keys while a book loads: the press that moved the file list
// here is let go; a new press, or a key held until the keyboard repeats
// it, means the user moves on.
TEST(ArrowKeyWatch, MovingOnIsANewPressOrARepeat) {
  constexpr uint8_t kDown = 116;
  constexpr uint8_t kUp = 111;
  using Keys = std::vector<uint8_t>;
  struct Step {
    Keys down;
    int64_t elapsedMs;
    bool movesOn;
  };
  struct Case {
    const char* what;
    Keys held;
    int repeatDelayMs;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"held, then released", {kDown}, 660, {{{kDown}, 0, false}, {{kDown}, 100, false}, {{}, 120, false}, {{}, 5000, false}}},
      {"held, released, pressed again", {kDown}, 660, {{{kDown}, 50, false}, {{}, 100, false}, {{kDown}, 200, true}}},
      {"held until it repeats", {kDown}, 660, {{{kDown}, 659, false}, {{kDown}, 660, true}}},
      {"held where keys never repeat", {kDown}, -1, {{{kDown}, 5000, false}}},
      {"another arrow pressed", {kDown}, 660, {{{kDown, kUp}, 10, true}}},
      {"none held, one pressed", {}, 660, {{{}, 50, false}, {{kUp}, 60, true}}},
  };
  for (const Case& c : cases) {
    lumext::ArrowKeyWatch watch(c.held, c.repeatDelayMs);
    for (const Step& step : c.steps)
      EXPECT_EQ(watch.movesOn(step.down, step.elapsedMs), step.movesOn) << c.what << " at " << step.elapsedMs;
  }
}

// The same with real key presses on the display, while the plug-in waits
// for a reader's window. A stand-in reader that never shows one leaves the
// arrow keys the only way the wait can end early.
class ArrowKeysWhileLoading : public PluginCopy {
 protected:
  ReaderHome home;
};

TEST_F(ArrowKeysWhileLoading, OnlyANewPressOrARepeatGivesUpTheLoad) {
  auto neverShows = copyWithReader("#!/bin/sh\nexec sleep 60\n");
  ASSERT_TRUE(neverShows->complete());
  ASSERT_TRUE(builtPlugin().complete());
  const QString book = writeBook(folder.path());
  parent.resize(700, 500);
  parent.show();
  ASSERT_TRUE(waitFor([&] { return parent.windowHandle() && parent.windowHandle()->isExposed(); }, 5000));
  struct Case {
    const char* what;
    bool heldBefore;   // the press that moved the file list here
    int releaseAtMs;   // after the load began, or -1
    int pressAtMs;     // a new press after the load began, or -1
    int repeatDelayMs; // the keyboard's: long where only a release may come
    bool realReader;
    bool shows;
  };
  const Case cases[] = {
      {"held from moving here, released after 100 ms", true, 100, -1, 3000, true, true},
      {"a fresh press while waiting", false, -1, 100, 660, false, false},
      {"held past the keyboard's repeat delay", true, -1, -1, 660, false, false},
  };
  for (const Case& c : cases) {
    Plugin& plugin = c.realReader ? builtPlugin() : *neverShows;
    ASSERT_TRUE(lmtest::setKeyRepeat(c.repeatDelayMs, 40));
    if (c.heldBefore) {
      ASSERT_TRUE(lmtest::holdDownArrow(true));
    }
    std::thread user([&] {
      if (c.releaseAtMs >= 0) {
        QThread::msleep(c.releaseAtMs);
        lmtest::holdDownArrow(false);
      }
      if (c.pressAtMs >= 0) {
        QThread::msleep(c.pressAtMs);
        lmtest::holdDownArrow(true);
      }
    });
    QElapsedTimer timer;
    timer.start();
    QByteArray name = QFile::encodeName(book);
    auto* window = static_cast<QWidget*>(plugin.load(&parent, name.data(), 0));
    const qint64 elapsed = timer.elapsed();
    user.join();
    lmtest::holdDownArrow(false);
    EXPECT_EQ(window != nullptr, c.shows) << c.what;
    if (!c.shows) {
      EXPECT_LT(elapsed, 10000) << c.what << ": the wait ran to its limit";
    }
    delete window;
    EXPECT_TRUE(waitFor([] { return children().empty(); }, 15000)) << c.what << ": a reader is left";
  }
  lmtest::setKeyRepeat(660, 40);
}

TEST_F(PluginCopy, AMissingReaderIsToldAndFailsTheLoad) {
  auto plugin = copyWithReader({});
  ASSERT_TRUE(plugin->complete());
  QString told;
  QTimer::singleShot(200, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      told = box->text();
      box->accept();
    }
  });
  char name[] = "/books/a.fb2";
  EXPECT_EQ(plugin->load(&parent, name, 0), nullptr);
  EXPECT_EQ(told, QStringLiteral("I can't find lmview on the path ") + folder.path() +
                      QStringLiteral("/LumoraExt/lmview"));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "needs an X display\n");
    return 0;
  }
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
