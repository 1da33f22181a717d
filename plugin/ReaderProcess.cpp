#include "ReaderProcess.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <utility>
#include <vector>

#include "ReaderReaper.h"

extern char** environ;

namespace lumext {

namespace {

// The file manager's environment, with the reader kept on X11: its window
// is embedded in an X11 window, whatever the session prefers.
std::vector<std::string> readerEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) {
    if (std::strncmp(*entry, "QT_QPA_PLATFORM=", 16) != 0) entries.emplace_back(*entry);
  }
  entries.emplace_back("QT_QPA_PLATFORM=xcb");
  return entries;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::vector<std::string> ReaderLines::append(const char* bytes, size_t size) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < size; ++i) {
    const char c = bytes[i];
    if (c == '\n') {
      if (!skipping_) lines.push_back(partial_);
      partial_.clear();
      skipping_ = false;
    } else if (!skipping_) {
      partial_.push_back(c);
      if (partial_.size() > kMaxLine) {
        partial_.clear();
        skipping_ = true;
      }
    }
  }
  return lines;
}

ReaderProcess::~ReaderProcess() { close(); }

bool ReaderProcess::start(const std::string& program, const std::string& book) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  // "--" keeps a book whose name starts with '-' a book.
  std::vector<std::string> arguments{"lmview", "--lister-fd=" + std::to_string(kReaderChannelFd),
                                     "--", book};
  std::vector<std::string> environment = readerEnvironment();
  std::vector<char*> argv = pointersTo(arguments);
  std::vector<char*> envp = pointersTo(environment);

  // The reader gets its end of the channel and nothing else of the file
  // manager's descriptors but the standard three; signals as a new program
  // expects them.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], kReaderChannelFd);
  posix_spawn_file_actions_addclosefrom_np(&actions, kReaderChannelFd + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int failure =
      posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(ends[1]);
  if (failure != 0) {
    ::close(ends[0]);
    return false;
  }
  pid_ = pid;
  channel_ = ends[0];
  return true;
}

bool ReaderProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  const pid_t result = waitpid(pid_, &status, WNOHANG);
  if (result == 0) return true;
  // Ended, or already reaped by someone else's handler.
  if (result == pid_ || (result < 0 && errno == ECHILD)) pid_ = -1;
  return pid_ > 0;
}

bool ReaderProcess::send(std::string_view line) {
  if (channel_ < 0) return false;
  std::string message(line);
  message.push_back('\n');
  size_t sent = 0;
  while (sent < message.size()) {
    // No SIGPIPE into the file manager when the reader has gone, and no
    // wait on a reader that stopped reading: the line is dropped instead of
    // freezing the file manager (and close() still ends the reader).
    const ssize_t n = ::send(channel_, message.data() + sent, message.size() - sent,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

std::vector<std::string> ReaderProcess::receive(bool& ended) {
  ended = channel_ < 0;
  if (ended) return {};
  char chunk[512];
  ssize_t n = -1;
  do {
    n = ::recv(channel_, chunk, sizeof chunk, MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {};
  ended = n <= 0;
  return ended ? std::vector<std::string>() : lines_.append(chunk, size_t(n));
}

void ReaderProcess::close() {
  if (pid_ > 0) send("close");
  // The channel's end tells the reader too, should the line not get there.
  if (channel_ >= 0) ::close(channel_);
  channel_ = -1;
  reapReader(std::exchange(pid_, -1));
}

void ReaderProcess::kill() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
  reapReader(std::exchange(pid_, -1));
}

}  // namespace lumext
