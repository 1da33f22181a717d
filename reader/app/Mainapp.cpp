/*
 * Runs the reader from its arguments to its exit. readerMain() answers help, version and unknown
 * options before anything is built, then starts the log, creates the global objects and the main
 * window and enters the event loop. An exception from creating them or from the loop is shown, and
 * then passes through the same teardown as a normal end. Problems reported along the way share one
 * box that does not block.
 */
#include "app/Mainapp.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "app/Book.h"
#include "app/CommandLine.h"
#include "app/Commands.h"
#include "app/Customdevice.h"
#include "app/HistoryStore.h"
#include "app/IconFont.h"
#include "app/ListerChannel.h"
#include "app/Log.h"
#include "app/Unitmainact.h"
#include "settings/Pref.h"

namespace lm {

namespace {

AppGlobals gGlobals;
QStringList gArguments;

// Shows what escaped start-up or the event loop; only on a real display,
// since nobody could close a box on the offscreen platform.
void showException(const QString& message) {
  std::fprintf(stderr, "lmview: %s\n", message.toLocal8Bit().constData());
  const QString platform = QGuiApplication::platformName();
  if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
    QMessageBox::critical(nullptr, QStringLiteral("Lumora"), message);
}

// Becomes null by itself when the box is closed and deleted, so the next report makes a new one.
QPointer<QMessageBox> gProblemBox;

}  // namespace

void reportProblem(const QString& message) {
  writeLog(QStringLiteral("problem"), message, true);
  std::fprintf(stderr, "lmview: %s\n", message.toLocal8Bit().constData());
  // A message box needs a QApplication; before it exists, the log and the terminal have to do.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  if (!gProblemBox) {
    gProblemBox = new QMessageBox(QMessageBox::Warning, QStringLiteral("Lumora"), QString(),
                                  QMessageBox::Ok, getGlobals().mainForm);
    gProblemBox->setObjectName(QStringLiteral("ProblemMessage"));
    gProblemBox->setAttribute(Qt::WA_DeleteOnClose);
    gProblemBox->setWindowModality(Qt::NonModal);
  }
  gProblemBox->setText(message);
  gProblemBox->show();
}

AppGlobals& getGlobals() { return gGlobals; }

const QStringList& commandLineArguments() { return gArguments; }

// _Exit() runs no destructors and no atexit handlers.
void quitAtOnce() { std::_Exit(0); }

void createGlobals(AppGlobals& globals, const QString& programPath) {
  globals.mainForm = nullptr;
  globals.instance = 0;
  globals.device = new CustomDevice();
  // The settings and history paths below are built from the device's folder and name, so this step
  // comes first.
  globals.device->setupFolders(programPath);
  globals.settings = new Pref();
  globals.history = new HistoryStore();
  globals.binding = new EngineBinding();
  globals.dispatcher = new CommandDispatcher();
  // The objects exist before the first of these init calls, so one that looks up another through
  // getGlobals() does not meet null; mainForm alone is still unset.
  globals.settings->initPref(globals.device->configFolder, globals.device->exeName);
  globals.history->initHistory(globals.device->configFolder + globals.device->exeName +
                               QStringLiteral(".history"));
  globals.binding->initEngine();
  registerIconFont(QStringLiteral("ICON_FONT"));
  globals.dispatcher->initCommands();
}

void freeGlobals(AppGlobals& globals) {
  // Two passes, both in the reverse of the creation order: the shutdown steps run while the
  // objects still exist, and the deletions follow. The null checks cover a createGlobals() that
  // threw halfway; a step may then run although its init call never did.
  if (globals.dispatcher) globals.dispatcher->freeCommands();
  if (globals.binding) globals.binding->freeEngine();
  if (globals.history) globals.history->closeHistory();
  if (globals.settings) globals.settings->freePref();
  if (globals.device) globals.device->freeDevice();
  delete globals.dispatcher;
  delete globals.binding;
  delete globals.history;
  delete globals.settings;
  delete globals.device;
  // The main form is destroyed after this, and anything it looks up by then finds null instead of
  // a dangling pointer.
  globals.dispatcher = nullptr;
  globals.binding = nullptr;
  globals.history = nullptr;
  globals.settings = nullptr;
  globals.device = nullptr;
}

namespace {

constexpr int kNotAnswered = -1;

// Usage, version and unknown options answer on the terminal, before any
// window exists: the program's exit status, or kNotAnswered when it goes on.
int answerOnTerminal(const CommandLine& line) {
  const QString program = line.arguments.value(0, QStringLiteral("lmview"));
  // Help wins over version, and both over an unknown option: help beside a misspelt option still
  // ends with EXIT_SUCCESS.
  if (line.help) {
    std::fputs(usageText(program).toLocal8Bit().constData(), stdout);
    return EXIT_SUCCESS;
  }
  if (line.version) {
    std::printf("lmview %s\n", CustomDevice::versionText().toLocal8Bit().constData());
    return EXIT_SUCCESS;
  }
  if (!line.unknownOption.isEmpty()) {
    std::fprintf(stderr, "lmview: unknown option %s\n%s",
                 line.unknownOption.toLocal8Bit().constData(),
                 usageText(program).toLocal8Bit().constData());
    return EXIT_FAILURE;
  }
  return kNotAnswered;
}

void startLogFile(AppGlobals& globals, const QString& path) {
  if (path.isEmpty()) return;
  const QFileInfo file(path);
  // Opening the log can create the file but not its folders.
  QDir().mkpath(file.absolutePath());
  // The file is opened anew for each line, so a relative path would move with the working
  // directory.
  globals.logPath = file.absoluteFilePath();
  startLogging(globals.logPath);
  std::fprintf(stderr, "lmview: logging to %s\n", globals.logPath.toLocal8Bit().constData());
}

}  // namespace

int readerMain(int argc, char** argv, const ReaderRunOptions& options) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  const CommandLine line = parseCommandLine(arguments);
  if (const int status = answerOnTerminal(line); status != kNotAnswered) return status;
  // x86-64 arithmetic already masks every floating-point exception.
  std::unique_ptr<QApplication> ownApplication;
  if (!QCoreApplication::instance()) {
    // One DPI model: the reader scales its own 96-DPI numbers.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // Qt reads the variable while the application is constructed, so it has to be set by then. An
    // application that existed before is used as it is and outlives this function.
    ownApplication = std::make_unique<QApplication>(argc, argv);
  }
  gArguments = line.arguments;
  QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);

  const QString programPath =
      options.programPath.isEmpty() ? QCoreApplication::applicationFilePath() : options.programPath;
  AppGlobals& globals = getGlobals();
  startLogFile(globals, line.logPath);
  // Declared outside the try block so that the teardown can reach it; still null if start-up threw
  // before the form was made.
  std::unique_ptr<TMainActivity_LMVIEW> form;
  try {
    createGlobals(globals, programPath);
    form = std::make_unique<TMainActivity_LMVIEW>();
    form->show();
    // Ends with the try block, before the form it refers to is torn down.
    ListerChannel lister(*form, line.listerFd);
    if (options.whenRunning) options.whenRunning(*form);
    QApplication::exec();
  } catch (const std::exception& error) {
    showException(QString::fromLocal8Bit(error.what()));
  } catch (...) {
    showException(QString());
  }
  if (form && globals.device) globals.device->storeWindowGeometry(form.get());
  teardownMainForm(form.get());
  freeGlobals(globals);
  form.reset();  // the forms go after the engine
  return 0;
}

}  // namespace lm
