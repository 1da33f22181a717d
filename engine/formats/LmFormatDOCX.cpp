/*
 * Turns the XML of a Word 2007 or later document, zipped or flat, into paragraphs, styles, links,
 * notes and pictures. Opening sniffs the kind of input, orders the notes parts, sets the starting
 * state and then parses the whole stream, with each tag reaching handleTag. Part tags choose which
 * relationship set is being filled and which one is read, so a part's relationships have to come
 * before the part that uses them. Text is skipped by default: t elements lift the skip for their
 * own text, and markers, note numbers and style codes are inserted by saving the skip depth and
 * restoring it. Pictures are stored under a path, and the text carries the same path between image
 * marks.
 */
#include "formats/LmFormatDOCX.h"

#include "containers/LmFiles.h"
#include "containers/LmFilesZIPRecord.h"
#include "containers/LmMemberPath.h"
#include "core/base/LmStrings.h"
#include "formats/LmImageRecord.h"
#include "model/LmCSSHtml.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

// Being constexpr, the hash can serve as a case label in handleTag. Two element names with the
// same hash would then be duplicate labels and would not compile.
constexpr uint32_t h(std::u16string_view name) { return hashTagName(name); }

// Holds the name of each element handleTag has a case for, and comparedNames gives the list out. A
// new case needs its name added here too.
constexpr std::u16string_view kElements[] = {
    u"extfile", u"part",      u"body",      u"p",         u"br",           u"r",
    u"t",       u"tab",       u"tabs",      u"noBreakHyphen", u"b",        u"i",
    u"strike",  u"u",         u"vertAlign", u"ilvl",      u"hyperlink",    u"bookmarkStart",
    u"footnoteReference", u"endnoteReference", u"footnote", u"endnote",   u"blip",
    u"imagedata", u"Relationship", u"binData", u"binaryData", u"Fallback", u"tbl",
    u"tr",      u"tc",        u"gridSpan",  u"li",
};
// Kept besides the attributes every markup parser keeps.
constexpr std::u16string_view kOwnAttributes[] = {u"val", u"embed", u"numfiles", u"anchor",
                                                  u"Target"};
constexpr auto kOwnAttributesHashes = hashTagNames(kOwnAttributes);

constexpr std::u16string_view kMainDocument = u"\\word\\document.xml";

constexpr uint32_t kIdAttr = h(u"id");
constexpr uint32_t kIdrefAttr = h(u"idref");
constexpr uint32_t kNumfilesAttr = h(u"numfiles");
constexpr uint32_t kNameAttr = h(u"name");
constexpr uint32_t kValAttr = h(u"val");
constexpr uint32_t kEmbedAttr = h(u"embed");
constexpr uint32_t kAnchorAttr = h(u"anchor");
constexpr uint32_t kTargetAttr = h(u"Target");
constexpr uint32_t kTypeAttr = h(u"type");
constexpr uint32_t kSrcAttr = h(u"src");

constexpr int32_t kStyleSheetType = 5;
// The bits are the numbers passed to changeRunBit: 0 bold, 1 italic, 3 superscript, 4 subscript, 5
// underline, 6 strike. That is 1 + 2 + 8 + 16 + 32 + 64 = 123 = 0x7B. Bit 2 is left out, so
// clearing the run style does not touch it.
constexpr int32_t kRunStyleBits = 0x7B;  // bold, italic, super-, subscript, underline, strike

bool holdsColon(const std::u16string& text) { return text.find(u':') != std::u16string::npos; }

std::u16string backslashPath(const std::u16string& path) {
  std::u16string out;
  toBackslashPath(path, out);
  return out;
}

}  // namespace

bool detectDOCX(LmFiles* layer) { return layer && layer->typeName() == u"docx"; }

// Returns 0 for anything that is not flat Word XML, 1 when the parts are wrapped in a pkg:package
// element, and 2 for a single document without that wrapper. The patterns are in lower case
// because the head is read in lower case.
int32_t sniffFlatDOCX(LmFiles* layer) {
  const std::u16string head = readLowerHead(layer, kCodePage1251, 1024);
  if (head.find(u"<?mso-application progid=\"word.document\"?>") == std::u16string::npos ||
      head.find(u"<?xml") == std::u16string::npos)
    return 0;
  return head.find(u"<pkg:package") != std::u16string::npos ? 1 : 2;
}

bool detectAnyDOCX(LmFiles* layer) { return detectDOCX(layer) || sniffFlatDOCX(layer) >= 1; }

LmFormatDOCX::LmFormatDOCX() {
  cssSet = std::make_unique<LmCSSHtml>();
  binaryStart = -1;
  binaryEnd = -1;
  binaryId.clear();
}

LmFormatDOCX::~LmFormatDOCX() = default;

std::vector<std::u16string_view> LmFormatDOCX::comparedNames() {
  std::vector<std::u16string_view> names(std::begin(kElements), std::end(kElements));
  names.insert(names.end(), std::begin(kOwnAttributes), std::end(kOwnAttributes));
  for (std::u16string_view name : {u"id", u"idref", u"name", u"type", u"src"}) names.push_back(name);
  return names;
}

// handleTag can only find attributes that were kept, so one it newly reads must be kept either by
// this list or by the base class.
bool LmFormatDOCX::isKeptAttribute(uint32_t nameHash) {
  return containsHash(kOwnAttributesHashes, nameHash) || LmAXML::isKeptAttribute(nameHash);
}

int32_t LmFormatDOCX::openFormat(LmOpenParams* params, LmFiles* files,
                                 const LmStyleSettings* settings) {
  // The notes parts move before the stream is loaded whole: a move drops
  // the whole copy, and the parse would inflate the document again.
  flatKind = sniffFlatDOCX(files);
  // Needs flatKind already set, since flat input has no members to move.
  placeNoteRelationships(files);
  beginOpen(params, files, settings, true, u"DOCX");
  sourceEdit = 0;
  // Only the low 24 bits of the caller's flags are taken over; without params the flags are 0.
  formatFlags = static_cast<int32_t>((params ? params->flags : 0) & 0xFFFFFF);
  // Kind 2 has no part wrappers whose tags would set a number, so it starts as part 0. The other
  // kinds stay outside any part until a wrapper opens.
  partNumber = flatKind == 2 ? 0 : kNoPart;
  partRole = kRoleNone;
  codePageUnknown = 0;
  setCodePageNoTable(kCodePageUtf8);
  tokenizerState = kStateRawSkip;
  // Only the text inside t elements shows.
  enterSkip();
  initStyleSheets(params, settings, kStyleSheetType);
  if (cssSet) cssSet->ignoreBookLayout = 1;
  // The parser sets and clears the style bits itself.
  styleStack.frozen = 1;
  // Targets are resolved against the main document until a relationships part names another
  // source.
  relationsSource = kMainDocument;
  if (files) parseRange(0, -1);
  return 0;
}

// Notes have relationships of their own. The container ends its document
// with the footnotes and endnotes parts; each is put back behind its
// relationship part, so that its references are known when it is read.
void LmFormatDOCX::placeNoteRelationships(LmFiles* files) {
  // Anything but a zipped document leaves here: the cast gives null for other layers, and flat
  // input carries its parts in its own order.
  auto* document = dynamic_cast<LmFilesZIPRecord*>(files);
  if (!document || flatKind != 0) return;
  struct Notes {
    const char16_t* part;
    const char16_t* rels;
    int32_t partRole, relsRole;
  };
  const Notes notes[] = {
      {u"\\word\\footnotes.xml", u"\\word\\_rels\\footnotes.xml.rels", kFootnotesPart, kFootnoteRelsPart},
      {u"\\word\\endnotes.xml", u"\\word\\_rels\\endnotes.xml.rels", kEndnotesPart, kEndnoteRelsPart},
  };
  bool anyRels = false;
  for (const Notes& n : notes) anyRels = anyRels || document->findMember(n.rels) >= 0;
  // When neither notes part has relationships, the order the container chose already works and the
  // records stay untouched.
  if (!anyRels) return;
  // Takes the notes parts off the end, whichever of the two comes last, and stops at the first
  // record that is something else. Parts before that point keep their place.
  for (;;) {
    const LmOneZIPRecord* last = document->recordAt(document->recordCount() - 1);
    if (!last || (last->name != notes[0].part && last->name != notes[1].part)) break;
    document->removeMember(-1);
  }
  // Puts back footnotes before endnotes, each as a pair with the relationships first. Swapping the
  // two addMember calls would have the note text read before its link and picture targets are
  // known.
  for (const Notes& n : notes) {
    if (document->findMember(n.part) < 0) continue;
    document->addMember(n.rels, n.relsRole);
    document->addMember(n.part, n.partRole);
  }
}

// ---- paragraphs --------------------------------------------------------------------------

void LmFormatDOCX::newParagraph() {
  // Only the branch with text clears the page break here. A break set at the end of a part is
  // therefore not cleared here by empty paragraphs that come before the next text.
  if (currentText.empty()) {
    // An empty paragraph is an empty line.
    setParaBits(kParaLineBreak);
    LmFormatBaseHTML::newParagraph();
  } else {
    LmFormatBaseHTML::newParagraph();
    clearParaBits(kParaPageBreakBefore);
  }
  // List level and run style belong to the paragraph just ended. The next one sets its own through
  // ilvl and its runs, so leftovers would indent or embolden unrelated text.
  clearListLevel();
  clearRunStyle();
}

void LmFormatDOCX::addLineBreak() {
  LmFormatBaseHTML::addLineBreak();
  clearListLevel();
  clearRunStyle();
}

void LmFormatDOCX::clearListLevel() { clearParaBits(kParaNestLevel.mask()); }

void LmFormatDOCX::clearRunStyle() { clearCharStyle(kRunStyleBits); }

// For text that comes from the parser and not from a t element. Inserted without lifting the skip,
// it would be dropped like other text outside t.
void LmFormatDOCX::insertLifted(std::u16string_view text) {
  saveSkipDepth();
  insertString(text, false);
  restoreSkipDepth();
}

// ---- parts -------------------------------------------------------------------------------

void LmFormatDOCX::switchPart(int32_t idref, const std::u16string* numfiles) {
  // With -1 no set is being filled and addRelationship ignores what it meets. Only the three
  // relationships parts change that.
  relationsFilled = -1;
  switch (idref) {
    case kMainRelsPart: relationsFilled = kMainRelations; break;
    case kFootnoteRelsPart: relationsFilled = kFootnoteRelations; break;
    case kEndnoteRelsPart: relationsFilled = kEndnoteRelations; break;
    default: break;
  }
  // Note parts look up ids in their own set, because the same id may name different targets in
  // different parts. Everything else reads the main set.
  relationsRead = idref == kFootnotesPart  ? kFootnoteRelations
                  : idref == kEndnotesPart ? kEndnoteRelations
                                           : kMainRelations;
  // Auxiliary parts hold relationships, styles or notes rather than body text; addBookmark ignores
  // bookmarks in them.
  const bool auxiliary = relationsFilled >= 0 || idref == kStylesPart ||
                         idref == kFootnotesPart || idref == kEndnotesPart;
  partRole = auxiliary ? kRoleAuxiliary : kRoleMain;
  partNumber = static_cast<int32_t>(wstringToInt(*numfiles, 10));
}

// The part a relationships part speaks for: "\word\_rels\document.xml.rels"
// for "\word\document.xml". Its targets are relative to that part's folder.
std::u16string LmFormatDOCX::relationshipsSource(const std::u16string* name) {
  static constexpr std::u16string_view kFolder = u"\\_rels\\", kSuffix = u".rels";
  const size_t folder = name ? name->rfind(kFolder) : std::u16string::npos;
  // The length test makes sure the folder and the suffix do not overlap, so the subtraction below
  // cannot wrap. A missing or differently shaped name counts as the main document's.
  if (folder == std::u16string::npos || name->size() < folder + kFolder.size() + kSuffix.size() ||
      name->compare(name->size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
    return std::u16string(kMainDocument);
  // For "\word\_rels\document.xml.rels" the folder is found at 5, so the first piece is "\word\".
  // The second starts at 5 + 7 = 12 and is 29 - 5 - 7 - 5 = 12 units long, "document.xml".
  return name->substr(0, folder + 1) +
         name->substr(folder + kFolder.size(), name->size() - folder - kFolder.size() - kSuffix.size());
}

void LmFormatDOCX::switchFlatPart(const std::u16string* name) {
  // Stays the main document for flat parts. The three relationships parts recognized below all
  // speak for parts in \word, so relative targets resolve to the same folder.
  relationsSource = kMainDocument;
  relationsFilled = -1;
  relationsRead = kMainRelations;
  if (!name) {
    partNumber = kNoPart;
    partRole = kRoleNone;
    return;
  }
  // Part names are written with forward slashes, such as "/word/document.xml", and are converted
  // once so that the comparisons below can use the container's form.
  const std::u16string path = backslashPath(*name);
  partNumber = 1;
  if (path == u"\\word\\_rels\\document.xml.rels") {
    relationsFilled = kMainRelations;
  } else if (path == u"\\word\\_rels\\footnotes.xml.rels") {
    relationsFilled = kFootnoteRelations;
  } else if (path == u"\\word\\_rels\\endnotes.xml.rels") {
    relationsFilled = kEndnoteRelations;
  } else if (path == u"\\word\\footnotes.xml") {
    relationsRead = kFootnoteRelations;
  } else if (path == u"\\word\\endnotes.xml") {
    relationsRead = kEndnoteRelations;
  } else if (path == u"\\word\\document.xml") {
    partRole = kRoleMain;
    return;
  } else if (path != u"\\styles.xml" && path != u"\\word\\styles.xml") {
    // A picture part: its binaryData is named after it.
    binaryId = *name;
    partNumber = kNoPart;
    partRole = kRoleNone;
    return;
  }
  partRole = kRoleAuxiliary;
}

void LmFormatDOCX::endPart() {
  // The note link is closed before the role and the relationship sets are reset and before the new
  // paragraph starts.
  closeNoteLink();
  partNumber = kNoPart;
  partRole = kRoleNone;
  relationsFilled = -1;
  relationsRead = kMainRelations;
  newParagraph();
  // Every part after the first starts on a new page.
  setParaBits(kParaPageBreakBefore);
}

// ---- elements ----------------------------------------------------------------------------

bool LmFormatDOCX::handleTag(LmXMLTag& t) {
  // The three flags exclude each other for a self-closing tag: it is empty but not start. Such a
  // tag has no closing tag to follow, so cases that switch a state on at the start and off at the
  // end look at start alone. The result is true for a tag dealt with here and false for one left
  // to the caller.
  const bool start = !t.closing && !t.selfClosing, empty = t.selfClosing != 0;
  const bool end = t.closing != 0;
  switch (t.nameHash) {
    case h(u"extfile"):
      // An extfile that does not wrap a container part is left to the caller.
      if (!isPartWrapper(t)) return false;
      if (start) {
        const std::u16string* idref = t.findAttribute(kIdrefAttr);
        const std::u16string* numfiles = t.findAttribute(kNumfilesAttr);
        if (idref && numfiles) {
          switchPart(static_cast<int32_t>(wstringToInt(*idref, 10)), numfiles);
          // Comes after switchPart, which decides whether this part fills a relationship set at
          // all.
          if (relationsFilled >= 0) relationsSource = relationshipsSource(t.findAttribute(kIdAttr));
        } else {
          // Without both attributes the part cannot be identified, so it gets no number and its
          // pictures are not looked up.
          partNumber = kNoPart;
          partRole = kRoleNone;
        }
      }
      if (end) endPart();
      return true;

    case h(u"part"):
      if (start) switchFlatPart(t.findAttribute(kNameAttr));
      if (end) endPart();
      return true;

    case h(u"body"):
      if (start) newParagraph();
      if (end) {
        newParagraph();
        setParaBits(kParaPageBreakBefore);
      }
      return true;

    // The closing tag does nothing, since the next paragraph start ends this one. An empty element
    // gets a line break as well, so that a blank line remains.
    case h(u"p"):
      if (start || empty) newParagraph();
      if (empty) addLineBreak();
      return true;

    case h(u"br"):
      if (start || empty) {
        newParagraph();
        addLineBreak();
      }
      return true;

    case h(u"r"):
      // Formatting is cleared at the start of a run, so the closing tag needs no work and a run
      // without properties comes out plain.
      if (start) clearRunStyle();
      return true;

    case h(u"t"):
      // A self-closing t changes nothing; lifting the skip for it would leave text visible, as no
      // closing tag would restore it.
      if (start) leaveSkip();
      if (end) enterSkip();
      return true;

    case h(u"tabs"):
      // Tab-stop definitions of the paragraph properties, not tabs.
      if (start) inTabStops = 1;
      if (end) inTabStops = 0;
      return true;

    case h(u"tab"):
      // The skip is lifted for just this one space. Inside tabs the same element name defines a
      // stop and adds no text.
      if ((start || empty) && !inTabStops) {
        leaveSkip();
        addSymbol(u' ', false);
        enterSkip();
      }
      return true;

    case h(u"noBreakHyphen"):
      if (empty) {
        leaveSkip();
        addSymbol(u'-', false);
        enterSkip();
      }
      return true;

    case h(u"b"):
    case h(u"i"):
    case h(u"strike"):
      if (start || empty)
        setToggleProperty(t, t.nameHash == h(u"b") ? 0 : t.nameHash == h(u"i") ? 1 : 6);
      return true;

    case h(u"u"):
      if (start || empty) setUnderline(t);
      return true;

    case h(u"vertAlign"):
      // Other values, such as "baseline", change nothing, because the start of the run has already
      // cleared both bits.
      if (empty)
        if (const std::u16string* val = t.findAttribute(kValAttr)) {
          if (*val == u"superscript") changeRunBit(3, true);
          if (*val == u"subscript") changeRunBit(4, true);
        }
      return true;

    case h(u"ilvl"):
      // The level is a property of the paragraph, so it counts only before the paragraph has text.
      if (empty && currentText.empty())
        if (const std::u16string* val = t.findAttribute(kValAttr)) {
          // Levels in the document count from 0, while a nest level of 0 is what clearing leaves,
          // so 1 is added. A val of 0 becomes 1 and 14 becomes 15; 15 would become 16 and is
          // ignored.
          const int64_t level = wstringToInt(*val, 10) + 1;
          if (level >= 1 && level <= 15) {
            clearListLevel();
            setParaBits(kParaNestLevel.value(static_cast<uint64_t>(level)));
          }
        }
      return true;

    case h(u"hyperlink"):
      // The link style is set only when a target was found. Otherwise the words show as plain
      // text, and the closing tag finds no link bit to clear.
      if (start && startDocxHyperlink(t)) setCharStyle(static_cast<int32_t>(kCharLink));
      if (end && (styleStack.charStyle() & kCharLink))
        clearCharStyle(static_cast<int32_t>(kCharLink));
      return true;

    case h(u"bookmarkStart"):
      if (start || empty) addBookmark(t);
      return true;

    case h(u"footnoteReference"):
    case h(u"endnoteReference"):
      if (empty) addNoteReference(t, t.nameHash == h(u"footnoteReference"));
      return true;

    case h(u"footnote"):
    case h(u"endnote"):
      if (start) startNote(t, t.nameHash == h(u"footnote"));
      return true;

    case h(u"blip"):
    case h(u"imagedata"):
      if (start || empty) addDocxImage(t);
      return true;

    case h(u"Relationship"):
      if (start || empty) addRelationship(t);
      return true;

    case h(u"binData"):
    case h(u"binaryData"):
      if (start) {
        // The base64 text is passed over without being decoded.
        tokenizerState = kStateRawSkip;
        // Runs at the start tag, while sourceOffset still stands at its end.
        startDocxBinary(t);
      }
      if (end) endDocxBinary(t);
      return true;

    case h(u"Fallback"):
      // Fallback repeats, for older readers, content already given in another form. One more level
      // of skip keeps it hidden, since a t inside gives back only one level.
      if (start) enterSkip();
      if (end) leaveSkip();
      return true;

    case h(u"tbl"):
    case h(u"tr"):
    case h(u"tc"):
    case h(u"gridSpan"):
      return parseTableTag(t);

    case h(u"li"):
      if (start) {
        newParagraph();
        insertLifted(u"1");
      }
      return true;

    default:
      return false;
  }
}

// ---- run properties ------------------------------------------------------------------------

void LmFormatDOCX::changeRunBit(int32_t bit, bool on) {
  // The style code lands in the paragraph text even outside t.
  saveSkipDepth();
  if (on)
    setCharStyle(1 << bit);
  else
    clearCharStyle(1 << bit);
  restoreSkipDepth();
}

void LmFormatDOCX::setToggleProperty(LmXMLTag& t, int32_t bit) {
  // The element alone means on. With a value, "1", "on" and "true" in any case mean on and
  // everything else means off, so <w:b w:val="0"/> removes bold within the run.
  bool on = true;
  if (const std::u16string* val = t.findAttribute(kValAttr)) {
    const std::u16string v = toLowerCopy(*val);
    on = v == u"1" || v == u"on" || v == u"true";
  }
  changeRunBit(bit, on);
}

void LmFormatDOCX::setUnderline(LmXMLTag& t) {
  const std::u16string* val = t.findAttribute(kValAttr);
  // Without a value the underline stays as it was. Any value but "none", such as "single" or
  // "wave", gives the same plain underline.
  if (!val) return;
  changeRunBit(5, toLowerCopy(*val) != u"none");
}

// ---- links, bookmarks and notes -----------------------------------------------------------

bool LmFormatDOCX::startDocxHyperlink(LmXMLTag& t) {
  // An anchor names a bookmark in the document and wins over a relationship id. Its name is the
  // one addBookmark registers.
  const std::u16string* name = t.findAttribute(kAnchorAttr);
  if (!name)
    if (const std::u16string* id = t.findAttribute(kIdAttr)) name = relationshipTarget(*id);
  if (!name) return false;
  // The target goes into the text between link marks, ahead of the visible words. The caller then
  // turns the link style on for those words.
  saveSkipDepth();
  insertSymbol(kMarkLinkOpen, false);
  insertString(*name, false);
  insertSymbol(kMarkLinkClose, false);
  restoreSkipDepth();
  return true;
}

void LmFormatDOCX::addBookmark(LmXMLTag& t) {
  if (partRole == kRoleAuxiliary) return;
  if (const std::u16string* name = t.findAttribute(kNameAttr))
    addLinkAt(*name, store.runningPosition, 0);
}

// Separator notes (and their continuation forms) are not notes.
void LmFormatDOCX::startNote(LmXMLTag& t, bool footnote) {
  if (const std::u16string* type = t.findAttribute(kTypeAttr))
    if (*type != u"normal") return;
  newParagraph();
  const std::u16string* id = t.findAttribute(kIdAttr);
  // The key has to match the one addNoteReference writes: a footnote with id 3 is "footnotes3" in
  // both. The prefix keeps footnote 3 and endnote 3 apart. A note without an id gets no link
  // target, and a footnote then begins with "*".
  if (id) addLinkAt((footnote ? u"footnotes" : u"endnotes") + *id, store.runningPosition, 1);
  // A footnote's body begins with its number, an endnote's with a bullet.
  insertLifted(footnote ? (id ? std::u16string_view(*id) : u"*") : u"\u2022");
}

void LmFormatDOCX::addNoteReference(LmXMLTag& t, bool footnote) {
  const std::u16string* id = t.findAttribute(kIdAttr);
  if (!id) return;
  saveSkipDepth();
  insertSymbol(kMarkLinkOpen, false);
  insertString((footnote ? u"footnotes" : u"endnotes") + *id, false);
  insertSymbol(kMarkLinkClose, false);
  // The link style covers only the visible mark, "{3}" for footnote 3 or a bullet in braces for an
  // endnote, and is cleared straight after it so that the following text is not part of the link.
  setCharStyle(static_cast<int32_t>(kCharLink));
  insertString(footnote ? u"{" + *id + u"}" : std::u16string(u"{\u2022}"), false);
  clearCharStyle(static_cast<int32_t>(kCharLink));
  restoreSkipDepth();
}

// ---- pictures and relationships ------------------------------------------------------------

void LmFormatDOCX::addDocxImage(LmXMLTag& t) {
  std::u16string name;
  // Kind 2 names its pictures directly in src. The other kinds go through the relationships by id
  // or, failing that, embed.
  if (flatKind == 2) {
    if (const std::u16string* src = t.findAttribute(kSrcAttr)) name = backslashPath(*src);
  } else if (partNumber != kNoPart) {
    const std::u16string* id = t.findAttribute(kIdAttr);
    if (!id) id = t.findAttribute(kEmbedAttr);
    if (const std::u16string* target = id ? relationshipTarget(*id) : nullptr) name = *target;
  }
  // An unknown id or a missing attribute leaves no marks in the text at all.
  if (name.empty()) return;
  saveSkipDepth();
  insertSymbol(kMarkImageOpen, false);
  insertString(name, false);
  insertSymbol(kMarkImageClose, false);
  restoreSkipDepth();
}

// A target is an outside address (kept as written) or a part of the
// package: relative to the folder of the part the relationships speak for,
// or from the package root when it begins with '/'.
void LmFormatDOCX::addRelationship(LmXMLTag& t) {
  if (relationsFilled < 0) return;
  const std::u16string* id = t.findAttribute(kIdAttr);
  const std::u16string* target = t.findAttribute(kTargetAttr);
  if (!id || !target) return;
  // A colon marks an outside address such as "https:" or "mailto:". Otherwise "media/image1.png"
  // read for \word\document.xml becomes "\word\media\image1.png", the form pictures are stored
  // under. A repeated id replaces the earlier target.
  relationships[relationsFilled][*id] =
      holdsColon(*target) ? *target : normalizeMemberPath(relationsSource, *target);
}

const std::u16string* LmFormatDOCX::relationshipTarget(const std::u16string& id) const {
  // The pointer returned refers to the entry in the set, so it should be used before that set is
  // changed. An id found nowhere gives null.
  const auto& set = relationships[relationsRead];
  auto found = set.find(id);
  if (found != set.end()) return &found->second;
  // A note part without relationships of its own reads the main ones.
  if (relationsRead != kMainRelations) {
    found = relationships[kMainRelations].find(id);
    if (found != relationships[kMainRelations].end()) return &found->second;
  }
  return nullptr;
}

void LmFormatDOCX::startDocxBinary(LmXMLTag& t) {
  binaryStart = -1;
  // A binary without a name keeps the one switchFlatPart took from its enclosing part.
  if (const std::u16string* name = t.findAttribute(kNameAttr)) binaryId = *name;
  // The text starts just after the start tag's '>'.
  binaryStart = sourceOffset + 1;
}

void LmFormatDOCX::endDocxBinary(LmXMLTag& t) {
  if (binaryStart > 0 && !binaryId.empty()) {
    // The range runs from just after the start tag up to the closing tag, end excluded. With '>'
    // at 99 and the closing tag at 500 it is 100 to 500, or 400 units of base64 that are recorded
    // by position and not copied here.
    binaryEnd = t.tagStart;
    if (binaryEnd >= binaryStart)
      appendImageRecord(backslashPath(binaryId), binaryStart, binaryEnd, kImageBase64);
  }
  // Reset so that a stray closing tag cannot record the same range again.
  binaryStart = -1;
}

}  // namespace lm
