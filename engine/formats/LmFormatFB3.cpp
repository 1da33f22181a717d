/*
 * Reads an FB3 package as a single stream of parts, each wrapped in an extfile element whose idref
 * gives its role. Hidden parts yield metadata, the cover's name and the core properties member,
 * which is appended to the stream while it is being parsed. The body's relations part then fills
 * the map from ids to picture paths, and body parts give the visible text. handleTag picks the
 * handling by partRole, so openPart and closePart must bracket the other tags. The order of parts
 * matters: the cover must be named before the relations part opens, and the relationships known
 * before a picture refers to them.
 */
#include "formats/LmFormatFB3.h"

#include <initializer_list>
#include <utility>

#include "containers/LmFiles.h"
#include "containers/LmFilesZIPRecord.h"
#include "containers/LmMemberPath.h"
#include "core/base/LmStrings.h"
#include "model/LmCSSHtml.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

constexpr uint32_t h(std::u16string_view name) { return hashTagName(name); }

// The element names that the tag handlers here compare by hash; comparedNames returns them
// together with the attribute names below.
constexpr std::u16string_view kElements[] = {
    u"extfile",  u"fb3-description", u"title",      u"main",       u"fb3-relations",
    u"relations", u"subject",        u"first-name", u"middle-name", u"last-name",
    u"lang",     u"sequence",        u"fb3-classification", u"classification",
    u"custom-info", u"written",      u"periodical", u"category",   u"annotation",
    u"preamble", u"fb3-body",        u"body",       u"notes",      u"section",
    u"epigraph", u"poem",            u"stanza",     u"blockquote", u"subscription",
    u"v",        u"ol",              u"ul",         u"a",          u"note",
    u"code",     u"spacing",         u"img",        u"relationship", u"override",
    u"binary",
};
// Kept besides the attributes every markup parser keeps.
constexpr std::u16string_view kOwnAttributes[] = {
    u"link", u"title", u"content-type", u"partname", u"numfiles", u"number", u"target",
    u"contenttype",
};
constexpr auto kOwnAttributesHashes = hashTagNames(kOwnAttributes);

constexpr uint32_t kIdAttr = h(u"id");
constexpr uint32_t kIdrefAttr = h(u"idref");
constexpr uint32_t kNumfilesAttr = h(u"numfiles");
constexpr uint32_t kHrefAttr = h(u"href");
constexpr uint32_t kSrcAttr = h(u"src");
constexpr uint32_t kLinkAttr = h(u"link");
constexpr uint32_t kTypeAttr = h(u"type");
constexpr uint32_t kTargetAttr = h(u"target");
constexpr uint32_t kContentTypeAttr = h(u"contenttype");
constexpr uint32_t kPartNameAttr = h(u"partname");

constexpr uint64_t kNotesPartFlag = bit(42);
// Four bits hold a small number, not independent flags: 0 outside the elements tracked, 1 in
// relations, 3 in an author there, 2 in lang, 4 in sequence and 8 in the classification group.
constexpr uint64_t kContextBits = 0xFull << 52;
constexpr int32_t kStyleSheetType = 7;

constexpr std::u16string_view kThumbnailType =
    u"http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail";
constexpr std::u16string_view kCorePropertiesType =
    u"application/vnd.openxmlformats-package.core-properties+xml";

// Text shorter than the prefix compares unequal, so no length check is needed first.
bool startsWith(const std::u16string& text, std::u16string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool isBlank(char16_t u) { return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n'; }

// White space runs folded to one blank, none at the ends.
std::u16string folded(const std::u16string& text) {
  std::u16string out;
  for (char16_t u : text) {
    if (!isBlank(u))
      out.push_back(u);
    else if (!out.empty() && out.back() != u' ')
      out.push_back(u' ');
  }
  if (!out.empty() && out.back() == u' ') out.pop_back();
  return out;
}

// A colon marks a target with a scheme, such as a web address, which must not be resolved as a
// member path of the package.
bool holdsColon(const std::u16string& text) { return text.find(u':') != std::u16string::npos; }

}  // namespace

bool detectFB3(LmFiles* layer) { return layer && layer->typeName() == u"fb3"; }

// Parsing starts outside any part, the same state closePart returns to.
LmFormatFB3::LmFormatFB3() {
  cssSet = std::make_unique<LmCSSHtml>();
  partRole = kBetweenParts;
  partNumber = kNoPart;
}

LmFormatFB3::~LmFormatFB3() = default;

std::vector<std::u16string_view> LmFormatFB3::comparedNames() {
  return comparedNamesWith(kElements, kOwnAttributes);
}

bool LmFormatFB3::isKeptAttribute(uint32_t nameHash) {
  return containsHash(kOwnAttributesHashes, nameHash) || LmAXML::isKeptAttribute(nameHash);
}

// Replaces the whole number and leaves the other parser flags alone. The value 3 sets bits 52 and
// 53 and clears 54 and 55; the mask keeps a larger value from spilling into higher bits.
void LmFormatFB3::setContext(int32_t value) {
  parserFlags = (parserFlags & ~kContextBits) | (static_cast<uint64_t>(value & 0xF) << 52);
}

int32_t LmFormatFB3::openFormat(LmOpenParams* params, LmFiles* files,
                                const LmStyleSettings* settings) {
  // The stream is never loaded whole: the package may append its core
  // properties, and its members are read on in order as the parse goes.
  beginOpen(params, files, settings, true, u"FB3", true);
  sourceEdit = 0;
  formatFlags = static_cast<int32_t>((params ? params->flags : 0) & 0xFFFFFF);
  hideCover = params ? params->hideCover : 0;
  // The parts are UTF-8; no declaration replaces it.
  setCodePageNoTable(kCodePageUtf8);
  codePageUnknown = 0;
  saveSkipDepth();
  sectionDepth = 0;
  titleStart = 0;
  initStyleSheets(params, settings, kStyleSheetType);
  // An end of -1 leaves the range open, because the stream grows when the core properties member
  // is appended during the parse.
  if (files) parseRange(0, -1);
  return 0;
}

// ---- parts ------------------------------------------------------------------------------

void LmFormatFB3::openPart(LmXMLTag& t) {
  const std::u16string* idref = t.findAttribute(kIdrefAttr);
  // A wrapper without idref is read as body text.
  const int32_t role = idref ? static_cast<int32_t>(wstringToInt(*idref, 10)) : kBodyPart;
  if (role == kBodyRelations) {
    partRole = kBodyRelations;
    // The cover's name comes from the relationships in the hidden parts, so this is the first
    // point where it can be tested. Unlike FB2, no paragraph is inserted when there is no cover,
    // and none has to be removed later.
    if (!coverName.empty() && !hideCover) {
      // The cover paragraph, before the annotation.
      saveSkipDepth();
      newParagraph();
      setCharBits(kCharCover);
      insertSymbol(kMarkImageOpen, false);
      insertSymbol(u'*', false);
      insertSymbol(kMarkImageClose, false);
      newParagraph();
      clearCharBits(kCharCover);
      restoreSkipDepth();
    }
  } else if (role == kHiddenPart) {
    partRole = kHiddenPart;
    // Setting the old depth aside before entering keeps the skip at one level even when several
    // hidden parts follow each other, so the single leaveSkip of a body part is enough to show
    // text again.
    saveSkipDepth();
    enterSkip();
  } else {
    partRole = kBodyPart;
    leaveSkip();
  }
  const std::u16string* numfiles = t.findAttribute(kNumfilesAttr);
  if (numfiles && idref) {
    partNumber = static_cast<int32_t>(wstringToInt(*numfiles, 10));
  } else {
    // Both attributes are needed for a numbered part. Without a number placeFb3Image inserts no
    // picture, since it tests for kNoPart.
    partNumber = kNoPart;
    partRole = kBodyPart;
  }
}

// Ends whatever the part left open, so that an unclosed note, notes section or capture cannot
// affect the next part. The notes flag matters most: left set, it would keep all later titles out
// of the contents.
void LmFormatFB3::closePart() {
  partNumber = kNoPart;
  partRole = kBetweenParts;
  closeNoteLink();
  clearParserFlags(kNotesPartFlag);
  // A capture a part left open ends with it.
  collectText = 0;
  capture = Capture::kNone;
  newParagraph();
  setParaBits(kParaPageBreakBefore);
}

// Serves two kinds of element and three uses. In the body's relations part it maps an id to a path
// for placeFb3Image; in hidden parts a relationship with type and target may name the cover, and
// an override may name the core properties member.
void LmFormatFB3::handleFb3Relationship(LmXMLTag& t) {
  const std::u16string* id = t.findAttribute(kIdAttr);
  const std::u16string* target = t.findAttribute(kTargetAttr);
  if (partRole == kBodyRelations) {
    if (id && target)
      relationships[*id] = holdsColon(*target) ? *target : normalizeMemberPath(u"/fb3/", *target);
    return;
  }
  if (partRole != kHiddenPart) return;
  const std::u16string* type = t.findAttribute(kTypeAttr);
  if (type && target) {
    if (startsWith(*type, kThumbnailType) && !holdsColon(*target))
      coverName = normalizeMemberPath(u"/", *target);
    return;
  }
  const std::u16string* contentType = t.findAttribute(kContentTypeAttr);
  const std::u16string* partName = t.findAttribute(kPartNameAttr);
  if (contentType && partName && startsWith(*contentType, kCorePropertiesType) &&
      !holdsColon(*partName) && !corePropertiesAdded) {
    // Only a ZIP record container can append members; with another kind of source the core
    // properties are left out.
    if (auto* document = dynamic_cast<LmFilesZIPRecord*>(files_)) {
      // Set before the member is added, so that a second matching override does not append the
      // properties again.
      corePropertiesAdded = 1;
      document->addMember(normalizeMemberPath(u"/", *partName), kHiddenPart);
      // The stream has just become longer; the parse has to take in the new end to reach the
      // appended member.
      followStreamEnd();
    }
  }
}

// ---- elements ---------------------------------------------------------------------------

void LmFormatFB3::blockStart() {
  newParagraph();
  addLineBreak();
  setCharBits(kCharSetApart);
}

void LmFormatFB3::blockEnd() {
  // Cleared before the new paragraph starts, so that the text after the block does not inherit its
  // setting.
  clearCharBits(kCharSetApart);
  newParagraph();
  addLineBreak();
}

// Tells whether one of the named elements is open on the style stack. The mask can only rule a
// name out, so a name it lets through is still confirmed by comparing hashes level by level.
bool LmFormatFB3::hasOpenAncestor(std::initializer_list<uint32_t> hashes) {
  // The stack's mask rules most names out without a walk: deep nesting
  // would otherwise make every such element walk all of it.
  uint64_t margin = 0, padding = 0;
  for (uint32_t hash : hashes) {
    if (styleStack.lacksElement(hash, margin, padding)) continue;
    for (int i = 1; i <= styleStack.depth(); ++i)
      if (static_cast<uint32_t>(std::as_const(styleStack).level(i).elementHash) == hash)
        return true;
  }
  return false;
}

bool LmFormatFB3::handleTag(LmXMLTag& t) {
  const bool open = !t.closing && !t.selfClosing, close = t.closing != 0;
  // Wrappers are tested before everything else, since the branches below depend on the partRole
  // they set. An extfile element that is not a wrapper goes on like any other tag.
  if (t.nameHash == h(u"extfile") && isPartWrapper(t)) {
    if (open) openPart(t);
    if (close) closePart();
    return true;
  }
  // Only ids in body parts become link targets; those in relations and description parts identify
  // package items, not places in the text.
  if (partRole == kBodyPart && t.nameHash != h(u"binary"))
    if (const std::u16string* id = t.findAttribute(kIdAttr)) addLink(*id);
  // What the description handler declines, such as annotation, relationship and override, goes on
  // to the switch below.
  if (partRole == kHiddenPart && handleDescriptionTag(t, open, close)) return true;

  switch (t.nameHash) {
    case h(u"fb3-description"):
      return true;

    case h(u"title"):
      if (open) {
        newParagraph();
        addLineBreak();
        setCharBits(kCharSetApart);
        titleStart = store.runningPosition;
        startCapture(Capture::kTitle);
      } else if (close) {
        blockEnd();
        storeCapture();
      }
      return true;

    case h(u"annotation"):
    case h(u"preamble"):
      if (open) {
        // The annotation is the piece of the description that readers see, so the skip is lifted
        // for it. In a body part text already shows and the depth must stay as it is.
        if (partRole == kHiddenPart) leaveSkip();
        newParagraph();
        if (t.nameHash == h(u"preamble")) setParaBits(kParaPageBreakBefore);
        setCharBits(kCharSetApart);
      } else if (close) {
        if (partRole == kHiddenPart) enterSkip();
        blockEnd();
      }
      return true;

    case h(u"fb3-body"):
    case h(u"body"):
      if (open) {
        sectionDepth = 0;
        leaveSkip();
        newParagraph();
      } else if (close) {
        closeNoteLink();
        sectionDepth = 0;
        clearParserFlags(kNotesPartFlag);
        newParagraph();
        setParaBits(kParaPageBreakBefore);
      }
      return true;

    case h(u"notes"):
      if (open) {
        titleStart = store.runningPosition;
        // Entered before the notes flag is set, because addFb3TitleContent drops entries while the
        // flag is on. The titles of the single notes that follow are kept out of the contents that
        // way.
        addFb3TitleContent(u"Notes", sectionDepth);
        noteFlag = 1;
        setParserFlags(kNotesPartFlag);
        newParagraph();
      } else if (close) {
        closeNoteLink();
        sectionDepth = 0;
        noteFlag = 0;
        clearParserFlags(kNotesPartFlag);
        newParagraph();
        setParaBits(kParaPageBreakBefore);
      }
      return true;

    case h(u"section"):
      if (open) {
        ++sectionDepth;
        newParagraph();
        setParaBits(kParaSectionStart);
      } else if (close) {
        clearNestLevel();
        if (sectionDepth > 0) --sectionDepth;
        newParagraph();
        // Notes run on, so only a section outside them ends with a page break.
        if (!(parserFlags & kNotesPartFlag)) setParaBits(kParaPageBreakBefore);
        closeNoteLink();
      }
      return true;

    case h(u"epigraph"):
      if (open) {
        newParagraph();
        setCharBits(kCharSetApart);
      } else if (close) {
        blockEnd();
      }
      return true;

    case h(u"poem"):
    case h(u"stanza"):
    case h(u"blockquote"):
      if (open) blockStart();
      if (close) blockEnd();
      return true;

    case h(u"subscription"):
      if (open) {
        newParagraph();
        // Inside a poem or stanza the signature is set off from the verses by an extra line break;
        // elsewhere a new paragraph is enough.
        if (hasOpenAncestor({h(u"stanza"), h(u"poem")})) addLineBreak();
        setCharBits(kCharSetApart);
      } else if (close) {
        blockEnd();
      }
      return true;

    case h(u"v"):
      if (open) {
        newParagraph();
        setCharBits(kCharSetApart);
      } else if (close) {
        // The closing tag starts no paragraph, because the next verse or the end of the stanza
        // does so. An empty self-closing verse has no closing tag and makes its paragraph itself,
        // which leaves a blank line.
        clearCharBits(kCharSetApart);
      } else {
        newParagraph();
      }
      return true;

    case h(u"ol"):
    case h(u"ul"):
      // Only the nesting is tracked here; the list items go to the base class through the default
      // case.
      if (open) incNestLevel();
      if (close) decNestLevel();
      return true;

    case h(u"a"):
    case h(u"note"):
      if (open && startFb3Link(t)) setCharStyle(static_cast<int32_t>(kCharLink));
      if (close) clearCharStyle(static_cast<int32_t>(kCharLink));
      return true;

    case h(u"code"):
    case h(u"spacing"): {
      const int32_t bits = static_cast<int32_t>(t.nameHash == h(u"code") ? kCharMonospace
                                                                          : kCharLetterSpacing);
      if (open) setCharStyle(bits);
      if (close) clearCharStyle(bits);
      return true;
    }

    case h(u"img"):
      if (!close) placeFb3Image(t);
      return true;

    case h(u"relationship"):
    case h(u"override"):
      if (!close) handleFb3Relationship(t);
      return true;

    default:
      return LmFormatBaseHTML::handleTag(t);
  }
}

// The description's own elements (and those of the other hidden parts).
// The contexts keep the main title of a series, an author or a
// classification from being taken as the book title.
bool LmFormatFB3::handleDescriptionTag(LmXMLTag& t, bool open, bool close) {
  // Read once for the whole call, so the cases test the context that held when the tag arrived,
  // even after setContext has changed it.
  const int32_t ctx = context();
  switch (t.nameHash) {
    // Taken here without effect, so that a description's title does not reach the shared case and
    // become a chapter title; its text is picked up from main.
    case h(u"title"):
      return true;

    case h(u"main"):
      // In other contexts the capture still runs, but with kNone, and storeCapture then throws the
      // text away.
      if (open) startCapture(ctx == 0 ? Capture::kBookTitle : Capture::kNone);
      if (close) storeCapture();
      return true;

    case h(u"fb3-relations"):
    case h(u"relations"):
      if (open) setContext(ctx | 1);
      if (close) setContext(ctx & ~1);
      return true;

    case h(u"subject"):
      if (open) {
        const std::u16string* link = t.findAttribute(kLinkAttr);
        // Relations also list people in other roles. Only a subject whose link says author moves
        // from context 1 to 3, where names are collected; for the others the name elements are
        // ignored.
        if (ctx == 1 && link && toLowerCopy(*link) == u"author") setContext(3);
        // In the classification group the same element holds a genre, not a person.
        if (ctx == 8) startCapture(Capture::kGenre);
      } else if (close) {
        if (ctx == 3) {
          storeFb3Author();
          setContext(1);
        }
        if (ctx == 8) storeCapture();
      }
      return true;

    case h(u"first-name"):
    case h(u"middle-name"):
    case h(u"last-name"):
      if (ctx != 3) return true;
      if (open) {
        startCapture(t.nameHash == h(u"first-name")    ? Capture::kFirstName
                     : t.nameHash == h(u"middle-name") ? Capture::kMiddleName
                                                       : Capture::kLastName);
      }
      if (close) storeCapture();
      return true;

    case h(u"lang"):
    case h(u"sequence"): {
      // The closing tag resets only the number its own element sets: a lang inside a sequence
      // finds 4, not 2, and leaves the context alone.
      const int32_t own = t.nameHash == h(u"lang") ? 2 : 4;
      if (open && ctx == 0) setContext(own);
      if (close && ctx == own) setContext(0);
      return true;
    }

    // These elements share context 8, which keeps a main title inside them from replacing the
    // book's title and lets subject be read as a genre.
    case h(u"fb3-classification"):
    case h(u"classification"):
    case h(u"custom-info"):
    case h(u"written"):
    case h(u"periodical"):
      if (open && ctx == 0) setContext(8);
      if (close && ctx == 8) setContext(0);
      return true;

    case h(u"category"):
      if (open) startCapture(Capture::kGenreList);
      if (close) storeCapture();
      return true;

    default:
      return false;
  }
}

// ---- capture ----------------------------------------------------------------------------

void LmFormatFB3::startCapture(Capture target) {
  capture = target;
  collectedText.clear();
  collectText = 1;
}

// The text is folded before it is filed, so line breaks and indentation in the source do not reach
// titles, names or genres.
void LmFormatFB3::storeCapture() {
  collectText = 0;
  const std::u16string text = folded(collectedText);
  collectedText.clear();
  switch (capture) {
    case Capture::kFirstName: firstName = text; break;
    case Capture::kMiddleName: middleName = text; break;
    case Capture::kLastName: lastName = text; break;
    case Capture::kGenre:
      if (!text.empty()) genres.push_back(text);
      break;
    case Capture::kGenreList: {
      // Every blank-separated word is a genre, a single word included.
      std::u16string word;
      // The added blank ends the last word: "sf drama" gives two genres and "sf" one. Folding has
      // already turned tabs and line ends into blanks, so testing for one character is enough.
      for (char16_t u : text + u' ') {
        if (u != u' ') {
          word.push_back(u);
        } else if (!word.empty()) {
          genres.push_back(word);
          word.clear();
        }
      }
      break;
    }
    case Capture::kBookTitle:
      title = text;
      addFb3TitleContent(text, sectionDepth);
      break;
    case Capture::kTitle: addFb3TitleContent(text, sectionDepth); break;
    case Capture::kNone: break;
  }
  capture = Capture::kNone;
}

// Joins the parts as last, first, middle with single blanks, leaving out empty ones. Each part is
// cleared, so an author without a middle name does not take over the previous author's.
void LmFormatFB3::storeFb3Author() {
  std::u16string name;
  for (std::u16string* part : {&lastName, &firstName, &middleName}) {
    trimWhitespace(*part);
    if (!part->empty()) {
      if (!name.empty()) name += u' ';
      name += *part;
    }
    part->clear();
  }
  if (!name.empty()) authors.push_back(std::move(name));
}

// Adds an entry at titleStart, so that must be set when the title opens. Empty titles and titles
// inside notes give none.
void LmFormatFB3::addFb3TitleContent(std::u16string text, int32_t level) {
  trimWhitespace(text);
  if (text.empty() || (parserFlags & kNotesPartFlag)) return;
  addContent(makeContentEntry(text, titleStart, level));
}

// ---- pictures and links -----------------------------------------------------------------

bool LmFormatFB3::placeFb3Image(LmXMLTag& t) {
  // A numbered part is required, and the reference must be in the map that the relations part
  // filled. An unknown id inserts nothing, so no broken picture mark enters the text.
  if (partNumber == kNoPart) return false;
  const std::u16string* reference = t.findAttribute(kSrcAttr);
  // The id serves as the reference when src is absent.
  if (!reference) reference = t.findAttribute(kIdAttr);
  if (!reference) return false;
  auto found = relationships.find(*reference);
  if (found == relationships.end()) return false;
  insertSymbol(kMarkImageOpen, false);
  insertString(found->second, false);
  insertSymbol(kMarkImageClose, false);
  return true;
}

// Places the target as written between link marks, ahead of the link's text. Without href it
// inserts nothing and answers false, so handleTag does not set the link style.
bool LmFormatFB3::startFb3Link(LmXMLTag& t) {
  const std::u16string* href = t.findAttribute(kHrefAttr);
  if (!href) return false;
  insertSymbol(kMarkLinkOpen, false);
  insertString(*href, false);
  insertSymbol(kMarkLinkClose, false);
  return true;
}

}  // namespace lm
