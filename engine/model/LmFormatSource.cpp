// The model's reads through the container layer: code pages and sniffing,
// image records, link targets that name members or source items, the source
// text of a range or a table, and the book-information text.
#include <algorithm>
#include <vector>

#include "containers/LmFiles.h"
#include "containers/LmMemberPath.h"
#include "core/base/LmCharTable.h"
#include "core/base/LmStrings.h"
#include "model/LmCharsetDetect.h"
#include "model/LmCodePages.h"
#include "model/LmFormat.h"

namespace lm {

namespace {

// The number after '?' in "?N." or "?-N."; false when the name has another form.
bool parseItemNumber(const std::u16string& name, int64_t& number, size_t& dot) {
  // On success, dot is the index of the first '.', so callers can take the suffix from it. Callers
  // must not use number or dot after a false result, because both may already have been written.
  if (name.size() < 3 || name[0] != u'?') return false;
  dot = name.find(u'.');
  if (dot == std::u16string::npos) return false;
  size_t i = 1;
  const bool negative = name[i] == u'-';
  if (negative) ++i;
  // At least one digit is needed: "?.x" has i = 1 and dot = 1, and "?-.x" has i = 2 and dot = 2,
  // so both are refused.
  if (i >= dot) return false;
  number = 0;
  for (; i < dot; ++i) {
    if (!isAsciiDigit(name[i])) return false;
    // The value stops growing once it reaches the 32-bit limit, so a long digit string cannot
    // overflow the int64_t, while later characters are still checked to be digits. With the clamp
    // below, callers can cast number or -number to int32_t without loss.
    if (number < 0x7FFFFFFF) number = number * 10 + (name[i] - u'0');
  }
  if (number > 0x7FFFFFFF) number = 0x7FFFFFFF;
  if (negative) number = -number;
  return true;
}

// The member's name followed by the text after the first '.'.
std::u16string memberWithSuffix(const LmFileZipEntry& entry, const std::u16string& name,
                                size_t dot) {
  std::u16string result = entry.name;
  // For "?12.#note" the dot is at 3, so "#note" is joined to the member's name. A name that ends
  // at the dot yields the member's name alone.
  if (dot + 1 < name.size()) result += name.substr(dot + 1);
  return result;
}

// Where the source's text first leaves ASCII, looked for in its first
// kNonAsciiSearch bytes; -1 when it does not there. Many books begin with
// long ASCII markup, so a sample at a fixed place may hold no letter at all.
constexpr int32_t kNonAsciiSearch = 1 << 20;

// Reads the source's bytes from start up to end in pieces on the stack
// (fresh heap pages would cost more than the reading) and hands each to
// take(piece, count, position), until it answers false or a read fails.
template <typename Take>
void readInPieces(LmFiles& files, int32_t start, int32_t end, Take take) {
  constexpr int32_t kPieceSize = 4096;
  uint8_t piece[kPieceSize];
  for (int32_t at = start; at < end;) {
    // A read may return fewer bytes than asked for. The position advances by what arrived, so the
    // next piece continues without a gap.
    const int32_t got = files.getBuffer(at, piece, std::min(kPieceSize, end - at));
    if (got <= 0 || !take(piece, got, at)) return;
    at += got;
  }
}

int32_t firstNonAscii(LmFiles& files, int32_t size) {
  int32_t found = -1;
  readInPieces(files, 0, std::min(size, kNonAsciiSearch),
               [&](const uint8_t* piece, int32_t count, int32_t at) {
                 const uint8_t* high = std::find_if(piece, piece + count,
                                                    [](uint8_t b) { return b >= 0x80; });
                 if (high != piece + count) found = at + static_cast<int32_t>(high - piece);
                 // Answering false once a byte is found ends the reading, so later pieces cannot
                 // replace the first position.
                 return found < 0;
               });
  return found;
}

// Whether the bytes from start on, up to length of them, read as UTF-8.
bool readsAsUtf8(LmFiles& files, int32_t start, int32_t length) {
  Utf8SampleCheck check;
  // The range may reach past the end of a short source, and the loop then ends when a read returns
  // nothing. One check object takes the pieces in order, so the verdict covers the whole range.
  readInPieces(files, start, start + length, [&](const uint8_t* piece, int32_t count, int32_t) {
    check.add(piece, static_cast<size_t>(count));
    return true;
  });
  return check.isUtf8();
}

}  // namespace

// ---- code pages ------------------------------------------------------------------

void LmFormat::setCodePage(int32_t page, bool buildTable) {
  // The double-byte table belongs to one code page, so a change of page must drop it, or text
  // would be decoded with the old page's characters.
  if (page != codePage) {
    codePage = page;
    dbcsTable.reset();
  }
  // The table is built on request and then kept. A call with the same page and buildTable set can
  // still add it after an earlier call that did not ask for it.
  if (buildTable && !dbcsTable &&
      (page == 932 || page == 936 || page == 949 || page == 950)) {
    dbcsTable = std::make_unique<uint32_t[]>(kDoubleByteTableSize);
    fillDoubleByteTable(page, dbcsTable.get());
  }
}

bool LmFormat::readHeadText(LmFiles* layer, int32_t page, char16_t* out, int32_t count,
                            bool lowerCase) {
  if (!layer) layer = files_;
  if (!layer || !out || count <= 0) return false;
  // Four bytes are allowed for each wanted character, and the product is taken in 64 bits so that
  // a large count cannot overflow before the source size limits it.
  const int32_t wanted = static_cast<int32_t>(std::min<int64_t>(4ll * count, layer->getSize()));
  if (wanted <= 0) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(wanted));
  const int32_t got = layer->getBuffer(0, bytes.data(), wanted);
  int32_t position = 0, decoded = 0;
  while (position < got && decoded < count) {
    char16_t u = decodeChar(page, bytes.data(), got, position);
    out[decoded++] = lowerCase ? toLowerChar(u) : u;
  }
  if (decoded == 0) return false;
  // The terminator takes the place of the last decoded unit, which keeps it within the count units
  // of out.
  out[decoded - 1] = 0;
  return true;
}

char16_t LmFormat::readCharAt(int32_t page, int32_t& offset) {
  if (!files_ || offset < 0) return 0;
  uint8_t bytes[4];
  const int32_t got = files_->getBuffer(offset, bytes, 4);
  int32_t position = 0;
  // A failed read is passed on as zero bytes rather than a negative length. The offset then moves
  // by as many bytes as the decoder consumed, so repeated calls walk through the text.
  const char16_t u = decodeChar(page, bytes, std::max(got, 0), position);
  offset += position;
  return u;
}

// The tests run from the surest to the least sure: byte order marks, then a UTF-8 check, then the
// statistical detector. Each flag enables one of them, and -1 means that none gave a page.
int32_t LmFormat::detectCodePage(bool utf16Bom, bool utf8Bom, bool utf8Scan, bool detector) {
  if (!files_) return -1;
  if (utf16Bom) {
    int32_t offset = 0;
    // Both byte orders are told apart with one little-endian read: the bytes FF FE give 0xFEFF,
    // and FE FF come out swapped as 0xFFFE.
    const char16_t u = readCharAt(1200, offset);
    if (u == 0xFEFF) return 1200;
    if (u == 0xFFFE) return 1201;
  }
  if (utf8Bom) {
    int32_t offset = 0;
    if (readCharAt(65001, offset) == 0xFEFF) return 65001;
  }
  const int32_t size = files_->getSize();
  // This search may read up to a megabyte, so it runs once, and only when one of the two tests
  // that use its result is enabled.
  const int32_t nonAscii = (utf8Scan || detector) ? firstNonAscii(*files_, size) : -1;
  if (utf8Scan) {
    // The usual window is 4096 bytes at 16384, or the tail of a smaller source: 10000 bytes start
    // at 5904, and 3000 bytes start at 0.
    int32_t start = size > 16384 ? 16384 : std::max(size - 4096, 0);
    int32_t length = 4096;
    // Text that leaves ASCII only late is judged where it does, over a
    // window long enough to hold more than a stray character.
    if (nonAscii >= 0 && (nonAscii < start || nonAscii >= start + length)) {
      start = nonAscii;
      length = 65536;
    }
    if (readsAsUtf8(*files_, start, length)) return 65001;
  }
  if (!detector) return -1;
  // Above 12288 bytes a full 8192-byte sample fits after skipping the first 4096. If the first
  // non-ASCII byte is not in the sample's first half, the sample moves: a byte at 50000 gives
  // start 48976, with 1024 bytes of context before it.
  int32_t start = size > 12288 ? 4096 : 0;
  if (nonAscii >= start + 4096) start = std::max(nonAscii - 1024, 0);
  std::vector<uint8_t> sample(8192);
  const int32_t got = files_->getBuffer(start, sample.data(), 8192);
  if (got <= 0) return -1;
  sample[static_cast<size_t>(got) - 1] = 0;
  const int32_t page = detectCharsetCodePage(sample.data(), static_cast<size_t>(got));
  // RTF is written as single bytes with escapes for other characters, so a Unicode page is not
  // accepted as the detector's answer for it.
  if (formatName == u"RTF" && (page == 1200 || page == 1201 || page == 65001)) return -1;
  return page;
}

void LmFormat::storeRootTag() {
  if (files_) rootTagText = files_->rootTag();
}

// ---- images -------------------------------------------------------------------------

namespace {

std::u16string foldedName(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& unit : folded) unit = toLowerChar(unit);
  return folded;
}

}  // namespace

// The index maps folded names to positions in images and is brought up to date here, on lookup. A
// position is trusted only after the record there is compared with the name; a mismatch empties
// the index, and the second pass rebuilds it from the start.
LmOneImage* LmFormat::findImage(std::u16string_view name) {
  const std::u16string key = foldedName(name);
  for (int pass = 0; pass < 2; ++pass) {
    for (; imagesIndexed_ < images.size(); ++imagesIndexed_)
      if (images[imagesIndexed_])
        imageIndex_.emplace(foldedName(images[imagesIndexed_]->name), imagesIndexed_);
    const auto found = imageIndex_.find(key);
    // A miss is final only when the index covers exactly the current list. If the list has shrunk,
    // imagesIndexed_ is larger than its size, and the index is rebuilt before giving up.
    if (found == imageIndex_.end() && imagesIndexed_ == images.size()) return nullptr;
    if (found != imageIndex_.end() && found->second < images.size() && images[found->second] &&
        namesEqual(images[found->second]->name, name))
      return images[found->second].get();
    // The record list was cut or rebuilt behind the index's back.
    imageIndex_.clear();
    imagesIndexed_ = 0;
  }
  return nullptr;
}

// The name is also an output: "*" is replaced by the cover's name. A "?N." form is resolved into
// search and leaves the caller's string as it was.
LmOneImage* LmFormat::getImage(std::u16string& name) {
  if (name.empty()) return nullptr;
  if (name == u"*") {
    if (coverName.empty()) return nullptr;
    name = coverName;
  }
  std::u16string search = name;
  int32_t member = -1;
  int64_t number = 0;
  size_t dot = 0;
  if (files_ && parseItemNumber(name, number, dot) && number >= 0) {
    if (const LmFileZipEntry* entry = files_->memberEntry(static_cast<int32_t>(number))) {
      search = memberWithSuffix(*entry, name, dot);
      // The member number is remembered because search may now carry a suffix, and looking it up
      // by name could then miss the member.
      member = static_cast<int32_t>(number);
    }
  }
  if (LmOneImage* known = findImage(search)) return known;

  auto image = std::make_unique<LmOneImage>();
  image->name = search;
  if (files_) {
    if (member < 0) member = files_->findMember(search);
    if (member >= 0) {
      image->sourceEnd = files_->memberSize(member);
      image->encoding = kImageMember;
    }
  }
  // A record is added even when no member matches, so the next request for this name finds it
  // instead of adding another. The list owns the record, and the returned pointer survives growth
  // of the list, since only the owning pointers move.
  images.push_back(std::move(image));
  return images.back().get();
}

// ---- link targets ---------------------------------------------------------------------

LmOneLink* LmFormat::findTargetPosition(std::u16string& target, bool needLinks,
                                        int32_t& /*loadedCount*/) {
  if (links.empty() && needLinks) return nullptr;
  std::u16string search = target;
  int64_t number = 0;
  size_t dot = 0;
  if (parseItemNumber(target, number, dot)) {
    if (number < 0) {
      const LmSourceItem* item = getItem(static_cast<int32_t>(-number));
      if (!item || !files_) return nullptr;
      // An empty or '#' second part is appended to the first as it stands: "a/ch1.xhtml" with
      // "#n3" gives "a/ch1.xhtml#n3". Other second parts are paths, resolved against the first.
      const std::u16string path = (!item->second.empty() && item->second[0] != u'#')
                                      ? normalizeMemberPath(item->first, item->second)
                                      : item->first + item->second;
      const size_t hash = path.find(u'#');
      const std::u16string memberPath = (hash == std::u16string::npos || hash == 0)
                                            ? path
                                            : path.substr(0, hash);
      const int32_t index = files_->findMember(memberPath);
      const LmFileZipEntry* entry = index >= 0 ? files_->memberEntry(index) : nullptr;
      if (!entry) return nullptr;
      // The container's own spelling of the member replaces the computed path, and the fragment
      // cut off for the member lookup is put back.
      search = entry->name;
      if (hash != std::u16string::npos && hash != 0) search += path.substr(hash);
    } else if (files_) {
      if (const LmFileZipEntry* entry = files_->memberEntry(static_cast<int32_t>(number)))
        search = memberWithSuffix(*entry, target, dot);
    }
  }
  int64_t found = findLinkFrom(search, 0);
  const size_t hash = search.find(u'#');
  // When the full name has no link, the fragment alone is tried, so "a/ch1.xhtml#n3" can still
  // match a link named "#n3".
  if (found < 0 && hash != std::u16string::npos)
    found = findLinkFrom(std::u16string_view(search).substr(hash), 0);
  return found >= 0 ? links[static_cast<size_t>(found)].get() : nullptr;
}

int64_t LmFormat::findLinkFrom(std::u16string_view name, size_t from) {
  // Links are only added until clearModel empties list and index together;
  // a shorter list was emptied behind the index's back.
  if (linksIndexed_ > links.size()) {
    linkIndex_.clear();
    linksIndexed_ = 0;
  }
  // Positions are appended in rising order, so each name's list stays sorted, which the binary
  // search below depends on.
  for (; linksIndexed_ < links.size(); ++linksIndexed_)
    if (links[linksIndexed_])
      linkIndex_[foldedName(links[linksIndexed_]->name)].push_back(linksIndexed_);
  const auto found = linkIndex_.find(foldedName(name));
  if (found == linkIndex_.end()) return -1;
  const std::vector<size_t>& named = found->second;
  const auto next = std::lower_bound(named.begin(), named.end(), from);
  // The search wraps around: with links at 3 and 9, from = 5 gives 9 and from = 10 gives 3. A
  // name's list is created together with its first position, so front() exists.
  return static_cast<int64_t>(next != named.end() ? *next : named.front());
}

bool LmFormat::expandItemLink(std::u16string& name) {
  int64_t number = 0;
  size_t dot = 0;
  if (!parseItemNumber(name, number, dot) || number >= 0) return false;
  const LmSourceItem* item = getItem(static_cast<int32_t>(-number));
  // Items without a path of their own are refused, and name is left unchanged whenever the answer
  // is false.
  if (!item || item->second.empty() || item->second[0] == u'#') return false;
  name = normalizeMemberPath(item->first, item->second);
  return true;
}

// ---- source text ------------------------------------------------------------------------

const char16_t* LmFormat::getTableSource(int32_t id) {
  const LmOneTable* table = getTableById(id);
  if (!table || !files_) return nullptr;
  const int32_t size = files_->getSize();
  // The table's id doubles as the source offset where it begins. Clamping both ends turns offsets
  // outside the source into a shorter or empty range.
  const int32_t begin = std::clamp(table->id, 0, size);
  const int32_t end = std::clamp(table->sourceEnd, begin, size);
  constexpr int32_t kStep = 0x8000;
  // Up to three bytes past each step complete a character the step cuts.
  constexpr int32_t kOverlap = 3;
  if (readBuffer.size() < static_cast<size_t>(kStep + kOverlap)) readBuffer.resize(kStep + kOverlap);
  std::u16string text;
  for (int32_t at = begin; at < end;) {
    const int32_t step = std::min(kStep, end - at);
    const int32_t got = files_->getBuffer(at, readBuffer.data(), step + kOverlap);
    if (got <= 0) break;
    int32_t position = 0;
    // Characters that begin before the step's end are decoded whole. If a three-byte one begins at
    // 0x7FFF in a full step, position ends at 0x8002, and the next read starts there, so nothing
    // is split or repeated.
    while (position < std::min(step, got)) {
      sourceOffset = at + position;
      const char16_t u = decodeCharWithTable(codePage, readBuffer.data(), got, position,
                                             dbcsTable.get());
      text.push_back(u);
    }
    at += position;
  }
  if (text.empty()) return nullptr;
  text.push_back(u'>');
  // getSourceText stores its result in the same string, so a returned pointer holds only until the
  // next successful call of either method.
  resultText = std::move(text);
  return resultText.c_str();
}

const char16_t* LmFormat::getSourceText(int32_t start, int32_t end) {
  const int32_t count = store.getParagraphCount();
  if (!files_ || count == 0 || start < 0 || end < start) return nullptr;
  const int32_t size = files_->getSize();
  // start and end are positions in the stored text, not source offsets. The result is widened to
  // whole paragraphs, together with the markup between them and their neighbours.
  const int32_t first = store.findParagraphNum(start);
  const int32_t last = store.findParagraphNum(end);

  // The byte just after the character at a source offset.
  auto afterCharAt = [&](int32_t offset) {
    if (offset < 0) return 0;
    int32_t at = offset;
    readCharAt(codePage, at);
    // The result lies at least one byte past the offset, even when the decoder consumed nothing.
    return std::max(at, offset + 1);
  };
  int32_t from = 0;
  // The previous paragraph's sourceEnd is the offset of its last character, so a two-byte
  // character at 100 makes the range start at 102.
  if (first > 0) from = afterCharAt(store.getParagraph(first - 1)->sourceEnd);
  int32_t to;
  if (last + 1 < count)
    to = store.getParagraph(last + 1)->sourceStart;
  else
    to = static_cast<int32_t>(std::min<int64_t>(int64_t(afterCharAt(store.getParagraph(last)->sourceEnd)) + 512, size));
  from = std::clamp(from, 0, size);
  to = std::clamp(to, 0, size);
  if (to <= from) return nullptr;

  std::vector<uint8_t> bytes(static_cast<size_t>(to - from));
  const int32_t got = files_->getBuffer(from, bytes.data(), to - from);
  if (got <= 0) return nullptr;
  // The first call has no output and only measures; the second fills a string of that size. A
  // result of 1 or less means there is no text beyond the final 0.
  const int32_t needed = decodeBuffer(codePage, bytes.data(), static_cast<size_t>(got));
  if (needed <= 1) return nullptr;
  std::u16string text(static_cast<size_t>(needed), u'\0');
  decodeBuffer(codePage, bytes.data(), static_cast<size_t>(got), text.data(), text.size());
  // decodeBuffer stores each character followed by a 0.
  text.resize(static_cast<size_t>(needed - 1));
  resultText = std::move(text);
  return resultText.c_str();
}

const char16_t* LmFormat::getFormatInfo() {
  std::u16string info = files_ ? files_->describe() : std::u16string();
  info += u"\r\n\r\n";
  info += formatName;
  info += u' ';
  info += int64ToWide(store.runningPosition);
  info += u" symbols ";
  info += int64ToWide(store.getParagraphCount());
  info += u" paragraph cp:";
  info += int64ToWide(codePage);
  info += u"\r\n";
  // The text has its own string, so asking for it leaves a pointer from getSourceText or
  // getTableSource valid.
  formatInfo = std::move(info);
  return formatInfo.c_str();
}

}  // namespace lm
