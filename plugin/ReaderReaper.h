// Sees readers that were asked to close through to their end, away from
// the file manager's thread: a reader that does not go within a moment is
// ended, then killed, and every one is reaped, so none is left running or
// as a zombie, and a hung reader never holds the file manager.
#pragma once

#include <sys/types.h>

namespace lumext {

// Takes over a started reader that was asked to close (or was killed).
void reapReader(pid_t pid);

// Waits for the readers still closing to be gone (ended or killed on the
// usual terms): the library is unloaded.
void finishReaping();

}  // namespace lumext
