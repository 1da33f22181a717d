// The lister's own keys, and the reader's reports of them. Esc closes the
// lister, Ctrl+Tab returns to the file list, '1' to '8', N and P switch its
// view or file: the host leaves them to the file manager, and the reader,
// when its own window has the keyboard, reports them up the channel.
#pragma once

#include <string_view>

namespace lumext {

// key: a Qt key code; modifiers: Qt modifier bits.
bool isListerKey(int key, unsigned modifiers);

// What the reader sends up the channel, one line each: "escape", Esc
// pressed in the reader's own window; "lister-key KEY MODIFIERS", another
// of the lister's keys pressed there. Anything else, or a key that is not
// the lister's, is not the reader's to say, and is ignored.
struct ReaderMessage {
  enum Kind { Unknown, Escape, ListerKey };
  Kind kind = Unknown;
  int key = 0;
  unsigned modifiers = 0;
  bool operator==(const ReaderMessage&) const = default;
};
ReaderMessage parseReaderMessage(std::string_view line);

}  // namespace lumext
