// The program's entry and its single global application object. Every
// reader part reaches the others through getGlobals().
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace lm {

class CustomDevice;
class Pref;
class HistoryStore;
class EngineBinding;
class CommandDispatcher;
class TMainActivity_LMVIEW;

struct AppGlobals {
  float scale = 1.0f;  // display scale of every pixel constant; 1.0 = 96 DPI
  int instance = 0;    // no module instance on Linux; handed on as the spare word
  QString logPath;     // the log file, when the command line or LMVIEW_LOG asked for one
  int barHeight = 0;
  int smallTextHeight = 0;
  int largeTextHeight = 0;
  HistoryStore* history = nullptr;
  Pref* settings = nullptr;
  EngineBinding* binding = nullptr;
  CustomDevice* device = nullptr;
  CommandDispatcher* dispatcher = nullptr;
  TMainActivity_LMVIEW* mainForm = nullptr;  // not owned
};

AppGlobals& getGlobals();

// Builds the objects in their order for the program at that path, and
// tears them down in theirs.
void createGlobals(AppGlobals& globals, const QString& programPath);
void freeGlobals(AppGlobals& globals);

// The arguments the program was started with; the first is the book.
const QStringList& commandLineArguments();

// Tells the user of a problem that does not stop the reader (a file that
// cannot be written or read): a log line, a line on the terminal and a
// message box that does not block reading. Repeated calls reuse one box.
void reportProblem(const QString& message);

// Ends the process at once with exit code 0, running no shutdown step.
[[noreturn]] void quitAtOnce();

// What a test may change of a run of the program.
struct ReaderRunOptions {
  QString programPath;  // empty: the running program's own file
  // Called once the main window exists, before the event loop runs.
  std::function<void(TMainActivity_LMVIEW&)> whenRunning;
};

// The program: start-up, the event loop, shutdown. Always returns 0.
// Uses the QApplication that exists, or makes one.
int readerMain(int argc, char** argv, const ReaderRunOptions& options = {});

}  // namespace lm
