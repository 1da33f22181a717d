/*
 * Looks up one setting in the file manager's INI file. listerMaximized takes the path from the
 * environment, reads the file, narrows UTF-16 to ASCII and asks iniValue for the key. A missing or
 * unreadable file becomes empty text, which gives the same answer as an absent key.
 */
#include "CommanderIni.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lumext {

namespace {

// The file manager's path and value buffers hold 260 characters.
constexpr size_t kMaxPath = 260;
// One less than the buffer, leaving room for the terminating zero.
constexpr size_t kMaxValue = 259;
// A settings file is small; more than this is not read.
constexpr size_t kMaxFileBytes = 4 * 1024 * 1024;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // Lines are split at '\n' alone, so the '\r' of a CRLF ending is dropped here.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// UTF-16LE text with its byte-order mark becomes its ASCII characters
// (others become '?'); other text stays as it is.
std::string narrowed(std::string bytes) {
  if (bytes.size() < 2 || uint8_t(bytes[0]) != 0xFF || uint8_t(bytes[1]) != 0xFE) return bytes;
  std::string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text.push_back(bytes[i + 1] == 0 && uint8_t(bytes[i]) < 0x80 ? bytes[i] : '?');
  return text;
}

std::string readFile(const char* path) {
  std::string bytes;
  FILE* file = std::fopen(path, "rb");
  if (!file) return bytes;
  char chunk[4096];
  size_t n = 0;
  // The cap is tested before each chunk, so a longer file is cut off and its beginning is still
  // used.
  while (bytes.size() < kMaxFileBytes && (n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    bytes.append(chunk, n);
  std::fclose(file);
  return bytes;
}

}  // namespace

// The first match wins, even if the section appears twice. "[Lister]\r\nMaximized = 1\r\n" sets
// inSection on its first line and returns "1" from the second.
std::string iniValue(std::string_view text, std::string_view section, std::string_view key) {
  bool inSection = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    // A last line without '\n' uses up the rest of the text, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.starts_with('[')) {
      const size_t close = line.find(']');
      // A heading without ']' leaves the current section, so the keys after it are ignored.
      inSection = close != std::string_view::npos && sameName(trimmed(line.substr(1, close - 1)), section);
      continue;
    }
    const size_t equals = line.find('=');
    if (!inSection || equals == std::string_view::npos) continue;
    if (!sameName(trimmed(line.substr(0, equals)), key)) continue;
    return std::string(trimmed(line.substr(equals + 1)).substr(0, kMaxValue));
  }
  return {};
}

bool listerMaximized() {
  const char* path = std::getenv("COMMANDER_INI");
  // A path that would not fit the buffer with its terminator counts as not maximised.
  if (!path || std::strlen(path) >= kMaxPath) return false;
  const std::string text = narrowed(readFile(path));
  // A '1' anywhere in the value counts, so "10" is accepted as well, while "0" or an absent key
  // gives false.
  return iniValue(text, "Lister", "Maximized").find('1') != std::string::npos;
}

}  // namespace lumext
