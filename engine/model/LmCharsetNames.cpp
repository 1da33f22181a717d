/*
 * Turns a charset name, or a content type that holds one, into a code page number. A static table
 * of names is copied into a process-wide map; a lookup lower-cases its text, tries it as a whole
 * name when the flag is off, then walks the map for the longest name that fits. Building and
 * clearing take the mutex, while lookups on a built map only read the built flag and the map. The
 * pointer overloads end in the string-view one.
 */
#include "model/LmCharsetNames.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/base/LmStrings.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

struct CharsetName {
  const char16_t* name;
  int32_t codePage;
};

// Names with capital letters never match the lower-cased text; they are kept
// as the table has always held them.
const CharsetName kCharsetNames[] = {
    {u"cp473", 850}, {u"cp850", 850},
    {u"cp855", 855}, {u"cp860", 860}, {u"cp861", 861}, {u"cp863", 863}, {u"cp865", 865},
    {u"cp866", 866},
    {u"cp874", 874}, {u"iso-8859-11", 874}, {u"windows-874", 874}, {u"windows-874-2000", 874},
    {u"csshiftjis", 932}, {u"cswindows31j", 932}, {u"ms_kanji", 932}, {u"shift-jis", 932},
    {u"shift_jis", 932}, {u"windows-31j", 932}, {u"windows-932-2000", 932},
    {u"x-ms-cp932", 932}, {u"x-sjis", 932},
    {u"chinese", 936}, {u"cn-gB-isoir165", 936}, {u"cn-gb", 936}, {u"cp936", 936},
    {u"csgb2312", 936}, {u"csiso58gb23128", 936}, {u"gb-3212-2000", 936}, {u"gb18030", 936},
    {u"gb2312", 936}, {u"gb_2312-80", 936}, {u"gbk", 936}, {u"iso-ir-58", 936},
    {u"cp949", 949}, {u"csksc56011987", 949}, {u"korean", 949}, {u"ks_c_5601-1987", 949},
    {u"windows-949", 949}, {u"windows-949-2000", 949},
    {u"big5", 950}, {u"cn-big5", 950}, {u"cp950", 950}, {u"csbig5", 950},
    {u"windows-950", 950}, {u"windows-950-2000", 950}, {u"x-x-big5", 950},
    {u"windows-1250", 1250}, {u"x-cp1250", 1250},
    {u"windows-1251", 1251}, {u"windows-1251-2000", 1251}, {u"x-cp1251", 1251},
    {u"windows-1252", 1252},
    {u"windows-1253", 1253}, {u"windows-1253-2000", 1253}, {u"x-cp1253", 1253},
    // csWindows31Latin5 is the registered alias of the Turkish Windows page.
    {u"cswindows31latin5", 1254}, {u"windows-1254", 1254}, {u"windows-1254-2000", 1254},
    {u"x-cp1254", 1254},
    {u"iso-ir-138", 1255}, {u"iso_8859-8:1988", 1255}, {u"logicaU16(", 1255},
    {u"windows-1255", 1255}, {u"windows-1255-2000", 1255},
    {u"cp1256", 1256}, {u"windows-1256", 1256}, {u"windows-1256-2000", 1256},
    {u"windows-1257", 1257}, {u"windows-1257-2000", 1257},
    {u"windows-1258", 1258}, {u"windows-1258-2000", 1258},
    {u"mac-roman-2000", 10000}, {u"x-mac-roman", 10000},
    {u"mac-cyrillic-2000", 10007}, {u"x-mac-cyrillic", 10007},
    {u"ansi_x3.4-1968", 20127}, {u"ansi_x3.4-1986", 20127}, {u"ascii", 20127},
    {u"cp367", 20127}, {u"csascii", 20127}, {u"ibm367", 20127}, {u"iso-ir-6", 20127},
    {u"iso646-us", 20127}, {u"iso_646.irv:1991", 20127}, {u"us", 20127},
    {u"us-ascii", 20127}, {u"us-ascii-1968", 20127}, {u"x-ansi", 20127},
    {u"cskoi8r", 20866}, {u"koi", 20866}, {u"koi8-r", 20866}, {u"ru-koi8_r-2000", 20866},
    {u"koi8-u", 21866},
    {u"cp819", 28591}, {u"ibm819", 28591}, {u"iso-8859-1", 28591},
    {u"iso-8859-1-windows-3.0-latin-1", 28591}, {u"iso-8859-1-windows-3.1-latin-1", 28591},
    {u"iso-8859_1-1998", 28591}, {u"iso-ir-100", 28591}, {u"iso8859-1", 28591},
    {u"iso_8859-1", 28591}, {u"iso_8859-1:1987", 28591}, {u"l1", 28591}, {u"latin1", 28591},
    {u"csisolatin2", 28592}, {u"iso-8859-2", 28592}, {u"iso-8859-2-windows-latin-2", 28592},
    {u"iso-ir-101", 28592}, {u"iso8859-2", 28592}, {u"iso_8859-2", 28592},
    {u"iso_8859-2:1987", 28592}, {u"iso_8859_2-1999", 28592}, {u"l2", 28592},
    {u"latin2", 28592},
    {u"csisolatincyrillic", 28595}, {u"cyrillic", 28595}, {u"iso-8859-5", 28595},
    {u"iso-8859-5-windows-latin-5", 28595}, {u"iso-8859_5-1999", 28595},
    {u"iso-ir-144", 28595}, {u"iso_8859-5", 28595}, {u"iso_8859-5:1988", 28595},
    {u"iso-8859-15", 28605}, {u"iso-8859_15-1999", 28605},
    {u"unicode-1-1-utf-8", 65001}, {u"unicode-2-0-utf-8", 65001}, {u"unicode-utf_8", 65001},
    {u"unicode-utf_8-1_1", 65001}, {u"utf-8", 65001}, {u"x-unicode-2-0-utf-8", 65001},
};

std::map<std::u16string, int32_t>& mutableMap() {
  // Made on the first call, so it is ready even when a load hook asks for it early.
  static std::map<std::u16string, int32_t> map;
  return map;
}

std::mutex& buildMutex() {
  static std::mutex mutex;
  return mutex;
}

std::atomic<bool> mapBuilt{false};

void ensureBuilt() {
  // The acquire pairs with the release store in buildCharsetMap: a thread that reads true here
  // also sees the entries put in before it.
  if (!mapBuilt.load(std::memory_order_acquire)) buildCharsetMap();
}

// Whether the name stands at the position: the units match and no digit
// follows (a digit makes it another name).
bool nameAt(std::u16string_view text, size_t position, std::u16string_view name) {
  // The position is tested first, since the subtraction would wrap for one past the end; the
  // window in charsetToCodePage can reach there when the text stops soon after "charset".
  if (position > text.size() || text.size() - position < name.size()) return false;
  if (text.compare(position, name.size(), name) != 0) return false;
  // For koi at the start of koi8-u the next unit is 8, so koi is refused and cannot bring in page
  // 20866.
  const size_t after = position + name.size();
  return after == text.size() || text[after] < u'0' || text[after] > u'9';
}

bool nameAnywhere(std::u16string_view text, std::u16string_view name) {
  // Goes on one unit after a refused hit, as a later one may stand: in "l10 l1" the first l1 has a
  // digit behind it, the second ends the text.
  for (size_t at = text.find(name); at != std::u16string_view::npos; at = text.find(name, at + 1)) {
    if (nameAt(text, at, name)) return true;
  }
  return false;
}

}  // namespace

void buildCharsetMap() {
  std::lock_guard<std::mutex> lock(buildMutex());
  // Tested again under the lock, because another thread may have built the map since ensureBuilt
  // looked; the mutex already orders this read, so relaxed is enough.
  if (mapBuilt.load(std::memory_order_relaxed)) return;
  auto& map = mutableMap();
  for (const CharsetName& entry : kCharsetNames) map.emplace(entry.name, entry.codePage);
  mapBuilt.store(true, std::memory_order_release);
}

void clearCharsetMap() {
  // Lookups hold no lock while they walk the map, so none may be running now. With the flag down,
  // the next lookup builds the map again.
  std::lock_guard<std::mutex> lock(buildMutex());
  mutableMap().clear();
  mapBuilt.store(false, std::memory_order_release);
}

const std::map<std::u16string, int32_t>& charsetNames() {
  ensureBuilt();
  return mutableMap();
}

int32_t charsetToCodePage(std::u16string_view text, bool charsetFlag) {
  const std::u16string lower = toLowerCopy(text);
  size_t windowStart = 0;
  if (charsetFlag) {
    windowStart = lower.find(u"charset");
    if (windowStart == std::u16string::npos) return -1;
    // Steps over the seven letters and the sign after them. In "text/html; charset=koi8-r" the
    // word starts at 11, so the window opens at 19, on the k.
    windowStart += 8;
  }
  const auto& names = charsetNames();
  // A text that is a name is its own longest name: no other fits in it.
  if (!charsetFlag) {
    const auto exact = names.find(lower);
    if (exact != names.end()) return exact->second;
  }
  size_t bestLength = 0;
  int32_t codePage = -1;
  for (const auto& [name, page] : names) {
    // Only a strictly longer name may replace the best one, so of equal lengths the first in map
    // order stays.
    if (name.size() <= bestLength) continue;
    bool found = false;
    if (charsetFlag) {
      for (size_t at = windowStart; at <= windowStart + 3 && !found; ++at) {
        found = nameAt(lower, at, name);
      }
    } else {
      found = nameAnywhere(lower, name);
    }
    if (found) {
      bestLength = name.size();
      codePage = page;
    }
  }
  return codePage;
}

int32_t charsetToCodePage(const char16_t* text, bool charsetFlag) {
  if (!text) return -1;
  return charsetToCodePage(std::u16string_view(text), charsetFlag);
}

int32_t charsetToCodePage(const char* text, bool charsetFlag) {
  if (!text) return -1;
  const size_t length = std::strlen(text);
  std::vector<char16_t> wide(length + 1);
  const int32_t size = decodeBuffer(1252, reinterpret_cast<const uint8_t*>(text), length,
                                    wide.data(), wide.size());
  if (size <= 0) return -1;
  // The size from decodeBuffer counts the terminator; an empty text gives 1 and so an empty view,
  // which matches no name.
  return charsetToCodePage(std::u16string_view(wide.data(), static_cast<size_t>(size - 1)),
                           charsetFlag);
}

}  // namespace lm
