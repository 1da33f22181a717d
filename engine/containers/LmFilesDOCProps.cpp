// Run properties of the Word layer: the formatted disk pages (FKPs) of
// character and paragraph properties, the run lookup and propertiesAt.
#include <algorithm>

#include "containers/LmFilesDOC.h"
#include "containers/LmWordBytes.h"
#include "core/base/LmLog.h"

namespace lm {

namespace {

// Open end of a run: it reaches to the end of the text. It is also the ceiling for positions, as
// the largest 32-bit value.
constexpr int32_t kNoEnd = 0x7FFFFFFF;

// Pages [first, end) of one property kind that lie wholly inside the stream.
int32_t pagesInStream(int32_t first, int32_t end, int32_t pageSize, int32_t streamLength) {
  // With first 10, end 20, pages of 128 bytes and a stream of 2000, only 15 pages fit whole, which
  // leaves 5. A range outside the stream gives 0. pageSize must not be 0.
  return std::max(0, std::min(end, streamLength / pageSize) - first);
}

}  // namespace

// Write files, and Word 2 files whose bin tables name only the first page
// of each kind, keep the property pages one after another: character pages
// from pnChar_, paragraph pages from pnPara_ up to pnEnd_. The first page
// of each kind starts the text; every later one starts with its first fc.
void LmFilesDOC::queuePageStarts() {
  const int32_t characterPages = pagesInStream(pnChar_, pnPara_, pageSize_, wordDocumentLength_);
  const int32_t paragraphPages = pagesInStream(pnPara_, pnEnd_, pageSize_, wordDocumentLength_);
  // One slot of 4 bytes per page, character pages first. The buffer gets its full size before any
  // read is queued, because the reads are given addresses inside it; it must not be resized until
  // they have run. The first slot of each kind stays 0.
  pageStarts_.assign(4 * size_t(characterPages + paragraphPages), 0);
  for (int32_t i = 1; i < characterPages; ++i)
    queueRead(wordDocument_ + (pnChar_ + i) * pageSize_, &pageStarts_[4 * size_t(i)], 4, 0);
  for (int32_t i = 1; i < paragraphPages; ++i)
    queueRead(wordDocument_ + (pnPara_ + i) * pageSize_,
              &pageStarts_[4 * size_t(characterPages + i)], 4, 0);
}

// Runs after the reads of queuePageStarts are done. It counts the pages again by the same formula,
// so the page numbers, page size and stream length must not change in between.
void LmFilesDOC::buildPageStartMaps() {
  const int32_t characterPages = pagesInStream(pnChar_, pnPara_, pageSize_, wordDocumentLength_);
  const int32_t paragraphPages = pagesInStream(pnPara_, pnEnd_, pageSize_, wordDocumentLength_);
  WordBytes starts(pageStarts_);
  for (int32_t i = 0; i < characterPages; ++i)
    characterPages_[i == 0 ? 0 : starts.i32(4 * size_t(i))] = FkPage{pnChar_ + i, {}};
  for (int32_t i = 0; i < paragraphPages; ++i) {
    const int32_t fc = i == 0 ? 0 : starts.i32(4 * size_t(characterPages + i));
    // The page is entered by number with no bytes; lookupPage loads it when first needed.
    paragraphPages_[fc] = FkPage{pnPara_ + i, {}};
  }
  pageStarts_.clear();
  pageStarts_.shrink_to_fit();
}

// Fills characterPages_ and paragraphPages_, which map the first fc of each page to the page. For
// version 0 the page starts must already have been read; the other case without bin tables queues
// and runs its reads here.
bool LmFilesDOC::buildPageMaps() {
  if (version_ == 0) {
    buildPageStartMaps();
    return true;
  }
  if (version_ == 1 && word2BinTablesIncomplete()) {
    queuePageStarts();
    binChpx_.clear();
    binPapx_.clear();
    if (runPendingReads() != 0) {
      logText(u"Word: the property pages cannot be read", kLogError);
      return false;
    }
    buildPageStartMaps();
    return true;
  }
  const size_t pnSize = version_ == 3 ? 4 : 2;
  auto build = [&](std::vector<uint8_t>& bin, std::map<int32_t, FkPage>& map) {
    WordBytes table(bin);
    if (table.size() < 4) return;
    // A bin table holds n + 1 fcs, then n page numbers of 2 or 4 bytes. With 2-byte numbers, 22
    // bytes give n = 3 and the numbers start at 16.
    const size_t n = (table.size() - 4) / (4 + pnSize);
    for (size_t j = 0; j < n; ++j) {
      // The first page is entered at 0 whatever its fc, so text before that fc still finds a page.
      const int32_t fc = j == 0 ? 0 : table.i32(4 * j);
      const size_t at = 4 * (n + 1) + pnSize * j;
      const int32_t page = int32_t(pnSize == 4 ? table.u32(at) : table.u16(at));
      map[fc] = FkPage{page, {}};
    }
    bin.clear();
    bin.shrink_to_fit();
  };
  build(binChpx_, characterPages_);
  build(binPapx_, paragraphPages_);
  return true;
}

// Finds the page with the greatest start not above fc and loads it on first use. Null means there
// is no such page, it does not lie wholly in the stream, or it cannot be read.
LmFilesDOC::FkPage* LmFilesDOC::lookupPage(std::map<int32_t, FkPage>& map, int32_t fc) {
  auto found = map.upper_bound(fc & 0x3FFFFFFF);
  if (found == map.begin()) return nullptr;
  FkPage& page = std::prev(found)->second;
  if (page.bytes.empty()) {
    const int64_t offset = int64_t(page.number) * pageSize_;
    if (page.number < 0 || offset + pageSize_ > wordDocumentLength_) return nullptr;
    page.bytes.assign(size_t(pageSize_), 0);
    if (!readStream(wordDocument_ + int32_t(offset), page.bytes.data(), pageSize_)) {
      // An emptied page counts as not loaded, so the next lookup tries again instead of using
      // zeros.
      page.bytes.clear();
      return nullptr;
    }
  }
  return &page;
}

// Finds the run of fc in its page. The block points into the page's own bytes, so it is valid only
// while those are kept.
LmFilesDOC::Run LmFilesDOC::pageRun(std::map<int32_t, FkPage>& map, int32_t fc, int32_t bxSize) {
  Run run;
  FkPage* page = lookupPage(map, fc);
  if (!page) return run;
  if (version_ == 0) return writePageRun(*page, fc);
  WordBytes bytes(page->bytes);
  // The last byte of a page is its number of runs. Before it lie n + 1 fcs, n entries of bxSize
  // bytes and the property blocks.
  const int32_t n = int32_t(bytes.u8(pageSize_ - 1));
  // The fcs and the entries after them must fit the page.
  if (n == 0 || 4 * (n + 1) + bxSize * n > pageSize_ - 1) return run;
  for (int32_t i = 0; i < n; ++i) {
    if (bytes.i32(4 * size_t(i + 1)) <= fc) continue;
    run.start = bytes.i32(4 * size_t(i));
    run.end = bytes.i32(4 * size_t(i + 1));
    // The first byte of an entry is the block's offset in 2-byte units, and 0 means the run has no
    // block. In a page of 512 bytes, 200 gives offset 400 and a room of 511 - 400 = 111, which
    // stops short of the count byte.
    const uint32_t offset = 2 * bytes.u8(4 * size_t(n + 1) + size_t(bxSize) * i);
    if (offset != 0 && offset < uint32_t(pageSize_ - 1)) {
      run.block = bytes.data() + offset;
      run.room = pageSize_ - 1 - int32_t(offset);
    }
    return run;
  }
  return Run{};
}

LmFilesDOC::Run LmFilesDOC::characterRun(int32_t fc) { return pageRun(characterPages_, fc, 1); }

LmFilesDOC::Run LmFilesDOC::paragraphRun(int32_t fc) {
  // Paragraph entries carry further bytes after the offset byte, 12 in version 3 and 6 in version
  // 2; only the offset is used here.
  return pageRun(paragraphPages_, fc, version_ == 3 ? 13 : version_ == 2 ? 7 : 1);
}

// Turns a run's byte range into character positions, measured from the known pair fc and cp. It
// holds only inside the piece that contains cp, since other pieces place their text elsewhere.
void LmFilesDOC::runInCps(const Run& run, int32_t fc, int32_t cp, bool wide, int32_t& start,
                          int32_t& end) {
  const int64_t div = wide ? 2 : 1;
  if (run.end == kNoEnd && run.start == 0 && !run.block) {
    start = 0;
    end = kNoEnd;
    return;
  }
  const int64_t s = int64_t(cp) - (int64_t(fc) - run.start) / div;
  // The end is rounded up so that a character cut by the run's end still belongs to it. For wide
  // text with cp 50, fc 1100 and a run from 1040 to 1161, the result is 20 to 81.
  const int64_t e = int64_t(cp) + (int64_t(run.end) - fc + div - 1) / div;
  start = int32_t(std::clamp<int64_t>(s, 0, cp));
  // The limits keep cp inside the result even when the page's fcs do not enclose fc, so a run is
  // never empty.
  end = int32_t(std::clamp<int64_t>(e, int64_t(cp) + 1, kNoEnd));
}

// Fills props for the longest stretch around position where piece, character run, paragraph run
// and note all stay the same. A position outside the text gives empty properties up to kNoEnd.
int32_t LmFilesDOC::propertiesAt(int32_t position) {
  props = Props{};
  styleBase_ = Props{};
  const bool wideStream = hasExtChars();
  const int32_t cp = wideStream ? position / 2 : position;
  const int32_t i = findPiece(cp);
  if (i > pieceCount_ || cp < 0) {
    props.start = position;
    props.end = kNoEnd;
    return 0;
  }
  const Piece& piece = pieces_[size_t(i)];
  // Pieces count from 1; the entry before a piece supplies its start through endCp.
  const int32_t ps = pieces_[size_t(i) - 1].endCp, pe = piece.endCp;
  const bool wide = piece.encoding == 1200;
  // For a wide piece that starts at character 100 with fc 2048, character 110 lies at 2048 + 2 *
  // 10 = 2068.
  const int32_t fc = piece.fc + (wide ? 2 : 1) * (cp - ps);
  const Run charRun = characterRun(fc), paraRun = paragraphRun(fc);
  int32_t charStart, charEnd, paraStart, paraEnd;
  runInCps(charRun, fc, cp, wide, charStart, charEnd);
  runInCps(paraRun, fc, cp, wide, paraStart, paraEnd);

  // The note at or before the position, and the next one after it.
  Note note{0, 0};
  int32_t noteCp = 0, nextNote = kNoEnd;
  auto after = notes_.upper_bound(cp);
  if (after != notes_.end()) nextNote = after->first;
  if (after != notes_.begin()) {
    noteCp = std::prev(after)->first;
    note = std::prev(after)->second;
  }

  // A start before the piece cannot be trusted, because the fc distance means nothing across
  // pieces. The last character of the previous piece decides: if its paragraph run ends exactly at
  // ps, a paragraph starts here. Otherwise paraStart stays below ps and the run is not marked as a
  // paragraph start.
  if (paraStart < ps) {
    if (ps == 0) {
      paraStart = 0;
    } else {
      const Piece& previous = pieces_[size_t(i) - 1];
      const int32_t prevStart = pieces_[size_t(i) - 2].endCp;
      const bool prevWide = previous.encoding == 1200;
      const int32_t prevFc = previous.fc + (prevWide ? 2 : 1) * (ps - 1 - prevStart);
      int32_t s, e;
      runInCps(paragraphRun(prevFc), prevFc, ps - 1, prevWide, s, e);
      if (e == ps) paraStart = ps;
    }
  }
  int32_t runStart = std::max({ps, charStart, paraStart});
  if (note.kind != 0 && noteCp > runStart) runStart = noteCp;
  // A note further on ends the run, so its reference starts a run of its own.
  const int32_t runEnd = std::min({pe, charEnd, paraEnd, nextNote});
  if (runStart == paraStart) props.bits |= kParagraphStart;

  // The lookups above may have loaded pages; read the blocks afresh.
  applyParagraphBlock(paragraphRun(fc));
  // The order matters, as later steps override earlier ones: paragraph and style first, then the
  // list, the character block and at last the piece's modifier.
  applyList();
  applyCharacterBlock(characterRun(fc));
  applyPieceModifier(piece.prm);
  // Only the run that begins at the note gets its kind and number; later runs before the next note
  // do not.
  if (note.kind != 0 && runStart == noteCp) {
    props.bits = (props.bits & ~(7ull << kSpecialShift)) | (uint64_t(note.kind & 7) << kSpecialShift);
    props.noteIndex = note.index;
  }
  const int64_t scale = wideStream ? 2 : 1;
  props.start = int32_t(std::min<int64_t>(runStart * scale, kNoEnd));
  // Results go back to the units of position. The end lies at least one character after the start,
  // so a caller stepping from end to start moves on.
  props.end = int32_t(std::min<int64_t>(std::max(runEnd, runStart + 1) * scale, kNoEnd));
  return 0;
}

void LmFilesDOC::applyParagraphBlock(const Run& run) {
  if (version_ == 0) return applyWriteParagraph(run);
  if (version_ == 1) return applyWord2Paragraph(run);
  if (!run.block) return;
  WordBytes block(run.block, size_t(run.room));
  uint32_t b = block.u8(0);
  size_t at = 1;
  // A first byte of 0 means the size is in the second byte. Bytes 0 and 5 put the style at offset
  // 2 and the modifiers at 4, with 2 * 5 - 2 = 8 bytes, cut to what the page holds.
  if (b == 0) {
    b = block.u8(1);
    at = 2;
  }
  const uint32_t style = block.u16(at);
  // The style goes first so that the paragraph's own modifiers override it. 4095 stands for no
  // style.
  if (style != 4095) applyStyle(int32_t(style));
  const int32_t length = std::min<int32_t>(int32_t(2 * b) - 2, int32_t(block.room(at + 2)));
  if (length > 0) applyGrpprl(block.at(at + 2), length);
}

void LmFilesDOC::applyCharacterBlock(const Run& run) {
  if (version_ == 0) return applyWriteCharacter(run);
  if (version_ == 1) return applyWord2Character(run);
  if (!run.block) return;
  WordBytes block(run.block, size_t(run.room));
  const int32_t length = std::min<int32_t>(int32_t(block.u8(0)), int32_t(block.room(1)));
  applyGrpprl(block.at(1), length);
}

void LmFilesDOC::applyPieceModifier(uint16_t prm) {
  if (prm == 0) return;
  // An even value holds one modifier: a 7-bit number and its operand in the high byte. 0x01AA is
  // number 85 with operand 1, which convertSprm turns into 0x0835 for versions 2 and 3, so bold is
  // set.
  if ((prm & 1) == 0) {
    const uint8_t operand[4] = {static_cast<uint8_t>(prm >> 8), 0, 0, 0};
    applySprm(convertSprm((prm >> 1) & 0x7F), operand, 4);
    return;
  }
  // An odd value is an index into the modifier lists kept in clx_. Each list has one byte, a
  // 2-byte length and then its data, hence the offsets 1 and 3.
  const size_t index = prm >> 1;
  if (!clxKept_ || index >= modifierOffsets_.size()) return;
  WordBytes clx(clx_);
  const size_t at = modifierOffsets_[index];
  const uint32_t length = clx.u16(at + 1);
  applyGrpprl(clx.at(at + 3), int32_t(std::min<size_t>(length, clx.room(at + 3))));
}

}  // namespace lm
