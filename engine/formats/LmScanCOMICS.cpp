/*
 * Gathers a comic's title, authors, genres and series by capturing the text of a few metadata
 * elements, and takes the first image's name as the cover. Opening the format runs the whole
 * parse, in which the tag handler notes whether it is inside book-info or comicinfo and passes the
 * tag to the matching helper. An opening tag selects a field and starts the capture; the closing
 * tag files the trimmed text under that field. Tags neither helper takes go on to the base class.
 */
#include "formats/LmScanCOMICS.h"

#include "containers/LmFiles.h"
#include "core/base/LmStrings.h"
#include "model/LmCSSHtml.h"

namespace lm {

namespace {

constexpr uint32_t h(std::u16string_view name) { return hashTagName(name); }

// ComicInfo.xml lists its writers and genres in one element, comma-separated.
void appendListed(const std::u16string& text, std::vector<std::u16string>& out) {
  size_t start = 0;
  // The bound lets start equal the size, where substr still gives an empty item, so empty text or
  // a trailing comma adds nothing. "Ann, Bo," gives "Ann" and "Bo"; start then reaches 8, the
  // size, for one last empty item, and 9 ends the loop.
  while (start <= text.size()) {
    size_t comma = text.find(u',', start);
    if (comma == std::u16string::npos) comma = text.size();
    std::u16string item = text.substr(start, comma - start);
    trimWhitespace(item);
    if (!item.empty()) out.push_back(std::move(item));
    start = comma + 1;
  }
}

}  // namespace

int32_t LmScanCOMICS::openFormat(LmOpenParams* params, LmFiles* files,
                                 const LmStyleSettings* settings) {
  startComic(params, files, settings);
  directText = false;  // every unit goes through the capture
  if (cssSet) cssSet->ignoreBookLayout = 1;  // never initialised: no sheets are read
  if (files) parseRange(0, files->getSize());
  return 0;
}

void LmScanCOMICS::afterParse() {
  if (!images.empty()) coverName = images.front()->name;
  // The model holds no text, yet the scan found a book: one symbol says so
  // to the engine's check after the parse.
  store.runningPosition = 1;
}

// The title attribute is needed because a sequence element carries its series name there.
bool LmScanCOMICS::isKeptAttribute(uint32_t nameHash) {
  return nameHash == h(u"title") || LmFormatCOMICS::isKeptAttribute(nameHash);
}

bool LmScanCOMICS::handleTag(LmXMLTag& t) {
  switch (t.nameHash) {
    case h(u"book-info"):
      inBookInfo_ = !t.closing && !t.selfClosing;
      return true;
    case h(u"comicinfo"):
      inComicInfo_ = !t.closing && !t.selfClosing;
      // Joined only at the closing tag, so series and number may come in either order: "Saga" and
      // "3" give "Saga • 3".
      if (t.closing && !seriesName_.empty()) {
        series.push_back(seriesNumber_.empty() ? seriesName_
                                               : seriesName_ + u" \u2022 " + seriesNumber_);
        seriesName_.clear();
      }
      return true;
    default:
      break;
  }
  // Both vocabularies use title and genre, so the flags decide the reading: a genre in book-info
  // is one entry, in comicinfo a comma-separated list.
  if (inBookInfo_ && handleBookInfo(t)) return true;
  if (inComicInfo_ && handleComicInfo(t)) return true;
  return LmFormatCOMICS::handleTag(t);
}

// ACBF's book-info: authors and genres as in FictionBook, one title per
// language (the first counts), the series as a sequence with its number.
bool LmScanCOMICS::handleBookInfo(LmXMLTag& t) {
  const bool open = !t.closing && !t.selfClosing;
  switch (t.nameHash) {
    case h(u"author"):
      if (t.closing) {
        std::u16string name = joinNameParts(
            {&nameParts_[0], &nameParts_[1], &nameParts_[2], &nameParts_[3]});
        if (!name.empty()) authors.push_back(std::move(name));
      }
      return true;
    case h(u"last-name"):
    case h(u"first-name"):
    case h(u"middle-name"):
    case h(u"nickname"):
      if (open)
        startField(t.nameHash == h(u"last-name")    ? Field::kLastName
                   : t.nameHash == h(u"first-name") ? Field::kFirstName
                   : t.nameHash == h(u"middle-name") ? Field::kMiddleName
                                                     : Field::kNickname);
      if (t.closing) storeField();
      return true;
    case h(u"book-title"):
      if (open) startField(Field::kTitle);
      if (t.closing) storeField();
      return true;
    case h(u"genre"):
      if (open) startField(Field::kGenre);
      if (t.closing) storeField();
      return true;
    case h(u"sequence"):
      if (open) {
        // The name comes from the attribute and the number from the element's text, so the name is
        // held until storeField joins the two.
        const std::u16string* name = t.findAttribute(h(u"title"));
        seriesName_ = name ? *name : std::u16string();
        trimWhitespace(seriesName_);
        startField(Field::kSequence);
      }
      if (t.closing) storeField();
      return true;
    default:
      return false;
  }
}

bool LmScanCOMICS::handleComicInfo(LmXMLTag& t) {
  Field field = Field::kNone;
  switch (t.nameHash) {
    case h(u"title"): field = Field::kTitle; break;
    case h(u"series"): field = Field::kSeries; break;
    case h(u"number"): field = Field::kNumber; break;
    case h(u"writer"): field = Field::kWriters; break;
    case h(u"genre"): field = Field::kGenres; break;
    default: return false;
  }
  if (!t.closing && !t.selfClosing) startField(field);
  if (t.closing) storeField();
  return true;
}

void LmScanCOMICS::startField(Field field) {
  field_ = field;
  collectedText.clear();
  collectText = 1;
}

// A closing tag with no field started finds kNone, and its text is dropped.
void LmScanCOMICS::storeField() {
  collectText = 0;
  std::u16string text = std::move(collectedText);
  // A moved-from string has no guaranteed content, hence the explicit clear.
  collectedText.clear();
  trimWhitespace(text);
  switch (field_) {
    case Field::kLastName: nameParts_[0] = text; break;
    case Field::kFirstName: nameParts_[1] = text; break;
    case Field::kMiddleName: nameParts_[2] = text; break;
    case Field::kNickname:
      if (!text.empty()) nameParts_[3] = u"\"" + text + u"\"";
      break;
    case Field::kTitle:
      // An empty title doesn't count as the first: a later one can still fill it.
      if (title.empty()) title = text;
      break;
    case Field::kGenre:
      if (!text.empty()) genres.push_back(text);
      break;
    case Field::kSequence:
      if (!seriesName_.empty())
        series.push_back(text.empty() ? seriesName_ : seriesName_ + u" \u2022 " + text);
      seriesName_.clear();
      break;
    case Field::kSeries: seriesName_ = text; break;
    case Field::kNumber: seriesNumber_ = text; break;
    case Field::kWriters: appendListed(text, authors); break;
    case Field::kGenres: appendListed(text, genres); break;
    case Field::kNone: break;
  }
  // Resetting the field keeps a stray second closing tag from storing again.
  field_ = Field::kNone;
}

}  // namespace lm
