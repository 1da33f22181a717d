/*
 * Turns a FictionBook document into the engine's paragraphs, contents entries, metadata and image
 * records in one pass over the source. openFormat sets up the state and starts the parse,
 * handleTag receives the tags, and elements it has no case for go to the HTML base class. Text
 * that must be kept as data is gathered between startCapture and storeCapture, which files it by
 * the current Capture value. Flags in parserFlags tell whether a tag lies in the description or
 * its title-info, and the skip depth decides whether text shows. Pictures are stored only as
 * source ranges, and afterParse settles whether the cover paragraph stays.
 */
#include "formats/LmFormatFB2.h"

#include "containers/LmFiles.h"
#include "core/base/LmStrings.h"
#include "model/LmCSSHtml.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

// Being constexpr, these hashes can serve as case labels; two names with equal hashes in one
// switch would then fail to compile instead of shadowing each other.
constexpr uint32_t h(std::u16string_view name) { return hashTagName(name); }

constexpr std::u16string_view kElements[] = {
    u"description", u"title-info",  u"author",     u"first-name", u"middle-name", u"last-name",
    u"nickname",    u"genre",       u"lang",       u"book-title", u"annotation",  u"coverpage",
    u"sequence",    u"body",        u"section",    u"title",      u"subtitle",    u"epigraph",
    u"poem",        u"stanza",      u"v",          u"text-author", u"date",       u"image",
    u"a",           u"binary",      u"style",
};
// Kept besides the attributes every markup parser keeps.
constexpr std::u16string_view kOwnAttributes[] = {u"title", u"content-type", u"number"};
constexpr auto kOwnAttributesHashes = hashTagNames(kOwnAttributes);

constexpr uint32_t kIdAttr = h(u"id");
constexpr uint32_t kHrefAttr = h(u"href");
constexpr uint32_t kNameAttr = h(u"name");
constexpr uint32_t kNumberAttr = h(u"number");
constexpr uint32_t kTitleAttr = h(u"title");

// These bits live in the parserFlags word that the base class also holds, so a new flag must not
// reuse a bit taken there.
constexpr uint64_t kInDescription = bit(52);
constexpr uint64_t kInTitleInfo = bit(53);
constexpr int32_t kStyleSheetType = 1;

// Turns "#pic1" into "pic1", the form in which startBinary keeps a binary's id; a reference
// without the sign passes unchanged, and an empty one stays empty.
std::u16string withoutHash(const std::u16string& href) {
  return !href.empty() && href[0] == u'#' ? href.substr(1) : href;
}

}  // namespace

// Code page 1251 reads one byte as one character and agrees with ASCII, so that pass also finds
// the two markers in UTF-8 and other ASCII-based files. UTF-16 puts a zero byte beside each ASCII
// letter and needs its own passes, one for each byte order.
bool detectFB2(LmFiles* layer) {
  for (int32_t page : {kCodePage1251, kCodePageUtf16Le, kCodePageUtf16Be}) {
    const std::u16string head = readLowerHead(layer, page, 1024);
    if (head.find(u"<fictionbook") != std::u16string::npos &&
        head.find(u"<?xml") != std::u16string::npos)
      return true;
  }
  return false;
}

LmFormatFB2::LmFormatFB2() { cssSet = std::make_unique<LmCSSHtml>(); }

LmFormatFB2::~LmFormatFB2() = default;

std::vector<std::u16string_view> LmFormatFB2::comparedNames() {
  return comparedNamesWith(kElements, kOwnAttributes);
}

// The title and number attributes that handleImage and addSequence look up are kept through the
// own list; the remaining names are left to the base parser's answer.
bool LmFormatFB2::isKeptAttribute(uint32_t nameHash) {
  return containsHash(kOwnAttributesHashes, nameHash) || LmAXML::isKeptAttribute(nameHash);
}

int32_t LmFormatFB2::openFormat(LmOpenParams* params, LmFiles* files,
                                const LmStyleSettings* settings) {
  beginOpen(params, files, settings, true, u"FB2");
  // Only the low 24 bits of the caller's flags are kept. Bit 0 makes subtitles enter the contents;
  // null params give 0, so subtitles are then left out.
  formatFlags = static_cast<int32_t>((params ? params->flags : 0) & 0xFFFFFF);
  hideCover = params ? params->hideCover : 0;
  // Nothing before the first body shows, except what the description
  // handling lets through.
  skipDepth = 1;
  sectionDepth = 0;
  titleStart = 0;
  initStyleSheets(params, settings, kStyleSheetType);
  tokenizerState = kStateRawSkip;
  if (files) parseRange(0, files->getSize());
  return 0;
}

// The description always inserts a cover paragraph, because the cover's name is not yet known at
// that point. Only now is it certain whether coverpage named a picture.
void LmFormatFB2::afterParse() {
  if (hideCover || coverName.empty()) store.removeCoverParagraph();
  LmFormatBaseHTML::afterParse();
}

void LmFormatFB2::blockStart() {
  newParagraph();
  setCharBits(kCharSetApart);
}

bool LmFormatFB2::handleTag(LmXMLTag& t) {
  // Done before the switch, so that an id on any element, including those passed to the base
  // class, becomes a link target at the current position.
  if (const std::u16string* id = t.findAttribute(kIdAttr)) addLink(*id);
  // A self-closing tag is neither open nor close. An empty section or title therefore changes no
  // depth and starts no capture that nothing would end.
  const bool open = !t.closing && !t.selfClosing, close = t.closing != 0;
  const bool inDescription = (parserFlags & kInDescription) != 0;
  // Both flags are read before the switch, so the closing tag of title-info or description still
  // sees the state its element ran in.
  const bool inTitleInfo = (parserFlags & kInTitleInfo) != 0;

  switch (t.nameHash) {
    case h(u"description"):
      if (open) {
        newParagraph();
        // The cover paragraph: shown although the description is skipped,
        // removed after the parse when the book has no cover.
        saveSkipDepth();
        // The asterisk between the image marks stands in for a picture name, since coverpage comes
        // later in the description.
        setCharBits(kCharCover);
        insertSymbol(kMarkImageOpen, false);
        insertSymbol(u'*', false);
        insertSymbol(kMarkImageClose, false);
        newParagraph();
        restoreSkipDepth();
        setParserFlags(kInDescription);
        clearCharBits(kCharCover);
      } else if (close) {
        clearParserFlags(kInDescription);
        newParagraph();
        setParaBits(kParaPageBreakBefore);
      }
      return true;

    case h(u"title-info"):
      if (inDescription && open) setParserFlags(kInTitleInfo);
      if (inDescription && close) clearParserFlags(kInTitleInfo);
      return true;

    // Only authors in title-info count; the one in document-info, who made the file and not the
    // book, is passed over because inTitleInfo is false there.
    case h(u"author"):
      if (inTitleInfo && open) inAuthor = 1;
      if (inTitleInfo && close) {
        inAuthor = 0;
        storeAuthor();
      }
      return true;

    case h(u"first-name"):
    case h(u"middle-name"):
    case h(u"last-name"):
    case h(u"nickname"):
      if (inAuthor && open) {
        const uint32_t n = t.nameHash;
        startCapture(n == h(u"first-name")    ? Capture::kFirstName
                     : n == h(u"middle-name") ? Capture::kMiddleName
                     : n == h(u"last-name")   ? Capture::kLastName
                                              : Capture::kNickname);
      }
      if (inAuthor && close) storeCapture();
      return true;

    case h(u"genre"):
    case h(u"lang"):
      if (inTitleInfo && open)
        startCapture(t.nameHash == h(u"genre") ? Capture::kGenre : Capture::kLanguage);
      if (inTitleInfo && close) storeCapture();
      return true;

    case h(u"book-title"):
      if (inTitleInfo && open) {
        startCapture(Capture::kBookTitle);
        // The book title is both captured as metadata and shown at the head of the book, so the
        // skip is lifted for just this element and put back at its end.
        leaveSkip();
        blockStart();
      } else if (inTitleInfo && close) {
        storeCapture();
        enterSkip();
        newParagraph();
      }
      return true;

    case h(u"annotation"):
      if (open) {
        // An annotation may also stand in a section, where text already shows. Only the one in
        // title-info lifts the skip, and the closing tag restores it under the same test, which
        // keeps the two balanced.
        if (inTitleInfo) leaveSkip();
        blockStart();
      } else if (close) {
        newParagraph();
        if (inTitleInfo) enterSkip();
      }
      return true;

    case h(u"coverpage"):
      // Only inside the description does the cover page lower the skip
      // depth; a stray one in a body must not hide the rest of the book.
      if (open) {
        if (inDescription) leaveSkip();
        newParagraph();
        setCharBits(kCharCover);
      } else if (close) {
        if (inDescription) enterSkip();
        clearCharBits(kCharCover);
        newParagraph();
      }
      return true;

    case h(u"sequence"):
      // Written empty or as an opening and closing pair, it is one series.
      if (inTitleInfo && !close) {
        setCharBits(kCharSetApart);
        newParagraph();
        addSequence(t);
        newParagraph();
        clearCharBits(kCharSetApart);
      }
      return true;

    case h(u"body"):
      if (open) {
        noteFlag = 0;
        // A notes body gets a contents entry of its own, with titleStart set first so that it
        // marks the start of the body. An ordinary body relies on its own titles.
        const int32_t kind = notesBodyKind(t);
        if (kind == 1 || kind == 2) {
          titleStart = store.runningPosition;
          addTitleContent(kind == 1 ? u"Notes" : u"Comments", sectionDepth);
          noteFlag = 1;
        }
        sectionDepth = 0;
        // No restoreSkipDepth follows at the closing tag: from the first body on, the skip set in
        // openFormat is over.
        saveSkipDepth();
        newParagraph();
      } else if (close) {
        closeNoteLink();
        sectionDepth = 0;
        noteFlag = 0;
        newParagraph();
        setParaBits(kParaPageBreakBefore);
      }
      return true;

    case h(u"section"):
      if (open) {
        ++sectionDepth;
        newParagraph();
        setParaBits(kParaSectionStart);
        // Notes run on without page breaks, at their start as at their end.
        if (sectionDepth == 1 && !noteFlag) setParaBits(kParaPageBreakBefore);
      } else if (close) {
        clearNestLevel();
        // The guard keeps a surplus closing tag from driving the depth below zero, which would
        // give later titles a negative contents level.
        if (sectionDepth > 0) --sectionDepth;
        newParagraph();
        if (!noteFlag) setParaBits(kParaPageBreakBefore);
        closeNoteLink();
      }
      return true;

    case h(u"title"):
      if (open) {
        newParagraph();
        setCharBits(kCharSetApart);
        // Taken after newParagraph, so the contents entry points at the title's own paragraph and
        // not at the end of the one before it.
        titleStart = store.runningPosition;
        startCapture(Capture::kTitle);
      } else if (close) {
        newParagraph();
        storeCapture();
      }
      return true;

    case h(u"subtitle"): {
      // The flag does not change during the parse, so a capture begun at the opening tag is also
      // stored at the closing one.
      const bool listed = (formatFlags & 1) != 0;
      if (open) {
        newParagraph();
        setCharBits(kCharSetApart);
        if (listed) {
          titleStart = store.runningPosition;
          startCapture(Capture::kSubtitle);
        }
      } else if (close) {
        newParagraph();
        if (listed) storeCapture();
      }
      return true;
    }

    case h(u"epigraph"):
    case h(u"poem"):
    case h(u"stanza"):
    case h(u"v"):
    case h(u"text-author"):
    case h(u"date"):
      if (open) blockStart();
      if (close) newParagraph();
      return true;

    case h(u"image"):
      // Accepts the usual self-closing form as well as an opening tag, and ignores the closing tag
      // so that a picture is not inserted twice.
      if (!close) handleImage(t);
      return true;

    case h(u"a"):
      if (open && startLink(t)) setCharStyle(static_cast<int32_t>(kCharLink));
      if (close) clearCharStyle(static_cast<int32_t>(kCharLink));
      return true;

    case h(u"binary"):
      if (open) {
        newParagraph();
        // The base64 text is passed over without being decoded.
        tokenizerState = kStateRawSkip;
        startBinary(t);
      } else if (close) {
        endBinary(t);
      }
      return true;

    // In FictionBook this marks a run of text, not a style sheet, so it must not reach the HTML
    // base class.
    case h(u"style"):
      return true;

    default:
      return LmFormatBaseHTML::handleTag(t);
  }
}

// ---- capture ---------------------------------------------------------------------------

void LmFormatFB2::startCapture(Capture target) {
  capture = target;
  captureText(true);
}

// Files the collected text under the running target and ends the capture. Only one capture runs at
// a time: if another starts inside it, storing the inner one leaves kNone, and the outer closing
// tag then stores nothing.
void LmFormatFB2::storeCapture() {
  collectText = 0;
  std::u16string text = std::move(collectedText);
  // A moved-from string has an unspecified value, so it is emptied explicitly before the next
  // capture.
  collectedText.clear();
  switch (capture) {
    case Capture::kFirstName: firstName = text; break;
    case Capture::kMiddleName: middleName = text; break;
    case Capture::kLastName: lastName = text; break;
    case Capture::kNickname:
      if (!text.empty()) nickname = u"\"" + text + u"\"";
      break;
    case Capture::kLanguage:
      language = text;
      toLowerInPlace(language);
      break;
    case Capture::kGenre: genres.push_back(text); break;
    case Capture::kBookTitle:
      trimWhitespace(text);
      title = text;
      addTitleContent(text, sectionDepth);
      break;
    case Capture::kTitle: addTitleContent(text, sectionDepth); break;
    // A subtitle ranks one level below the title of its section: in a section at depth 2 the title
    // is entered at level 2 and the subtitle at 3.
    case Capture::kSubtitle: addTitleContent(text, sectionDepth + 1); break;
    case Capture::kNone: break;
  }
  capture = Capture::kNone;
}

void LmFormatFB2::storeAuthor() {
  std::u16string name = joinNameParts({&lastName, &firstName, &middleName, &nickname});
  if (!name.empty()) authors.push_back(std::move(name));
}

void LmFormatFB2::addSequence(LmXMLTag& t) {
  std::u16string text;
  if (const std::u16string* name = t.findAttribute(kNameAttr)) text = *name;
  if (const std::u16string* number = t.findAttribute(kNumberAttr))
    text += u" \u2022 " + *number;
  if (text.empty()) return;
  series.push_back(text);
  saveSkipDepth();
  insertString(text, false);
  restoreSkipDepth();
}

// ---- images, links, notes and binaries ---------------------------------------------------

void LmFormatFB2::handleImage(LmXMLTag& t) {
  const std::u16string* href = t.findAttribute(kHrefAttr);
  if (!href) return;
  // Inside coverpage the picture is only named, not inserted, because the cover paragraph already
  // stands in the description. A reference without "#" leaves coverName empty, and afterParse then
  // removes that paragraph.
  if (styleStack.charStyle() & kCharCover) {
    coverName = (*href)[0] == u'#' ? href->substr(1) : std::u16string();
    return;
  }
  insertSymbol(kMarkImageOpen, false);
  insertString(withoutHash(*href), false);
  insertSymbol(kMarkImageClose, false);
  if (const std::u16string* caption = t.findAttribute(kTitleAttr)) {
    insertSymbol(kMarkCaptionOpen, false);
    insertString(*caption, false);
    insertSymbol(kMarkCaptionClose, false);
    newParagraph();
  }
}

// The answer tells handleTag whether to set the link style, so an anchor without href stays plain
// text.
bool LmFormatFB2::startLink(LmXMLTag& t) {
  const std::u16string* href = t.findAttribute(kHrefAttr);
  if (!href) return false;
  insertSymbol(kMarkLinkOpen, false);
  insertString(*href, false);
  insertSymbol(kMarkLinkClose, false);
  return true;
}

int32_t LmFormatFB2::notesBodyKind(LmXMLTag& t) {
  const std::u16string* name = t.findAttribute(kNameAttr);
  if (!name) return 0;
  if (*name == u"notes" || *name == u"footnotes") return 1;
  if (*name == u"comments") return 2;
  return 0;
}

// Without an id nothing could refer to the picture, so binaryStart stays at -1 and endBinary
// records nothing.
void LmFormatFB2::startBinary(LmXMLTag& t) {
  binaryStart = -1;
  binaryId.clear();
  if (const std::u16string* id = t.findAttribute(kIdAttr)) {
    binaryId = *id;
    // The text starts just after the start tag's '>'.
    binaryStart = sourceOffset + (codePage == kCodePageUtf16Le || codePage == kCodePageUtf16Be ? 2 : 1);
  }
}

// The record holds the range from binaryStart up to the start of the closing tag, not the data.
// Resetting binaryStart afterwards keeps a second closing tag from recording the same range again.
void LmFormatFB2::endBinary(LmXMLTag& t) {
  if (binaryStart > 0) {
    binaryEnd = t.tagStart;
    if (binaryEnd >= binaryStart) appendImageRecord(binaryId, binaryStart, binaryEnd, kImageBase64);
  }
  binaryStart = -1;
}

}  // namespace lm
