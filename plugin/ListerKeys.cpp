#include "ListerKeys.h"

#include <Qt>
#include <charconv>
#include <climits>

namespace lumext {

namespace {

constexpr unsigned kHeldModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// A number as the reader writes it: decimal digits, no sign, no leading
// zero, and in range.
bool readNumber(std::string_view text, unsigned& value) {
  if (text.empty() || (text[0] == '0' && text.size() > 1)) return false;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end;
}

ReaderMessage parseListerKey(std::string_view words) {
  const size_t blank = words.find(' ');
  if (blank == std::string_view::npos) return {};
  unsigned key = 0;
  unsigned modifiers = 0;
  if (!readNumber(words.substr(0, blank), key) || !readNumber(words.substr(blank + 1), modifiers))
    return {};
  if (key > unsigned(INT_MAX) || key == Qt::Key_Escape || (modifiers & ~kHeldModifiers) ||
      !isListerKey(int(key), modifiers))
    return {};
  // Ctrl+N and Ctrl+P stay with the reader (Ctrl+P is its Goto).
  if ((key == Qt::Key_N || key == Qt::Key_P) && (modifiers & Qt::ControlModifier)) return {};
  return {ReaderMessage::ListerKey, int(key), modifiers};
}

}  // namespace

bool isListerKey(int key, unsigned modifiers) {
  const bool ctrl = modifiers & Qt::ControlModifier;
  if (key == Qt::Key_Escape || key == Qt::Key_N || key == Qt::Key_P) return true;
  if (key == Qt::Key_Tab && ctrl) return true;
  return key >= Qt::Key_1 && key <= Qt::Key_8 && !ctrl;
}

ReaderMessage parseReaderMessage(std::string_view line) {
  constexpr std::string_view kListerKey = "lister-key ";
  if (line == "escape") return {ReaderMessage::Escape};
  if (line.substr(0, kListerKey.size()) == kListerKey)
    return parseListerKey(line.substr(kListerKey.size()));
  return {};
}

}  // namespace lumext
