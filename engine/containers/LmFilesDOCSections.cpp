// Sections, notes and bookmarks of the Word layer.
#include <algorithm>

#include "containers/LmFilesDOC.h"
#include "containers/LmWordBytes.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

// Upper limit of character positions and the key of the closing entry in notes_. Doubled for
// two-byte text it still fits 32 bits.
constexpr int32_t kLastCp = 0x1FFFFFFF;

}  // namespace

// The parts of the document share one run of character positions, so a part starts at the sum of
// the lengths before it. With lengths 1000 and 50, index 1 gives 1000 and index 2 gives 1050. The
// sum is 64-bit, then limited.
int32_t LmFilesDOC::subdocumentStart(int index) const {
  int64_t cp = 0;
  for (int k = 0; k < index && k < 8; ++k) cp += ccp_[k];
  return int32_t(std::min<int64_t>(cp, kLastCp));
}

void LmFilesDOC::buildNotesAndBookmarks() {
  // References: footnotes (FRD 2 bytes), endnotes (2), annotations (ATRD 30).
  WordBytes refs(noteRefs_), texts(noteTexts_);
  struct Plc {
    TableId id;
    int32_t dataSize;
    int32_t kind;
    int32_t subdocument;  // for texts: the index of their subdocument
  };
  const Plc refPlcs[] = {{kPlcffndRef, 2, 2, 0}, {kPlcfendRef, 2, 4, 0}, {kPlcfandRef, 30, 6, 0}};
  const Plc textPlcs[] = {{kPlcffndTxt, 0, 3, 1}, {kPlcfendTxt, 0, 5, 5}, {kPlcfandTxt, 0, 7, 4}};
  // A table holds one position more than it has entries, hence the 4 bytes taken off. A footnote
  // reference table of 22 bytes gives 18 / 6 = 3.
  auto count = [&](const Plc& plc) {
    const int32_t lcb = tables_[plc.id].lcb;
    return lcb > 0 ? (lcb - 4) / (4 + plc.dataSize) : 0;
  };
  int32_t total = 0;
  for (const Plc& plc : refPlcs) total += count(plc);
  for (const Plc& plc : textPlcs) total += count(plc);
  // Entries of kind 0 at both ends enclose the notes, so positions before the first note find one
  // that means no note. A real note at 0 replaces the first.
  if (total > 0) notes_[0] = {0, 0};
  // The three tables lie one after another in the buffer. Each is passed by its full length, even
  // when fewer entries are used, or the next would be read from the wrong place.
  auto enter = [&](const WordBytes& buffer, const Plc* plcs, bool text) {
    size_t at = 0;
    for (int k = 0; k < 3; ++k) {
      const Plc& plc = plcs[k];
      // A text table ends with the end of the last note's text, which
      // starts no note: only as many texts as references count.
      const int32_t n = text ? std::min(count(plc), count(refPlcs[k])) : count(plc);
      // Text positions count from the start of their own part and are moved to whole-document
      // positions; references already are.
      const int32_t base = text ? subdocumentStart(plc.subdocument) : 0;
      for (int32_t i = 0; i < n; ++i) {
        const int64_t cp = int64_t(buffer.i32(at + 4 * size_t(i))) + base;
        if (cp < 0 || cp >= kLastCp) continue;
        notes_[int32_t(cp)] = {i + 1, plc.kind};
      }
      at += size_t(std::max(0, tables_[plc.id].lcb));
    }
  };
  enter(refs, refPlcs, false);
  enter(texts, textPlcs, true);
  if (total > 0) notes_[kLastCp] = {0, 0};
  noteRefs_.clear();
  noteTexts_.clear();

  // The buffer holds the bookmark starts, then the names in the same order; entry i of one belongs
  // to entry i of the other.
  WordBytes marks(bookmarkBuffer_);
  const int32_t plcSize = tables_[kPlcfBkf].lcb;
  const int32_t n = plcSize >= 4 ? (plcSize - 4) / 8 : 0;
  size_t at = size_t(std::max(0, plcSize));
  bool wide = false;
  // 0xFFFF in front marks names of 16-bit characters and makes the table's head 6 bytes long.
  // Otherwise the head has 4 bytes in version 3 and 2 in the others, and names are bytes in the
  // document's code page.
  if (version_ == 3 && marks.u16(at) == 0xFFFF) {
    wide = true;
    at += 6;
  } else {
    at += version_ == 3 ? 4 : 2;
  }
  const int32_t page = codePage();
  for (int32_t i = 0; i < n && at < marks.size(); ++i) {
    std::u16string name;
    if (wide) {
      const size_t length = marks.u16(at);
      at += 2;
      for (size_t u = 0; u < length && marks.has(at, 2); ++u, at += 2)
        name += static_cast<char16_t>(marks.u16(at));
    } else {
      const size_t length = marks.u8(at);
      at += 1;
      // A name cut off by the end of the buffer keeps the bytes that are there.
      const size_t available = std::min(length, marks.room(at));
      size_t position = 0;
      while (position < available) name += decodeChar(page, marks.at(at), available, position);
      at += length;
    }
    // A name that occurs twice keeps the later position.
    bookmarks[name] = marks.i32(4 * size_t(i));
  }
  bookmarkBuffer_.clear();
}

// Leaves at least two entries: the sections, then a closing one at the end of the main text.
// sectionAt relies on this when it reads the entry after the one it finds.
void LmFilesDOC::buildSections() {
  sections_.clear();
  WordBytes plc(sectionBuffer_);
  const int32_t lcb = tables_[kPlcfSed].lcb;
  const int32_t sedSize = version_ == 1 ? 6 : 12;
  const int32_t n = lcb >= 4 ? (lcb - 4) / (sedSize + 4) : 0;
  if (!sectionBuffer_.empty() && n >= 1) {
    for (int32_t i = 0; i < n; ++i) {
      // The descriptors follow the n + 1 starts. With two sections of 12-byte descriptors, the
      // second lies at 12 + 12 = 24.
      const size_t sed = 4 * size_t(n + 1) + size_t(sedSize) * size_t(i);
      sections_.push_back({plc.i32(4 * size_t(i)), plc.i32(sed + 2), int32_t(plc.u16(sed))});
    }
    sections_.push_back({ccp_[0], -1, -1});
  } else {
    sections_ = {{0, -1, -1}, {ccp_[0], -1, -1}};
  }
  sectionReach_.clear();
  // Keeps the highest start so far, so the list is sorted for the binary search even if the starts
  // are not. Starts 0, 100, 80, 200 give 100, 100, 200, and position 90 then falls in the first
  // section.
  for (size_t i = 1; i < sections_.size(); ++i)
    sectionReach_.push_back(std::max(sections_[i].cp, i > 1 ? sectionReach_.back() : INT32_MIN));
  sectionBuffer_.clear();
}

// Fills the section record for position. It returns -1 when the section's properties cannot be
// read, leaving kind, start and end from the call before.
int32_t LmFilesDOC::sectionAt(int32_t position) {
  const bool wide = hasExtChars();
  const int32_t cp = wide ? position / 2 : position;
  const int32_t entries = int32_t(sections_.size());
  // The section before the first later start past cp.
  int32_t i = int32_t(std::upper_bound(sectionReach_.begin(), sectionReach_.end(), cp) -
                      sectionReach_.begin());
  // A position past the last start would land on the closing entry, so it is moved to the last
  // real section.
  if (i >= entries - 1) i = entries - 2;
  // Cleared first because the modifiers set only the values they name; otherwise the previous
  // section's would remain.
  section.pageWidth = section.leftMargin = section.rightMargin = section.gutter = 0;
  const int32_t fcSepx = sections_[size_t(i)].fcSepx;
  if (fcSepx >= 0) {
    // Word 2 keeps the block's length in the SED, later versions before it.
    uint8_t head[2] = {};
    if (version_ != 1 && (int64_t(fcSepx) + 2 > wordDocumentLength_ ||
                          !readStream(wordDocument_ + fcSepx, head, 2)))
      return -1;
    const int32_t length =
        version_ == 1 ? sections_[size_t(i)].fn - 2 : head[0] | (head[1] << 8);
    if (length > 0) {
      if (int64_t(fcSepx) + 2 + length > wordDocumentLength_) return -1;
      std::vector<uint8_t> block(size_t(length), 0);
      if (!readStream(wordDocument_ + fcSepx + 2, block.data(), length)) return -1;
      const Props saved = props;
      applyGrpprl(block.data(), length);
      props = saved;  // section modifiers only set the section record
    }
  }
  const int32_t footnotes = subdocumentStart(1), headers = subdocumentStart(2),
                endnotes = subdocumentStart(5), boxes = subdocumentStart(6),
                end = subdocumentStart(8);
  int32_t start, stop;
  // The parts are tested in document order, so each test needs only an upper bound. A part with
  // length 0 is passed over. Footnotes and endnotes get the same kinds, 3 and 5, as their texts in
  // notes_; -1 covers the other parts.
  if (cp < ccp_[0]) {
    section.kind = 0;
    start = sections_[size_t(i)].cp;
    stop = sections_[size_t(i) + 1].cp;
  } else if (ccp_[1] > 0 && cp < headers) {
    section.kind = 3;
    start = footnotes;
    stop = headers;
  } else if (ccp_[2] + ccp_[3] + ccp_[4] > 0 && cp < endnotes) {
    section.kind = -1;
    start = headers;
    stop = endnotes;
  } else if (ccp_[5] > 0 && cp < boxes) {
    section.kind = 5;
    start = endnotes;
    stop = boxes;
  } else {
    section.kind = -1;
    start = boxes;
    stop = end;
  }
  const int64_t scale = wide ? 2 : 1;
  section.start = int32_t(std::clamp<int64_t>(start * scale, 0, 0x7FFFFFFF));
  section.end = int32_t(std::clamp<int64_t>(stop * scale, 0, 0x7FFFFFFF));
  return 0;
}

}  // namespace lm
