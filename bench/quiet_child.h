// Other programs the benches run (mutool, pandoc, calibre), with what they
// print discarded.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace lmbench {

// In a forked child before it runs another program: its errors, and its
// output when asked, go to /dev/null. Not through stdio: the child's copy
// of our unwritten output stays unwritten.
inline void discardInChild(bool output) {
  const int nothing = ::open("/dev/null", O_WRONLY);
  if (nothing < 0) return;
  if (output) dup2(nothing, STDOUT_FILENO);
  dup2(nothing, STDERR_FILENO);
  close(nothing);
}

// Runs a program with its arguments, no shell between, its output and
// errors discarded; true when it exits with 0.
inline bool runQuietly(const std::vector<std::string>& arguments) {
  const pid_t child = fork();
  if (child == 0) {
    discardInChild(true);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) >= 0 && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

}  // namespace lmbench
