// fontconfig keeps one configuration for the whole process, and its calls
// that load or read it are not safe from several threads at once (several
// engines on several threads, a file manager previewing while the reader
// runs). Every use of fontconfig holds this for its length.
#pragma once

#include <mutex>

namespace lm {

class FontconfigUse {
 public:
  FontconfigUse();
  FontconfigUse(const FontconfigUse&) = delete;
  FontconfigUse& operator=(const FontconfigUse&) = delete;

  // False when fontconfig could not be initialised.
  bool ready() const { return ready_; }
  // Makes the lock without taking it, so that an object of static life
  // made afterwards that uses fontconfig goes before the lock does.
  static void touchLock();

 private:
  std::lock_guard<std::mutex> hold_;
  bool ready_;
};

}  // namespace lm
