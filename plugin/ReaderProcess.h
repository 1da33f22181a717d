// The reader program as the plug-in runs it: started with an argument list,
// joined to the plug-in by a socket the reader inherits, closed and reaped
// when the lister goes away. No toolkit here.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace lumext {

// The descriptor number the reader finds the channel on.
constexpr int kReaderChannelFd = 3;

// Cuts the reader's bytes into lines. The reader is another program: a
// line longer than any it sends is dropped whole, so what is kept of it
// stays small.
class ReaderLines {
 public:
  static constexpr size_t kMaxLine = 64;
  // The lines these bytes complete, without their ends.
  std::vector<std::string> append(const char* bytes, size_t size);

 private:
  std::string partial_;
  bool skipping_ = false;  // the rest of an overlong line is still to come
};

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
  // The channel's descriptor, to watch for the reader's lines; -1 once
  // closed.
  int channel() const { return channel_; }
  // The lines the reader's latest bytes complete (one read's worth, so a
  // reader that never stops writing cannot hold the caller); `ended` when
  // its end is closed.
  std::vector<std::string> receive(bool& ended);

  // Asks the reader to close and returns at once; a reader that does not
  // go is ended by force later, and reaped in every case, off this thread.
  void close();
  // Ends it at once; it is reaped off this thread.
  void kill();

 private:

  pid_t pid_ = -1;
  int channel_ = -1;
  ReaderLines lines_;
};

}  // namespace lumext
