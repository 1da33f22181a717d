// The reader program as the plug-in runs it: started with an argument list,
// joined to the plug-in by a socket the reader inherits, closed and reaped
// when the lister goes away. No toolkit here.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace lumext {

// The descriptor number the reader finds the channel on.
constexpr int kReaderChannelFd = 3;

class ReaderProcess {
 public:
  ReaderProcess() = default;
  ~ReaderProcess();
  ReaderProcess(const ReaderProcess&) = delete;
  ReaderProcess& operator=(const ReaderProcess&) = delete;

  // Starts the program for the book. False when it could not be started.
  bool start(const std::string& program, const std::string& book);
  pid_t pid() const { return pid_; }
  // Whether the process is still there (reaps it when it has ended).
  bool running();

  // One line of the channel ("copy", "key-down 16777239 0", ...). False
  // when the reader no longer listens.
  bool send(std::string_view line);

  // Asks the reader to close, waits a moment, then ends it by force; the
  // process is reaped in every case.
  void close();
  // Ends it at once and reaps it.
  void kill();

 private:
  void reap(int waitMs);

  pid_t pid_ = -1;
  int channel_ = -1;
};

}  // namespace lumext
