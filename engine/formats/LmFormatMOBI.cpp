/*
 * Reads the markup of a MOBI book into the shared document model, with help from the LmFilesMOBI
 * layer that supplies metadata, contents, flows and fragment positions. While parsing, handleTag
 * writes marks for links and pictures and records link targets as source offsets, since the text
 * they point at may not be read yet. afterParse then turns those offsets into symbol positions,
 * widens targets inside footnotes to the whole note and adds the book's own contents table. If
 * that table has entries, headings add none.
 */
#include "formats/LmFormatMOBI.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <queue>

#include "containers/LmFilesMOBI.h"
#include "core/base/LmCharTable.h"
#include "core/base/LmLog.h"
#include "core/base/LmStrings.h"
#include "model/LmCSSHtml.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

constexpr uint32_t h(std::u16string_view name) { return hashTagName(name); }

constexpr std::u16string_view kElements[] = {
    u"html", u"head", u"title", u"style", u"link", u"script", u"body", u"h1", u"h2", u"h3",
    u"h4",   u"h5",   u"h6",    u"h7",    u"h8",   u"h9",     u"aside", u"a", u"img", u"pagebreak",
};
constexpr std::u16string_view kAttributes[] = {
    u"rel",     u"note",     u"role",     u"align",   u"value",   u"charset",
    u"content", u"numfiles", u"filepos",  u"recindex", u"file-as",
};
constexpr auto kAttributesHashes = hashTagNames(kAttributes);

constexpr int32_t kStyleSheetType = 3;
constexpr int32_t kCodePageSheets = 1200;

constexpr std::u16string_view kFlowPrefix = u"kindle:flow:";
constexpr std::u16string_view kEmbedPrefix = u"kindle:embed:";
constexpr std::u16string_view kPositionPrefix = u"kindle:pos:fid:";

constexpr uint32_t kNameAttr = h(u"name");
constexpr uint32_t kHrefAttr = h(u"href");
constexpr uint32_t kSrcAttr = h(u"src");
constexpr uint32_t kTypeAttr = h(u"type");
constexpr uint32_t kRelAttr = h(u"rel");
constexpr uint32_t kFileposAttr = h(u"filepos");
constexpr uint32_t kRecindexAttr = h(u"recindex");

bool startsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The base-32 number after a prefix, cut before a '?' at index 2 or later.
int64_t numberAfter(std::u16string_view text, size_t prefixLength) {
  // The text must start with the prefix, which the callers test first. For
  // "kindle:embed:0010?mime=image/jpeg" the rest is cut to "0010", which is 32 in base 32. The
  // limit is applied while the number is unsigned, so a huge one becomes INT32_MAX and cannot turn
  // negative in the casts that follow.
  std::u16string_view rest = text.substr(prefixLength);
  const size_t question = rest.find(u'?');
  if (question != std::u16string_view::npos && question >= 2) rest = rest.substr(0, question);
  return int64_t(std::min<uint64_t>(parseBase32(rest), uint64_t(INT32_MAX)));
}

}  // namespace

// Goes by the type the container layer reports and reads no markup; a null layer is simply no
// match.
bool detectMOBI(LmFiles* layer) { return layer && startsWith(layer->typeName(), u"mobi"); }

LmFormatMOBI::LmFormatMOBI() {
  documentKey = u"\\_";
  cssSet = std::make_unique<LmCSSHtml>();
}

LmFormatMOBI::~LmFormatMOBI() = default;

std::vector<std::u16string_view> LmFormatMOBI::comparedNames() {
  return comparedNamesWith(kElements, kAttributes);
}

bool LmFormatMOBI::isKeptAttribute(uint32_t nameHash) {
  return containsHash(kAttributesHashes, nameHash) || LmAXML::isKeptAttribute(nameHash);
}

// An index of -1 means the book names no cover, and coverName is then left as it was. Index 0 is a
// real cover and becomes "0". Later steps take an empty coverName to mean that there is no cover.
void takeMobiMetadata(const LmFilesMOBI& layer, LmFormat& model) {
  if (layer.coverIndex() != -1) model.coverName = int64ToWide(layer.coverIndex());
  model.title = layer.fullName();
  model.genres = layer.subjects();
  model.authors = layer.authors();
}

// Null when the stream does not come from a MOBI container. The markup is still parsed then, but
// there is no metadata or contents table, and flow pictures and fragment links cannot be resolved.
LmFilesMOBI* LmFormatMOBI::mobi() const { return dynamic_cast<LmFilesMOBI*>(files_); }

int32_t LmFormatMOBI::openFormat(LmOpenParams* params, LmFiles* files,
                                 const LmStyleSettings* settings) {
  beginOpen(params, files, settings, true, u"MOBI");
  formatFlags = static_cast<int32_t>((params ? params->flags : 0) & 0xFFFFFF);
  hideCover = params ? params->hideCover : 0;
  // The book's header names its encoding; the markup does not override it.
  codePageUnknown = 0;
  if (files && files->codePage() > 0) setCodePageNoTable(files->codePage());
  // Must come before parsing: the first html tag looks at coverName, and body and heading tags
  // look at ncxContents_.
  if (LmFilesMOBI* layer = mobi()) {
    takeMobiMetadata(*layer, *this);
    ncxContents_ = layer->tableOfContents();
  }
  noteStart_ = -1;
  flowEmbeds_.clear();
  saveSkipDepth();
  coverTagOffset_ = -1;
  tokenizerState = kStateText;
  initStyleSheets(params, settings, kStyleSheetType);
  if (files) parseRange(0, files->getSize());
  return 0;
}

void LmFormatMOBI::insertMark(char16_t open, std::u16string_view name, char16_t close) {
  insertSymbol(open, false);
  insertString(name, false);
  insertSymbol(close, false);
}

bool LmFormatMOBI::handleTag(LmXMLTag& t) {
  const bool open = !t.closing && !t.selfClosing, close = t.closing != 0;
  const bool notesHidden = settings_ && settings_->notesOff;

  switch (t.nameHash) {
    case h(u"html"):
      // One stream can hold several html documents. Each gets its own key from its tag's offset,
      // drops the sheets of the one before and accepts sheets again, which the last body tag had
      // turned off. The cover mark is written only once, at the first html tag, and
      // coverTagOffset_ remembers that.
      if (!open) return true;
      cssSet->clearSheetsInUse();
      cssSet->enabled = 1;
      documentKey = u"\\" + std::u16string(1, char16_t(2)) + int64ToWide(tagOffset);
      if (!coverName.empty() && coverTagOffset_ == -1) {
        coverTagOffset_ = tagOffset;
        saveSkipDepth();
        newParagraph();
        setCharBits(kCharCover);
        insertMark(kMarkImageOpen, u"*", kMarkImageClose);
        newParagraph();
        restoreSkipDepth();
        clearCharBits(kCharCover);
      }
      return true;

    case h(u"head"):
      if (open) {
        newParagraph();
        enterSkip();
      } else if (close) {
        leaveSkip();
        newParagraph();
      }
      return true;

    case h(u"title"):
      // The title was taken from the container before parsing, so the element is consumed here and
      // does not reach the base class.
      return true;

    case h(u"style"):
      if (open) {
        styleCapture = 1;
        captureText(true);
      } else if (close) {
        captureText(false);
      }
      return true;

    case h(u"link"):
      // Only the empty-element form links a sheet.
      if (t.selfClosing) {
        const std::u16string* type = t.findAttribute(kTypeAttr);
        const std::u16string* rel = t.findAttribute(kRelAttr);
        const std::u16string* href = t.findAttribute(kHrefAttr);
        if (href && ((type && *type == u"text/css") || (rel && *rel == u"stylesheet")))
          cssSet->addCSSFile(*href, documentKey, kCodePageSheets, 0);
      }
      return true;

    case h(u"script"):
      if (open) {
        enterSkip();
        tokenizerState = kStateRawSkip;
      } else if (close) {
        leaveSkip();
        // A script can end while an outer skip, such as the head's, is still in force; the
        // tokenizer then has to go on skipping.
        if (skipDepth > 0) tokenizerState = kStateRawSkip;
      }
      return true;

    case h(u"body"):
      if (open) {
        saveSkipDepth();
        newParagraph();
        setParaBits(kParaSectionStart);
        applyMinMargins();
        resetMinMargins();
        // Sheets named inside the body are refused.
        cssSet->enabled = 0;
        cssSet->storeWorkSet();
      } else if (close) {
        newParagraph();
        // With a contents table the page breaks come from addNcxContents, which puts one at every
        // target it can place.
        if (!ncxContents_) setParaBits(kParaPageBreakBefore);
      }
      return true;

    case h(u"h1"):
      if (open) openHeading(true);
      if (close) closeHeading(true);
      return true;

    case h(u"h2"):
    case h(u"h3"):
    case h(u"h4"):
    case h(u"h5"):
    case h(u"h6"):
    case h(u"h7"):
    case h(u"h8"):
    case h(u"h9"):
      if (open) {
        openHeading(false);
      } else if (close) {
        closeHeading(false);
      } else {
        newParagraph();
        addLineBreak();
      }
      return true;

    case h(u"aside"):
      if (open) {
        const std::u16string* type = t.findAttribute(kTypeAttr);
        if (type && type->find(u"footnote") != std::u16string::npos) {
          // Marks the start of a note as a symbol position; the end tag closes the range. An aside
          // of another type leaves noteStart_ at -1, so its end tag records nothing. The range is
          // kept even when notes are hidden, because links into it still have to be resolved.
          noteStart_ = store.runningPosition;
          if (notesHidden) setCharStyle(static_cast<int32_t>(kCharHidden));
        }
      } else if (close) {
        if (noteStart_ != -1) footnoteRanges_.push_back({noteStart_, store.runningPosition});
        noteStart_ = -1;
        if (notesHidden && (styleStack.charStyle() & kCharHidden))
          clearCharStyle(static_cast<int32_t>(kCharHidden));
      }
      return true;

    case h(u"a"):
      if (open) {
        if (const std::u16string* name = t.findAttribute(kNameAttr)) {
          addLink(*name);
          // anchorLinks_ runs parallel to links. The resize fills in false for links added since
          // the last anchor, and the last entry is then the one just added. This must happen
          // before startMobiLink, which may append a link of its own whose start is a source
          // offset.
          anchorLinks_.resize(links.size(), false);
          anchorLinks_.back() = true;
        }
        if (startMobiLink(t)) setCharStyle(static_cast<int32_t>(kCharLink));
      } else if (close && (styleStack.charStyle() & kCharLink)) {
        clearCharStyle(static_cast<int32_t>(kCharLink));
      }
      return true;

    case h(u"img"):
      if (!close) addMobiImage(t);
      return true;

    case h(u"pagebreak"):
      if (!close) {
        newParagraph();
        setParaBits(kParaPageBreakBefore);
      }
      return true;

    default:
      return LmFormatBaseHTML::handleTag(t);
  }
}

// Takes titleStart after the breaks, so that it is the position of the heading's first character.
// h1 gets level 0 and the others level 1.
void LmFormatMOBI::openHeading(bool firstLevel) {
  newParagraph();
  addLineBreak();
  if (firstLevel && !ncxContents_) setParaBits(kParaPageBreakBefore);
  setCharBits(kCharSetApart);
  headingLevel = firstLevel ? 0 : 1;
  headingCapture = 1;
  titleStart = store.runningPosition;
  captureText(true);
}

void LmFormatMOBI::closeHeading(bool firstLevel) {
  if (firstLevel) clearCharBits(kCharSetApart);
  newParagraph();
  addLineBreak();
  if (!firstLevel) clearCharBits(kCharSetApart);
  captureText(false);
}

// Starting drops whatever was collected before. Ending hands the text to the contents or to the
// style set, depending on which flag the opening tag raised, and lowers that flag. With neither
// flag up, as at a stray end tag, the text is not used.
void LmFormatMOBI::captureText(bool start) {
  if (start) {
    collectedText.clear();
    collectText = 1;
    return;
  }
  if (headingCapture) {
    addMobiTitleContent(collectedText, headingLevel);
    headingCapture = 0;
  } else if (styleCapture) {
    // The sheet is passed as raw bytes of UTF-16 text, so the length is twice the number of units:
    // 30 units make 60 bytes.
    cssSet->addInlineCSS(reinterpret_cast<const uint8_t*>(collectedText.data()),
                         static_cast<int32_t>(collectedText.size() * 2), kCodePageSheets,
                         documentKey);
    styleCapture = 0;
  }
  collectText = 0;
}

// A table that is present but empty counts as none here, so the headings still make up the
// contents.
void LmFormatMOBI::addMobiTitleContent(const std::u16string& text, int32_t level) {
  // A book with its own contents takes them from there alone.
  if (ncxContents_ && !ncxContents_->empty()) return;
  addTitleContent(text, level);
}

// Returns the embed number as written, counted from 1, or -1 when the flow leads to no picture.
// The -1 stored first is also the remembered answer for a flow without one, so a failed search is
// not repeated either.
int64_t LmFormatMOBI::flowEmbedNumber(std::u16string_view reference) {
  const int64_t n = numberAfter(reference, kFlowPrefix.size());
  LmFilesMOBI* layer = mobi();
  if (n < 1 || !layer) return -1;
  // Many images may name one long flow: each flow is searched once.
  const auto [known, added] = flowEmbeds_.try_emplace(int32_t(n), -1);
  if (!added) return known->second;
  // The first embed the flow names, else the flow itself.
  std::u16string_view embed = layer->flowText(int32_t(n));
  const size_t found = embed.find(u"=\"kindle:embed:");
  if (found != std::u16string_view::npos) {
    // Skips the equals sign and the opening quote, then cuts at the closing quote, which leaves
    // just the "kindle:embed:" reference.
    embed = embed.substr(found + 2);
    embed = embed.substr(0, embed.find(u'"'));
  }
  if (startsWith(embed, kEmbedPrefix)) known->second = numberAfter(embed, kEmbedPrefix.size());
  return known->second;
}

void LmFormatMOBI::addMobiImage(LmXMLTag& t) {
  std::u16string reference;
  // Picture references count from 0, while embed and recindex numbers count from 1, so
  // "kindle:embed:0001" and a recindex of "00001" both give "0". An ordinary src is used as
  // written and recindex is then ignored. A flow without a picture drops the image at once, while
  // an embed number of 0 gives -1 and lets recindex decide.
  int64_t number = -1;
  bool readRecindex = true;
  if (const std::u16string* src = t.findAttribute(kSrcAttr)) {
    const std::u16string& source = *src;
    if (startsWith(source, kFlowPrefix)) {
      const int64_t embed = flowEmbedNumber(source);
      if (embed < 0) return;
      number = embed - 1;
    } else if (startsWith(source, kEmbedPrefix)) {
      number = numberAfter(source, kEmbedPrefix.size()) - 1;
    } else {
      reference = source;
      readRecindex = false;
    }
  }
  if (readRecindex && number < 0) {
    if (const std::u16string* recindex = t.findAttribute(kRecindexAttr))
      number = wstringToInt(*recindex, 10) - 1;
  }
  if (reference.empty()) {
    if (number < 0) return;
    reference = int64ToWide(number);
  }
  // The book's first picture, before any text, stands for a missing cover.
  const bool asCover = store.runningPosition == 0 && coverName.empty();
  if (asCover) setCharBits(kCharCover);
  insertMark(kMarkImageOpen, reference, kMarkImageClose);
  if (asCover) clearCharBits(kCharCover);
}

// True tells handleTag to style the words as a link. That also holds for a position that is cut
// short or cannot be resolved, although no mark is written then.
bool LmFormatMOBI::startMobiLink(LmXMLTag& t) {
  if (const std::u16string* href = t.findAttribute(kHrefAttr)) {
    const size_t at = href->find(kPositionPrefix);
    if (at == std::u16string::npos) {
      insertMark(kMarkLinkOpen, *href, kMarkLinkClose);
      return true;
    }
    // Fragment (4 digits) ":off:" offset (10 digits), base 32.
    if (href->size() < at + 34) {
      logText(u"mobi link to a fragment cut short", kLogError);
      return true;
    }
    // The prefix has 15 characters, the fragment 4 and ":off:" 5, so the offset starts at 24 and
    // ends at 34. "kindle:pos:fid:0001:off:0000000010" gives fragment 1 and offset 32, and the
    // link is named "0001:0000000010".
    const std::u16string fragment = href->substr(at + 15, 4);
    const std::u16string offset = href->substr(at + 24, 10);
    LmFilesMOBI* layer = mobi();
    const uint64_t f = parseBase32(fragment), o = parseBase32(offset);
    const int32_t target = layer && f <= uint64_t(INT32_MAX) && o <= uint64_t(INT32_MAX)
                               ? layer->fragmentPosition(int32_t(f), int32_t(o))
                               : -1;
    if (target >= 0) {
      const std::u16string name = fragment + u":" + offset;
      insertMark(kMarkLinkOpen, name, kMarkLinkClose);
      // The mark and the target carry the same name, which ties them together. The target is still
      // a source offset here; resolveLinkTargets converts it.
      addLinkAt(name, target, 0);
    }
    return true;
  }
  if (const std::u16string* filepos = t.findAttribute(kFileposAttr)) {
    // filepos is a decimal source offset, unlike the base-32 numbers above. The attribute's text,
    // leading zeros included, serves as the name in both the mark and the target.
    const int64_t target = wstringToInt(*filepos, 10);
    if (target < 0) return false;
    insertMark(kMarkLinkOpen, *filepos, kMarkLinkClose);
    addLinkAt(*filepos, int32_t(target), 0);
    return true;
  }
  return false;
}

// For each position, gives the index of the first note in `notes` that holds it, or -1. A note
// covers its start but not its end. With notes 10 to 20 and 30 to 40, the positions 35, 5 and 20
// give 1, -1 and -1. The answers keep the order of `positions`, although the work is done in
// sorted order.
std::vector<int32_t> firstNotesHolding(const std::vector<MOBIFootnote>& notes,
                                       const std::vector<int32_t>& positions) {
  std::vector<int32_t> holders(positions.size(), -1);
  if (notes.empty()) return holders;
  // The positions in ascending order; the asides begun by each, in a heap
  // by their place in `notes`, leave it once they end before a position.
  std::vector<size_t> byStart(notes.size());
  std::iota(byStart.begin(), byStart.end(), size_t{0});
  std::stable_sort(byStart.begin(), byStart.end(),
                   [&](size_t a, size_t b) { return notes[a].start < notes[b].start; });
  std::vector<size_t> byPosition(positions.size());
  std::iota(byPosition.begin(), byPosition.end(), size_t{0});
  std::stable_sort(byPosition.begin(), byPosition.end(),
                   [&](size_t a, size_t b) { return positions[a] < positions[b]; });
  // The smallest index is on top, so where notes overlap the earliest in the list wins. Only the
  // top is checked for having ended; an ended note further down does no harm until it surfaces.
  // Popping is final, which is right only because the positions ascend.
  std::priority_queue<size_t, std::vector<size_t>, std::greater<size_t>> begun;
  size_t next = 0;
  for (size_t query : byPosition) {
    const int32_t at = positions[query];
    while (next < byStart.size() && notes[byStart[next]].start <= at) begun.push(byStart[next++]);
    while (!begun.empty() && notes[begun.top()].end <= at) begun.pop();
    if (!begun.empty()) holders[query] = static_cast<int32_t>(begun.top());
  }
  return holders;
}

// Notes and targets can be compared only as symbol positions, so each link is converted before the
// search. `targets` and `positions` grow together, which lets the k-th answer be put back on the
// right link.
void LmFormatMOBI::resolveLinkTargets() {
  anchorLinks_.resize(links.size(), false);
  std::vector<size_t> targets;  // the links that are not notes yet
  std::vector<int32_t> positions;
  for (size_t i = 0; i < links.size(); ++i) {
    LmOneLink& link = *links[i];
    if (link.kind == 1) continue;
    // Keeps the source offset in `end` while `start` becomes the symbol position. For an anchor
    // both stay the same symbol position.
    link.end = link.start;
    // Anchors already hold the symbol position where they stand.
    if (!anchorLinks_[i]) link.start = store.findPositionForSource(link.end);
    targets.push_back(i);
    positions.push_back(link.start);
  }
  // A target inside a footnote aside is that note.
  const std::vector<int32_t> holders = firstNotesHolding(footnoteRanges_, positions);
  for (size_t k = 0; k < targets.size(); ++k) {
    if (holders[k] < 0) continue;
    LmOneLink& link = *links[targets[k]];
    const MOBIFootnote& note = footnoteRanges_[static_cast<size_t>(holders[k])];
    // The link now spans the whole note, wherever inside it the target was. Kind 1 marks it as
    // done, and a later pass would skip it.
    link.start = note.start;
    link.end = note.end;
    link.kind = 1;
  }
}

void LmFormatMOBI::addNcxContents() {
  LmFilesMOBI* layer = mobi();
  for (MOBITOC& entry : *ncxContents_) {
    // An entry may give a fragment and offset in place of a position; the result is stored back in
    // the table. Entries that still have no position, or whose position matches no symbol, are
    // left out of the contents.
    if (entry.position < 0 && entry.fragmentNumber >= 0 && layer)
      entry.position = layer->fragmentPosition(entry.fragmentNumber, entry.fragmentOffset);
    if (entry.position < 0) continue;
    const int32_t symbol = store.findPositionForSource(entry.position);
    if (symbol < 0) continue;
    // In spite of the field's name, this is a symbol position, the same one the contents entry
    // gets.
    entry.paragraphNumber = symbol;
    addContent(makeContentEntry(entry.label, symbol, entry.level));
    // Every contents target starts a page.
    if (LmOneParagraph* paragraph = store.getParagraph(store.findParagraphNum(symbol)))
      paragraph->style.paraStyle |= kParaPageBreakBefore;
  }
}

// Runs on the filled store, since source offsets can be matched to symbols only once the text is
// in it. The work of the base class comes last, after links and contents are in place.
void LmFormatMOBI::afterParse() {
  resolveLinkTargets();
  if (ncxContents_) addNcxContents();
  if (hideCover || coverName.empty()) store.removeCoverParagraph();
  LmFormatBaseHTML::afterParse();
}

}  // namespace lm
