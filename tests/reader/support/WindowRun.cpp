/*
 * Runs the real main window inside a test and drives it with synthetic events. The constructor
 * prepares a private folder, points the environment at it, creates the globals and shows the form;
 * the destructor undoes this. The device's clock is scripted and stands still unless a test or
 * drag moves it, whereas the waiting helpers run the event loop against real time.
 */
#include "support/WindowRun.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include "app/Log.h"
#include "app/Pagesurface.h"
#include "support/ReaderTestSupport.h"

namespace lmtest {

WindowRun::WindowRun() {
  root_ = dir_.path();
  QDir(root_).mkpath(QStringLiteral("config"));
  QDir(root_).mkpath(QStringLiteral("bin"));
  // Both variables are set before createGlobals, so that paths derived from them fall inside the
  // temporary folder.
  qputenv("XDG_CONFIG_HOME", (root_ + QStringLiteral("/config")).toUtf8());
  qputenv("XDG_RUNTIME_DIR", root_.toUtf8());
  // Puts the build's assets beside bin/lmview, the program path given to createGlobals.
  QFile::link(assetsFolder(), root_ + QStringLiteral("/bin/assets"));
  lm::startLogging(logPath());
  lm::AppGlobals& globals = lm::getGlobals();
  lm::createGlobals(globals, root_ + QStringLiteral("/bin/lmview"));
  // At 1024 ticks a second this is about 97 seconds, well clear of the activation time set to 0
  // below.
  clock.now = 100000;
  globals.device->setClock(&clock);
  form_ = std::make_unique<lm::TMainActivity_LMVIEW>();
  form_->show();
  (void)QTest::qWaitForWindowExposed(form_.get());
  form_->activateWindow();
  (void)QTest::qWaitForWindowActive(form_.get(), 2000);
  // Activated long enough ago for pointer input to count.
  globals.device->activatedAt = 0;
  settle();
}

// The geometry is stored first, while both device and form exist. The form is taken down before
// the globals are freed, but its object is deleted after them.
WindowRun::~WindowRun() {
  lm::AppGlobals& globals = lm::getGlobals();
  if (globals.device) globals.device->storeWindowGeometry(form_.get());
  lm::teardownMainForm(form_.get());
  lm::freeGlobals(globals);
  form_.reset();
  qunsetenv("XDG_CONFIG_HOME");
  qunsetenv("XDG_RUNTIME_DIR");
}

lm::EngineBinding& WindowRun::binding() { return *lm::getGlobals().binding; }

QStringList WindowRun::logLines() const {
  QStringList lines;
  // The first 21 characters come before the tag and are cut off. Lines no longer than that, such
  // as the empty piece after the last line break, are skipped.
  for (const QString& line : readUtf16File(logPath()).split(QStringLiteral("\r\n")))
    if (line.size() > 21) lines.append(line.mid(21));
  return lines;
}

// The condition is tested before the time, so one that already holds succeeds at once, and a slow
// pass of the event loop can overrun the limit.
bool WindowRun::waitFor(const std::function<bool()>& condition, int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

void WindowRun::settle() {
  // Handling an event may post others, hence several passes; five is a fixed number, not a wait
  // for idleness.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The signal is connected before the path is handed over, so a result reported during the call is
// not missed. Returns -1 if nothing arrives within 30 seconds.
int WindowRun::open(const QString& path) {
  int code = -1;
  const QMetaObject::Connection watch = QObject::connect(
      form_.get(), &lm::TMainActivity_LMVIEW::engineNotified, form_.get(), [&](int result) {
        if (result == lm::kEngineBookOpened || result == lm::kEngineOpenFailed) code = result;
      });
  form_->openHandedPath(path);
  waitFor([&] { return code != -1; }, 30000);
  // The lambda refers to the local variable code, so the connection must end before this function
  // returns.
  QObject::disconnect(watch);
  if (code == lm::kEngineBookOpened) waitFor([&] { return binding().pageStart >= 0; });
  settle();
  return code;
}

// Asks the engine itself, not the binding's pageStart, and gives -1 when the call fails.
int WindowRun::enginePosition() {
  LmPageCount count{};
  if (tlm_getPageCount(binding().engine, &count) != 0) return -1;
  return count.pageStart;
}

// If the page has not moved within five seconds the result is still from, which is how a caller
// can tell.
int WindowRun::waitForMoveFrom(int from) {
  waitFor([&] { return binding().pageStart != from; }, 5000);
  settle();
  return binding().pageStart;
}

void WindowRun::key(int qtKey, Qt::KeyboardModifiers modifiers) {
  QTest::keyPress(form_.get(), Qt::Key(qtKey), modifiers);
  QTest::keyRelease(form_.get(), Qt::Key(qtKey), modifiers);
}

void WindowRun::wheel(int delta, Qt::KeyboardModifiers modifiers) {
  QWidget* surface = &form_->pageSurface();
  const QPointF at(surface->width() / 2.0, surface->height() / 2.0);
  // The delta is an angle in eighths of a degree, so 120 is one notch of a common wheel.
  QWheelEvent event(at, surface->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                    modifiers, Qt::NoScrollPhase, false);
  QApplication::sendEvent(surface, &event);
}

namespace {

// Qt wants the button that caused the event and the buttons held after it. A press passes the same
// button for both, a move has no cause, and a release leaves nothing held.
void sendMouse(QWidget* surface, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  QMouseEvent event(type, QPointF(at), surface->mapToGlobal(QPointF(at)), button, buttons, modifiers);
  QApplication::sendEvent(surface, &event);
}

}  // namespace

void WindowRun::press(QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  sendMouse(&form_->pageSurface(), QEvent::MouseButtonPress, at, button, button, modifiers);
}

void WindowRun::move(QPoint to, Qt::MouseButton button) {
  sendMouse(&form_->pageSurface(), QEvent::MouseMove, to, Qt::NoButton, button, Qt::NoModifier);
}

void WindowRun::release(QPoint at, Qt::MouseButton button) {
  sendMouse(&form_->pageSurface(), QEvent::MouseButtonRelease, at, button, Qt::NoButton,
            Qt::NoModifier);
}

// Passes through the midpoint, so the surface sees two moves, and takes 30 ticks of the scripted
// clock, about 29 milliseconds.
void WindowRun::drag(QPoint from, QPoint to) {
  press(from);
  clock.now += 10;
  move((from + to) / 2);
  clock.now += 10;
  move(to);
  clock.now += 10;
  release(to);
}

QSize WindowRun::pageSize() { return form_->pageSurfaceSize(); }

QString writeLongBook(const QString& folder, int chapters, int paragraphs, int noteEvery) {
  QString text = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
      "xmlns:l=\"http://www.w3.org/1999/xlink\">\n"
      "<description><title-info><genre>prose</genre><author><first-name>Lumora</first-name>"
      "<last-name>Tests</last-name></author><book-title>A Longer Sample</book-title>"
      "<lang>en</lang></title-info></description>\n<body>\n");
  QString notes;
  int noteCount = 0;
  for (int c = 1; c <= chapters; ++c) {
    text += QStringLiteral("<section><title><p>Chapter %1</p></title>\n").arg(c);
    for (int p = 1; p <= paragraphs; ++p) {
      QString link;
      // Testing noteEvery first avoids a remainder by zero. The count runs on across chapters to
      // keep the ids unique: with 14 paragraphs and noteEvery 5, chapter 1 links n1 and n2,
      // chapter 2 n3 and n4.
      if (noteEvery > 0 && p % noteEvery == 0) {
        ++noteCount;
        link = QStringLiteral("<a l:href=\"#n%1\" type=\"note\">[%1]</a>").arg(noteCount);
        notes += QStringLiteral("<section id=\"n%1\"><title><p>%1</p></title><p>Note %1: the "
                                "stones of that stretch were laid by the monks of the abbey "
                                "in the year of the great frost.</p></section>\n")
                     .arg(noteCount);
      }
      text += QStringLiteral("<p>Paragraph %1 of chapter %2 tells how the traveller walked on "
                             "through the valley, counting the stones of the old road and the "
                             "birds that rose from the hedges as the morning grew warm.%3</p>\n")
                  .arg(p)
                  .arg(c)
                  .arg(link);
    }
    text += QStringLiteral("</section>\n");
  }
  text += QStringLiteral("</body>\n");
  if (!notes.isEmpty()) text += QStringLiteral("<body name=\"notes\">\n") + notes + QStringLiteral("</body>\n");
  text += QStringLiteral("</FictionBook>\n");
  // The name is fixed, so a second book in the same folder replaces the first.
  const QString path = folder + QStringLiteral("/long.fb2");
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(text.toUtf8());
  return path;
}

int inkedPixels(const QImage& image, const QRect& area, QColor background, int margin) {
  int count = 0;
  // An area wholly outside the image becomes an empty rectangle, the loops do not run, and the
  // count is 0.
  const QRect clipped = area.intersected(image.rect());
  for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
    for (int x = clipped.left(); x <= clipped.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      const int d = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue());
      // The three channel differences are summed: with a margin of 60, a grey 20 levels away on
      // each channel is not counted, and one 21 away is.
      if (d > margin) ++count;
    }
  }
  return count;
}

}  // namespace lmtest
