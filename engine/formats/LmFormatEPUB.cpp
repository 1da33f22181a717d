/*
 * Reads an EPUB as one growing stream of wrapped members, in which the part being parsed appends
 * the parts to read after it. The container's rootfile appends the package document, the spine tag
 * in it appends the NCX or navigation document, and the end of the package appends the chapters.
 * openPart and closePart keep the part flags that handleTag routes by, and documentKey, the base
 * of relative references and anchor names. Contents, metadata and cover are only gathered on the
 * way; afterParse settles them once the anchors of the whole book are known.
 */
#include "formats/LmFormatEPUB.h"

#include <algorithm>

#include "containers/LmFiles.h"
#include "containers/LmFilesZIPRecord.h"
#include "containers/LmMemberPath.h"
#include "core/base/LmLog.h"
#include "core/base/LmStrings.h"
#include "model/LmCSSHtml.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

// Evaluated at compile time, so names can serve as case labels; two names in one switch with equal
// hashes would not compile.
constexpr uint32_t h(std::u16string_view name) { return hashTagName(name); }

constexpr std::u16string_view kElements[] = {
    u"extfile", u"rootfile", u"item",    u"itemref", u"spine",  u"meta",  u"reference",
    u"guide",   u"title",    u"creator", u"language", u"navMap", u"navPoint", u"navLabel",
    u"text",    u"content",  u"link",    u"style",   u"html",   u"body",  u"h1",
    u"h2",      u"h3",       u"h4",      u"h5",      u"h6",     u"h7",    u"h8",
    u"h9",      u"svg",      u"img",     u"image",   u"aside",  u"a",     u"nav",
    u"ol",      u"metadata", u"manifest",
};
// Kept besides the attributes every markup parser keeps.
constexpr std::u16string_view kOwnAttributes[] = {
    u"rel",     u"toc",        u"note",     u"title",     u"content-type", u"content",
    u"media-type", u"numfiles", u"full-path", u"number",  u"properties",   u"refines",
    u"property",   u"role",
};
constexpr auto kOwnAttributesHashes = hashTagNames(kOwnAttributes);

constexpr uint32_t kIdAttr = h(u"id");
constexpr uint32_t kIdrefAttr = h(u"idref");
constexpr uint32_t kHrefAttr = h(u"href");
constexpr uint32_t kSrcAttr = h(u"src");
constexpr uint32_t kNameAttr = h(u"name");
constexpr uint32_t kTypeAttr = h(u"type");
constexpr uint32_t kRelAttr = h(u"rel");
constexpr uint32_t kTocAttr = h(u"toc");
constexpr uint32_t kContentAttr = h(u"content");
constexpr uint32_t kMediaTypeAttr = h(u"media-type");
constexpr uint32_t kFullPathAttr = h(u"full-path");
constexpr uint32_t kPropertiesAttr = h(u"properties");
constexpr uint32_t kRefinesAttr = h(u"refines");
constexpr uint32_t kPropertyAttr = h(u"property");
constexpr uint32_t kRoleAttr = h(u"role");

// Left out of kPartFlags because a notes part is shown text: its ids must still become anchors.
constexpr uint64_t kNotesPartFlag = bit(42);
constexpr uint64_t kInContainer = bit(52);
constexpr uint64_t kInPackage = bit(53);
constexpr uint64_t kInNcx = bit(54);
constexpr uint64_t kInNav = bit(55);
// The parts that describe the book instead of holding its text. While one of these flags is set,
// ids are not recorded as link targets.
constexpr uint64_t kPartFlags = kInContainer | kInPackage | kInNcx | kInNav;

constexpr int32_t kStyleSheetType = 2;

bool contains(const std::u16string* text, std::u16string_view word) {
  return text && text->find(word) != std::u16string::npos;
}

bool startsWith(const std::u16string& text, std::u16string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// True when a blank-separated list holds the word.
bool listHolds(const std::u16string* list, std::u16string_view word) {
  // Compares whole words, unlike contains. For "svg cover-image" the first word ends at 3, the
  // search resumes at 4 and the second word ends at 15, the length of the list. Runs of blanks
  // give empty words, which match no real word.
  if (!list) return false;
  for (size_t at = 0; at < list->size();) {
    const size_t end = std::min(list->find_first_of(u" \t\r\n", at), list->size());
    if (std::u16string_view(*list).substr(at, end - at) == word) return true;
    at = end + 1;
  }
  return false;
}

int32_t decimalAttribute(const LmXMLTag& t, uint32_t hash, int32_t fallback) {
  const std::u16string* value = t.findAttribute(hash);
  return value ? static_cast<int32_t>(wstringToInt(*value, 10)) : fallback;
}

}  // namespace

bool detectEPUB(LmFiles* layer) { return layer && layer->typeName() == u"epub"; }

LmFormatEPUB::LmFormatEPUB() {
  cssSet = std::make_unique<LmCSSHtml>();
  delayedLinks.reserve(1024);
}

LmFormatEPUB::~LmFormatEPUB() = default;

std::vector<std::u16string_view> LmFormatEPUB::comparedNames() {
  return comparedNamesWith(kElements, kOwnAttributes);
}

bool LmFormatEPUB::isKeptAttribute(uint32_t nameHash) {
  return containsHash(kOwnAttributesHashes, nameHash) || LmAXML::isKeptAttribute(nameHash);
}

int32_t LmFormatEPUB::openFormat(LmOpenParams* params, LmFiles* files,
                                 const LmStyleSettings* settings) {
  // The stream is loaded whole once the spine has been appended.
  beginOpen(params, files, settings, true, u"EPUB", true);
  sourceEdit = 0;
  // The low 24 bits of the open flags go to the format; the top bit is taken separately below as
  // the request to load the whole stream.
  formatFlags = static_cast<int32_t>((params ? params->flags : 0) & 0xFFFFFF);
  wholeLoad = params && (params->flags & 0x80000000u) ? 1 : 0;
  hideCover = params ? params->hideCover : 0;
  // Every part is UTF-8 unless it declares otherwise.
  setCodePageNoTable(kCodePageUtf8);
  codePageUnknown = 1;
  // Nothing shows before a content document's body.
  skipDepth = 1;
  tokenizerState = kStateRawSkip;
  documentKey.clear();
  ncxState = 0;
  ncxSource.clear();
  // One below the first level, so that the first navPoint or list raises it to 0.
  ncxDepth = -1;
  initStyleSheets(params, settings, kStyleSheetType);
  if (files) parseRange(0, -1);
  return 0;
}

int32_t LmFormatEPUB::appendBookFile(const std::u16string& reference, int32_t idref) {
  if (!files_) return -1;
  return appendBookMember(files_->findMember(normalizeMemberPath(documentKey, reference)), idref);
}

int32_t LmFormatEPUB::appendBookMember(int32_t member, int32_t idref) {
  auto* document = dynamic_cast<LmFilesZIPRecord*>(files_);
  // Only a ZIP record container can take further members; with any other, the answer is -1 and the
  // stream stays as it was.
  if (!document) return -1;
  const int32_t answer = document->addMemberAt(member, idref);
  followStreamEnd();
  return answer;
}

const LmSourceItem* LmFormatEPUB::getItem(int32_t n) {
  // Links are numbered from 1, as startEpubLink writes them into the text: "?-1." is
  // delayedLinks[0]. The pointer leads into the vector, so it must not be kept while links are
  // still being added.
  if (n <= 0 || n > static_cast<int32_t>(delayedLinks.size())) return nullptr;
  return &delayedLinks[static_cast<size_t>(n - 1)];
}

int32_t LmFormatEPUB::updateContentPosition(LmOneContent*) { return -1; }

// ---- parts -------------------------------------------------------------------------------

void LmFormatEPUB::openPart(LmXMLTag& t) {
  // Styles that the part before left open must not run on into this one.
  styleStack.popToDepth(0);
  const std::u16string* id = t.findAttribute(kIdAttr);
  // The start of a part is the target of a link to its member: the anchor
  // is named before the member becomes the document key.
  if (id && !(parserFlags & kPartFlags)) addEpubAnchor(t, *id);
  // Until this line the key is empty, cleared by closePart, so the anchor above took the bare
  // member path. That is the form resolveContents looks for when an entry has no fragment.
  documentKey = id ? *id : std::u16string();

  // A wrapper without an idref counts as a content part.
  switch (decimalAttribute(t, kIdrefAttr, kContentPart)) {
    case kContainerPart: setParserFlags(kInContainer); break;
    case kPackagePart:
      setParserFlags(kInPackage);
      if (!packageSeen) {
        // The cover paragraph, removed after the parse when the book has no
        // cover or shows it itself.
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
      break;
    case kNcxPart:
      setParserFlags(kInNcx);
      // Kept apart from documentKey, which moves on with each part: contents entries are resolved
      // against this path only after the parse.
      ncxPath = documentKey;
      break;
    case kNavPart:
      setParserFlags(kInNav);
      ncxPath = documentKey;
      ncxState = 0;
      break;
    case kNotesPart:
      setParserFlags(kNotesPartFlag);
      setParaBits(kParaPageBreakBefore);
      break;
    case kImagePart:
      // A picture in the spine has no body tag to end the skip, so it is lifted just for the
      // picture.
      saveSkipDepth();
      handleEpubImage(t);
      restoreSkipDepth();
      break;
    default: break;
  }
}

void LmFormatEPUB::closePart() {
  // Sheets belong to one part. The body tag also switched the set off, and without this the next
  // chapter's head could not link its own.
  if (cssSet) {
    cssSet->clearSheetsInUse();
    cssSet->enabled = 1;
  }
  newParagraph();
  closeNoteLink();
  applyMinMargins();
  resetMinMargins();
  // The chapters wait for the end of the package, not of the spine, because guide references may
  // follow the spine and still turn its items into notes. The NCX or navigation document was
  // appended at the spine tag and so is read before them. This must run before kInPackage is
  // cleared below.
  if ((parserFlags & kInPackage) && !packageSeen) {
    packageSeen = 1;
    appendSpine();
  }
  // A capture a part left open ends with it.
  collectText = 0;
  capture = Capture::kNone;
  newParagraph();
  if (parserFlags & (kPartFlags | kNotesPartFlag)) setParaBits(kParaPageBreakBefore);
  clearParserFlags(kPartFlags | kNotesPartFlag);
  documentKey.clear();
  inSvg = 0;
  // Set outright, not counted down, so unbalanced tags in one part cannot leave the next one's
  // head visible.
  skipDepth = 1;
}

bool LmFormatEPUB::inPackagePart() const { return (parserFlags & kInPackage) != 0; }

void LmFormatEPUB::appendSpine() {
  store.openSinglePartition();
  for (size_t i = 0; i < spine.size(); ++i) {
    const LmOneEPUBItem& item = spine[i];
    // A member is read at its first spine item only: a hostile spine that
    // names one chapter a million times cannot multiply the book.
    const auto first = spineItemOf.find(item.member);
    // For a spine of A, B, A the map holds A at 0 and B at 1. The third item finds 0, not 2, and
    // is skipped.
    if (first == spineItemOf.end() || first->second != i) {
      logText(u"epub: spine names a part twice, repeat skipped", kLogError);
      continue;
    }
    // A picture stays a picture even when the guide calls it a note.
    const int32_t role = item.picture ? kImagePart : item.note ? kNotesPart : kContentPart;
    appendBookMember(item.member, role);
  }
  // Until here coverId is the manifest id taken from a meta tag, which may stand before the
  // manifest. With the manifest complete it becomes a member path, the form packageCover hands
  // out. An id that is unknown or names something other than an image, such as a cover page, is
  // emptied so that the next candidate can win.
  if (!coverId.empty()) {
    auto found = manifest.find(coverId);
    if (found != manifest.end() && startsWith(found->second.mediaType, u"image"))
      coverId = found->second.href;
    else
      coverId.clear();
  }
  if (wholeLoad && files_) files_->loadWhole();
}

// ---- elements ------------------------------------------------------------------------------

bool LmFormatEPUB::handleTag(LmXMLTag& t) {
  // A self-closing tag is neither open nor close. Tests of !close accept it along with opening
  // tags, while tests of open leave it out.
  const bool open = !t.closing && !t.selfClosing, close = t.closing != 0;
  if (t.nameHash == h(u"extfile") && isPartWrapper(t)) {
    if (!close) openPart(t);
    // A picture part is a single empty wrapper.
    if (close || t.selfClosing) closePart();
    return true;
  }
  // Done ahead of the switch, so an element of a content document can be a link target whatever
  // its name.
  if (!(parserFlags & kPartFlags))
    if (const std::u16string* id = t.findAttribute(kIdAttr)) addEpubAnchor(t, *id);

  if ((parserFlags & kInContainer) && t.nameHash == h(u"rootfile")) {
    const std::u16string* type = t.findAttribute(kMediaTypeAttr);
    const std::u16string* path = t.findAttribute(kFullPathAttr);
    // One package document makes the book; further renditions are not read.
    if (!close && !rootfileTaken && type && *type == u"application/oebps-package+xml" && path) {
      auto* document = dynamic_cast<LmFilesZIPRecord*>(files_);
      // The count of records tells whether the append worked. A rootfile whose member cannot be
      // added leaves rootfileTaken at 0, and the next one gets its turn.
      const int32_t before = document ? document->recordCount() : 0;
      appendBookFile(normalizeMemberPath(u"\\", *path), kPackagePart);
      rootfileTaken = document && document->recordCount() > before;
    }
    return true;
  }
  // Package and NCX tags that their handlers do not know go on to the content rules below; the
  // navigation handler takes every tag.
  if ((parserFlags & kInPackage) && handlePackageTag(t, open, close)) return true;
  if ((parserFlags & kInNcx) && handleNcxTag(t, open, close)) return true;
  if (parserFlags & kInNav) return handleNavTag(t, open, close);

  switch (t.nameHash) {
    case h(u"link"):
      if (!close && cssSet) {
        const std::u16string* href = t.findAttribute(kHrefAttr);
        const std::u16string* type = t.findAttribute(kTypeAttr);
        const std::u16string* rel = t.findAttribute(kRelAttr);
        // Either attribute is enough, but rel is compared as a whole: "alternate stylesheet"
        // counts only together with the CSS type.
        if (href && ((type && *type == u"text/css") || (rel && *rel == u"stylesheet")))
          cssSet->addCSSFile(*href, documentKey, kCodePageUtf8, 0);
      }
      return true;

    case h(u"html"):
      // A code page declared by one chapter must not carry over to the next, so each starts again
      // from UTF-8.
      if (close) setCodePageNoTable(kCodePageUtf8);
      return true;

    case h(u"body"):
      // Text shows from here on. The closing tag does nothing; the skip returns with closePart.
      if (open) {
        saveSkipDepth();
        newParagraph();
        setParaBits(kParaSectionStart | kParaPageBreakBefore);
        leaveSkip();
        if (cssSet) {
          // Sheets linked inside the body are not used.
          cssSet->enabled = 0;
          cssSet->storeWorkSet();
        }
      }
      return true;

    case h(u"h1"):
    case h(u"h2"):
    case h(u"h3"):
    case h(u"h4"):
    case h(u"h5"):
    case h(u"h6"):
    case h(u"h7"):
    case h(u"h8"):
    case h(u"h9"):
      // A self-closing h2 to h9 makes the same break as a closing tag, but a self-closing h1 makes
      // none.
      if (open) {
        newParagraph();
        addLineBreak();
        setCharBits(kCharSetApart);
      } else if (close || t.nameHash != h(u"h1")) {
        newParagraph();
        addLineBreak();
      }
      return true;

    case h(u"svg"):
      // Text inside a drawing is skipped, and inSvg lets handleEpubImage lift that skip for a
      // picture. A closing tag counts only while inSvg is set, so a stray one leaves the skip
      // depth alone.
      if (open) {
        enterSkip();
        inSvg = 1;
      } else if (close && inSvg) {
        leaveSkip();
        inSvg = 0;
      }
      return true;

    case h(u"img"):
    case h(u"image"):
      if (!close) handleEpubImage(t);
      return true;

    case h(u"aside"): {
      // Footnotes are hidden, not dropped: their text and anchors are still parsed, only under the
      // hidden style.
      const bool hideNotes = settings_ && settings_->notesOff;
      if (open && hideNotes && contains(t.findAttribute(kTypeAttr), u"footnote"))
        setCharStyle(static_cast<int32_t>(kCharHidden));
      if (close) {
        closeNoteLink();
        if (hideNotes && (styleStack.charStyle() & kCharHidden))
          clearCharStyle(static_cast<int32_t>(kCharHidden));
      }
      return true;
    }

    case h(u"a"):
      // The link style is set only when startEpubLink recorded a link. A bare named anchor, or a
      // link refused for memory, keeps the look of the surrounding text.
      if (open && startEpubLink(t)) setCharStyle(static_cast<int32_t>(kCharLink));
      if (close && (styleStack.charStyle() & kCharLink))
        clearCharStyle(static_cast<int32_t>(kCharLink));
      return true;

    default:
      return LmFormatBaseHTML::handleTag(t);
  }
}

bool LmFormatEPUB::handlePackageTag(LmXMLTag& t, bool open, bool close) {
  switch (t.nameHash) {
    case h(u"item"): {
      const std::u16string* id = t.findAttribute(kIdAttr);
      const std::u16string* href = t.findAttribute(kHrefAttr);
      const std::u16string* type = t.findAttribute(kMediaTypeAttr);
      if (close || !id || !href || !type || !files_) return true;
      const int32_t index = files_->findMember(normalizeMemberPath(documentKey, *href));
      const LmFileZipEntry* entry = index >= 0 ? files_->memberEntry(index) : nullptr;
      // Items whose member is not in the package are left out, so each manifest entry carries a
      // usable member index.
      if (!entry) return true;
      // The name is stored as the container spells it, not as the href does. handleEpubImage
      // stores firstImage the same way, which lets chooseCover compare the two directly.
      manifest[*id] = LmOneEPUBIDItem{entry->name, *type, index};
      // A guess from the file name, used only when nothing better is declared. The last match wins
      // here, whereas the first item marked cover-image is the one kept below.
      if (startsWith(*type, u"image/") && href->find(u"cover") != std::u16string::npos)
        namedCover = entry->name;
      if (isCoverImageItem(t) && coverImage.empty()) coverImage = entry->name;
      if (contains(t.findAttribute(kPropertiesAttr), u"nav")) navHref = entry->name;
      return true;
    }

    case h(u"itemref"):
      if (!close)
        if (const std::u16string* idref = t.findAttribute(kIdrefAttr)) {
          // Ids are looked up at once, so the manifest has to come before the spine; an unknown id
          // is dropped.
          auto found = manifest.find(*idref);
          if (found != manifest.end()) {
            const LmOneEPUBIDItem& item = found->second;
            // Must precede the push_back, since the current size is the index the new item will
            // get. try_emplace keeps the first index of a repeated member, which appendSpine
            // relies on.
            spineItemOf.try_emplace(item.member, spine.size());
            const bool picture = item.mediaType.find(u"image/") != std::u16string::npos;
            spine.push_back(LmOneEPUBItem{item.member, picture, 0});
          }
        }
      return true;

    case h(u"spine"):
      // Only the first spine chooses the contents. A toc id that the manifest lacks is treated
      // like a missing one.
      if (open && !contentsTaken) {
        contentsTaken = 1;
        const std::u16string* toc = t.findAttribute(kTocAttr);
        auto found = toc ? manifest.find(*toc) : manifest.end();
        // The NCX gives the contents; without one, the navigation document.
        if (found != manifest.end())
          appendBookMember(found->second.member, kNcxPart);
        else if (!navHref.empty())
          appendBookFile(navHref, kNavPart);
      }
      return true;

    case h(u"meta"):
      // Two kinds of meta meet here: name="cover" is read from attributes and may be self-closing,
      // while a refinement carries its value as text and is captured by handleMetadataTag.
      if (!close) {
        const std::u16string* name = t.findAttribute(kNameAttr);
        const std::u16string* content = t.findAttribute(kContentAttr);
        if (name && *name == u"cover" && content) coverId = *content;
      }
      handleMetadataTag(t, open, close);
      return true;

    case h(u"reference"): {
      const std::u16string* href = t.findAttribute(kHrefAttr);
      const std::u16string* type = t.findAttribute(kTypeAttr);
      if (close || !href || !type || !startsWith(*type, u"note") || !files_) return true;
      // The fragment is cut off because notes are marked by whole member: "notes.xhtml#n1" marks
      // the spine item of notes.xhtml. A member outside the spine is ignored.
      std::u16string path = normalizeMemberPath(documentKey, href->substr(0, href->find(u'#')));
      const int32_t index = files_->findMember(path);
      const LmFileZipEntry* entry = index >= 0 ? files_->memberEntry(index) : nullptr;
      if (!entry) return true;
      if (const auto item = spineItemOf.find(index); item != spineItemOf.end())
        spine[item->second].note = 1;
      return true;
    }

    case h(u"guide"):
      return true;

    case h(u"title"):
    case h(u"creator"):
    case h(u"language"):
      handleMetadataTag(t, open, close);
      return true;

    default:
      return false;
  }
}

bool LmFormatEPUB::handleNcxTag(LmXMLTag& t, bool open, bool close) {
  // ncxState is a set of nested bits: 1 in navMap, 2 in a navPoint, 4 in its navLabel, 8 in the
  // label's text. A normal entry goes 1, 3, 7, 15 and back to 3 before its content tag. Each step
  // tests the exact value, so a text or content tag in another place is ignored.
  switch (t.nameHash) {
    case h(u"navMap"):
      if (open) ncxState |= 1;
      if (close) ncxState &= ~1;
      return true;

    case h(u"navPoint"):
      if (open && (ncxState == 1 || ncxState == 3)) {
        ++ncxDepth;
        if (ncxDepth == 0)
          ncxState |= 2;
        else if (!ncxSource.empty() && !ncxLabel.empty())
          recordNcxEntry(ncxDepth);
      } else if (close && ncxState == 3) {
        // Only the outermost point drops bit 2. After an inner one the state stays 3, so the
        // parent's further children are still accepted.
        if (ncxDepth > 0) {
          --ncxDepth;
        } else {
          ncxDepth = -1;
          ncxState &= ~2;
        }
      }
      return true;

    case h(u"navLabel"):
      if (open && ncxState == 3) ncxState |= 4;
      if (close && ncxState == 7) ncxState &= ~4;
      return true;

    case h(u"text"):
      if (open && ncxState == 7) {
        ncxState |= 8;
        startCapture(Capture::kNcxLabel);
      } else if (close && ncxState == 15) {
        ncxState &= ~8;
        storeCapture();
      }
      return true;

    case h(u"content"):
      // With the label already stored, the source completes the entry. A point directly under
      // navMap is recorded at depth 0, its child at depth 1.
      if (!close && ncxState == 3) {
        const std::u16string* src = t.findAttribute(kSrcAttr);
        ncxSource = src ? *src : std::u16string();
        if (!ncxSource.empty() && !ncxLabel.empty()) recordNcxEntry(ncxDepth);
      }
      return true;

    default:
      return false;
  }
}

// The EPUB 3 navigation document: the links of its "toc" nav, nested by
// their lists. Nothing of it is shown here (a spine that names it shows it
// as a content document).
bool LmFormatEPUB::handleNavTag(LmXMLTag& t, bool open, bool close) {
  switch (t.nameHash) {
    case h(u"nav"):
      // Here ncxState is only a switch, 1 inside the contents nav and 0 elsewhere, so page lists
      // and landmarks add no entries.
      if (open && contains(t.findAttribute(kTypeAttr), u"toc")) {
        ncxState = 1;
        ncxDepth = -1;
      } else if (close) {
        ncxState = 0;
      }
      break;

    case h(u"ol"):
      if (ncxState && open) ++ncxDepth;
      if (ncxState && close && ncxDepth >= 0) --ncxDepth;
      break;

    case h(u"a"):
      if (!ncxState) break;
      if (open) {
        const std::u16string* href = t.findAttribute(kHrefAttr);
        ncxSource = href ? *href : std::u16string();
        startCapture(Capture::kNavLabel);
      } else if (close && capture == Capture::kNavLabel) {
        storeCapture();
        // A link outside any list has depth -1 and is raised to the first level.
        if (!ncxSource.empty() && !ncxLabel.empty()) recordNcxEntry(std::max(ncxDepth, 0));
        // Needed when the entry was not recorded: a link without a label or target must not lend
        // its other half to the next one.
        ncxSource.clear();
        ncxLabel.clear();
      }
      break;

    default: break;
  }
  // Taking every tag keeps the links of this part from becoming links of the book.
  return true;
}

void LmFormatEPUB::recordNcxEntry(int32_t depth) {
  ncxContents.push_back(LmOneEPUBTOC{ncxSource, ncxLabel, depth});
  ncxSource.clear();
  ncxLabel.clear();
}

// ---- package metadata ----------------------------------------------------------------------

void LmFormatEPUB::handleMetadataTag(LmXMLTag& t, bool open, bool close) {
  if (close) {
    // A closing tag stores whatever capture is running; one whose opening started none finds kNone
    // and does nothing.
    if (capture != Capture::kNone) storeCapture();
    return;
  }
  if (!open) return;
  const std::u16string* id = t.findAttribute(kIdAttr);
  captureId_ = id ? *id : std::u16string();
  switch (t.nameHash) {
    case h(u"title"): startCapture(Capture::kTitle); break;
    case h(u"creator"): {
      const std::u16string* role = t.findAttribute(kRoleAttr);
      // The flag keeps a missing role apart from an empty one: storeCapture passes null for the
      // first and an empty string for the second.
      captureHasRole_ = role ? 1 : 0;
      captureRole_ = role ? *role : std::u16string();
      startCapture(Capture::kAuthor);
      break;
    }
    case h(u"language"): startCapture(Capture::kLanguage); break;
    case h(u"meta"): {
      const std::u16string* target = t.findAttribute(kRefinesAttr);
      const std::u16string* property = t.findAttribute(kPropertyAttr);
      // Without both attributes there is nothing to refine, and no capture starts.
      if (!target || !property) return;
      refinedTarget_ = *target;
      refinedProperty_ = *property;
      startCapture(Capture::kRefinement);
      break;
    }
    default: break;
  }
}

void LmFormatEPUB::settleMetadata() {
  // Waits for the end of the parse because a refinement may follow the title or author it refines.
  // An empty main title leaves the present one in place.
  std::u16string main = metadata_.mainTitle();
  if (!main.empty()) title = std::move(main);
  authors = metadata_.authors();
}

const std::u16string& LmFormatEPUB::packageCover() const {
  // From the most explicit declaration to the weakest: the cover meta, the cover-image property,
  // then the file name. The result is empty when none was found.
  return !coverId.empty() ? coverId : !coverImage.empty() ? coverImage : namedCover;
}

bool LmFormatEPUB::isCoverImageItem(const LmXMLTag& t) {
  const std::u16string* type = t.findAttribute(kMediaTypeAttr);
  return type && startsWith(*type, u"image/") &&
         listHolds(t.findAttribute(kPropertiesAttr), u"cover-image");
}

// ---- capture -------------------------------------------------------------------------------

void LmFormatEPUB::startCapture(Capture target) {
  // A capture still running is dropped, not stored: its text is cleared here.
  capture = target;
  collectedText.clear();
  collectText = 1;
}

void LmFormatEPUB::storeCapture() {
  collectText = 0;
  std::u16string text;
  // Markup that is not shown keeps its white space: fold it here.
  for (char16_t u : collectedText) {
    const bool blank = u == u' ' || u == u'\t' || u == u'\r' || u == u'\n';
    if (!blank)
      text.push_back(u);
    else if (!text.empty() && text.back() != u' ')
      text.push_back(u' ');
  }
  collectedText.clear();
  // Folding can leave one blank at the end: a line break, "The", two blanks, "Sea" and a line
  // break become "The Sea " before the trim.
  trimWhitespace(text);
  switch (capture) {
    case Capture::kTitle: metadata_.addTitle(&captureId_, text); break;
    case Capture::kAuthor:
      metadata_.addCreator(&captureId_, captureHasRole_ ? &captureRole_ : nullptr, text);
      break;
    case Capture::kRefinement: metadata_.refine(refinedTarget_, refinedProperty_, text); break;
    case Capture::kLanguage:
      language = text;
      toLowerInPlace(language);
      break;
    case Capture::kNcxLabel:
    case Capture::kNavLabel: ncxLabel = text; break;
    case Capture::kNone: break;
  }
  capture = Capture::kNone;
}

// ---- anchors, images and links ------------------------------------------------------------

void LmFormatEPUB::addEpubAnchor(LmXMLTag& t, const std::u16string& id) {
  // Ids are unique only within one member, so the path goes in front: id n1 in ch1.xhtml becomes
  // "ch1.xhtml#n1", the same form resolveContents builds.
  const std::u16string name = documentKey.empty() ? id : documentKey + u"#" + id;
  if (contains(t.findAttribute(kTypeAttr), u"footnote"))
    addLinkAt(name, store.runningPosition, 1);
  else
    addLink(name);
}

void LmFormatEPUB::handleEpubImage(LmXMLTag& t) {
  const std::u16string* reference = t.findAttribute(kSrcAttr);
  if (!reference) reference = t.findAttribute(kHrefAttr);
  if (!reference) return;
  std::u16string name = normalizeMemberPath(documentKey, *reference);
  const int32_t index = files_ ? files_->findMember(name) : -1;
  if (const LmFileZipEntry* entry = index >= 0 ? files_->memberEntry(index) : nullptr) {
    // Only a picture at the very start of the book qualifies, while the store counts a single
    // paragraph; chooseCover takes it for a cover the book shows itself.
    if (getParagraphCount() == 1 && firstImage.empty()) firstImage = entry->name;
    // A found picture is written by member index, so member 12 gives "?12."; a missing one leaves
    // its path in the text. Links use a minus sign after the question mark.
    name = u"?" + int64ToWide(index) + u".";
  }
  // Inside an svg only its picture shows.
  const bool lift = inSvg && skipDepth > 0;
  if (lift) saveSkipDepth();
  insertSymbol(kMarkImageOpen, false);
  insertString(name, false);
  insertSymbol(kMarkImageClose, false);
  if (lift) restoreSkipDepth();
}

bool LmFormatEPUB::startEpubLink(LmXMLTag& t) {
  if (const std::u16string* href = t.findAttribute(kHrefAttr)) {
    // Resolved after the parse, so counted now: a part of short links with
    // long targets would hold far more than its text.
    if (!admitModelBytes(static_cast<int64_t>(sizeof(LmDelayLink)) + heapBytes(documentKey) +
                         heapBytes(*href)))
      return false;
    // The part's path is stored with the href because documentKey will have changed by the time
    // the link is resolved.
    delayedLinks.push_back(LmDelayLink{documentKey, *href});
    insertSymbol(kMarkLinkOpen, false);
    insertString(u"?-" + int64ToWide(static_cast<int64_t>(delayedLinks.size())) + u".", false);
    insertSymbol(kMarkLinkClose, false);
    return true;
  }
  if (const std::u16string* name = t.findAttribute(kNameAttr)) addEpubAnchor(t, *name);
  return false;
}

// ---- after the parse -----------------------------------------------------------------------

// Each entry resolves to the first anchor of its name at or after the one
// the entry before matched; an entry that points back (or that nothing
// after matches) is looked for from the start, so entries sharing a target
// or given out of order still resolve.
void LmFormatEPUB::resolveContents() {
  size_t from = 0;
  for (const LmOneEPUBTOC& entry : ncxContents) {
    const size_t hash = entry.source.find(u'#');
    // The fragment keeps its "#", so path and fragment join directly into an anchor name. Without
    // one, substr(0, npos) takes the whole source as the path.
    const std::u16string fragment = hash == std::u16string::npos ? u"" : entry.source.substr(hash);
    std::u16string path = normalizeMemberPath(ncxPath, entry.source.substr(0, hash));
    const int32_t index = files_ ? files_->findMember(path) : -1;
    if (const LmFileZipEntry* member = index >= 0 ? files_->memberEntry(index) : nullptr)
      path = member->name;
    const std::u16string target = path + fragment;

    // The next link of the name from the last one found: entries come in
    // book order as a rule, and a name used twice finds its next use.
    int32_t position = -1;
    if (const int64_t i = findLinkFrom(target, from); i >= 0) {
      from = static_cast<size_t>(i);
      position = links[from]->start;
    }
    // Only a first-level entry that points at the first symbol of a paragraph starts a new page; a
    // target in mid-paragraph changes nothing.
    if (position >= 0 && entry.depth == 0) {
      const int32_t number = store.findParagraphNum(position);
      LmOneParagraph* paragraph = number >= 0 ? store.getParagraph(number) : nullptr;
      if (paragraph && paragraph->firstSymbol == position)
        paragraph->style.paraStyle |= kParaPageBreakBefore;
    }
    // An entry without a matching anchor is still listed, with position -1.
    addContent(makeContentEntry(entry.label, position, entry.depth));
  }
}

void LmFormatEPUB::chooseCover() {
  if (!packageCover().empty()) coverName = packageCover();
  if (hideCover || coverName.empty() || coverName == firstImage) {
    // The book shows its cover itself: once is enough.
    if (!firstImage.empty() && getParagraphCount() >= 2)
      store.getParagraph(1)->style.charStyle |= kCharCover;
    // The placeholder goes last, as the index 1 above counts it as paragraph 0.
    store.removeCoverParagraph();
  }
  // Comes after the decision above, so an opening picture can serve as the book's cover without
  // the placeholder being kept for it.
  if (coverName.empty() && !firstImage.empty()) coverName = firstImage;
}

void LmFormatEPUB::afterParse() {
  settleMetadata();
  // Positions are looked up while the paragraphs stand as the parse left them; chooseCover may
  // then remove one.
  if (!ncxContents.empty()) resolveContents();
  chooseCover();
  LmFormatBaseHTML::afterParse();
}

}  // namespace lm
