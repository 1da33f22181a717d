// Helpers of the package-format parser tests (EPUB, FB3, DOCX, ODT): a
// fixture opened through the container chain as the engine opens it, a
// small writer of stored ZIP archives for books made at test time, and the
// words of a model's text for the comparison with pandoc.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "containers/LmFiles.h"
#include "core/base/LmCharTable.h"
#include "core/base/LmStrings.h"
#include "core/engine/LmContainerChain.h"
#include "golden_support.h"
#include "model/LmDefaultStyles.h"
#include "support/fixtures.h"

namespace lmtest {

struct PackageOptions {
  uint32_t flags = 0;
  uint8_t hideCover = 0;
  uint8_t notesOff = 0;
  int64_t maxModelBytes = lm::LmFormat::kMaxModelBytes;
};

// A parser opened over a book file through the container chain. The chain
// is released before the parser, as the engine does.
template <typename Parser>
struct PackageBook {
  std::unique_ptr<lm::LmStyleSettings> settings = std::make_unique<lm::LmStyleSettings>();
  std::unique_ptr<Parser> book = std::make_unique<Parser>();
  std::unique_ptr<lm::LmFiles> top;
  bool opened = false;

  // A fixture of tests/fixtures/formats, or an absolute path.
  explicit PackageBook(const std::string& fixture, PackageOptions options = {}) {
    settings->tableMode = 1;
    settings->notesOff = options.notesOff;
    const std::string path = fixture[0] == '/' ? fixture : fixturePath("formats/" + fixture);
    LmOpenParams params{};
    params.requestedCodePage = -1;
    params.defaultCodePage = 1251;
    lm::LmChain chain = lm::buildContainerChain(lm::fromUtf8(path), params, false);
    if (chain.outcome != lm::LmChain::kBuilt) return;
    top = std::move(chain.top);
    params.flags = 0x80000000u | options.flags;
    params.hideCover = options.hideCover;
    book->maxModelBytes = options.maxModelBytes;
    book->openFormat(&params, top.get(), settings.get());
    book->finishParse();
    opened = true;
  }
  Parser* operator->() const { return book.get(); }
};

// Raw deflate data of the bytes (as ZIP members hold it).
inline std::string deflated(const std::string& data) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// A member of an archive made at test time: stored, or deflate data that
// decodes to `data` (packed, when given, in place of data's own).
struct ZipMember {
  std::string name;
  std::string data;
  bool deflate = true;
  std::string packed = {};
};

inline void appendLE16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}

inline void appendLE32(std::string& s, uint32_t v) {
  appendLE16(s, v & 0xFFFF);
  appendLE16(s, v >> 16);
}

// A member's local header, or its central-directory header naming the
// local one at `local`.
inline std::string memberHeader(const std::string& name, const std::string& data, int method,
                                size_t packedSize, size_t size, bool central, size_t local = 0) {
  const uint32_t crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  std::string s;
  appendLE32(s, central ? 0x02014b50 : 0x04034b50);
  if (central) appendLE16(s, 20);
  appendLE16(s, 20);
  appendLE16(s, 0);  // flags
  appendLE16(s, static_cast<uint32_t>(method));
  appendLE32(s, 0);  // time and date
  appendLE32(s, crc);
  appendLE32(s, static_cast<uint32_t>(packedSize));
  appendLE32(s, static_cast<uint32_t>(size));
  appendLE16(s, static_cast<uint32_t>(name.size()));
  appendLE16(s, 0);
  if (central) {
    appendLE16(s, 0);
    appendLE16(s, 0);
    appendLE16(s, 0);
    appendLE32(s, 0);
    appendLE32(s, static_cast<uint32_t>(local));
  }
  return s + name;
}

inline std::string centralHeader(const std::string& name, const std::string& data, int method,
                                 size_t packedSize, size_t size, size_t local) {
  return memberHeader(name, data, method, packedSize, size, true, local);
}

// The archive of the local parts (local headers and data) and the central
// directory that follows them.
inline std::string closeArchive(std::string locals, const std::string& directory,
                                size_t entries) {
  const uint32_t directoryStart = static_cast<uint32_t>(locals.size());
  locals += directory;
  appendLE32(locals, 0x06054b50);
  appendLE16(locals, 0);
  appendLE16(locals, 0);
  appendLE16(locals, static_cast<uint32_t>(entries));
  appendLE16(locals, static_cast<uint32_t>(entries));
  appendLE32(locals, static_cast<uint32_t>(directory.size()));
  appendLE32(locals, directoryStart);
  appendLE16(locals, 0);
  return locals;
}

inline std::string zipOf(const std::vector<ZipMember>& members) {
  std::string locals, directory;
  for (const ZipMember& member : members) {
    const int method = member.deflate ? 8 : 0;
    const std::string packed = !member.deflate       ? member.data
                               : member.packed.empty() ? deflated(member.data)
                                                       : member.packed;
    const size_t local = locals.size();
    locals += memberHeader(member.name, member.data, method, packed.size(), member.data.size(),
                           false) + packed;
    directory += centralHeader(member.name, member.data, method, packed.size(),
                               member.data.size(), local);
  }
  return closeArchive(locals, directory, members.size());
}

// The bytes of a ZIP archive of the members, stored or deflated.
inline std::string zipBytes(const std::vector<std::pair<std::string, std::string>>& members,
                            bool deflate) {
  std::vector<ZipMember> zipMembers;
  for (const auto& [name, data] : members) zipMembers.push_back({name, data, deflate});
  return zipOf(zipMembers);
}

// A book of many chapters for EPUB tests: the container document, then a
// member OPS/text/cN.xhtml for each chapter with the page the function
// makes of its number, and the manifest items and spine references of the
// chapters, in order or last first. The test adds the package document
// (OPS/book.opf) and what else it needs.
struct ChapteredBook {
  std::vector<std::pair<std::string, std::string>> members;
  std::string manifest, spine;
};

template <typename PageOf>
ChapteredBook chapteredBook(int chapters, PageOf pageOf, bool lastFirst = false) {
  ChapteredBook book;
  book.members = {{"mimetype", "application/epub+zip"},
                  {"META-INF/container.xml",
                   "<container><rootfiles><rootfile full-path=\"OPS/book.opf\" "
                   "media-type=\"application/oebps-package+xml\"/></rootfiles></container>"}};
  for (int i = 1; i <= chapters; ++i) {
    const std::string n = std::to_string(i);
    book.manifest += "<item id=\"c" + n + "\" href=\"text/c" + n +
                     ".xhtml\" media-type=\"application/xhtml+xml\"/>";
    const std::string reference = "<itemref idref=\"c" + n + "\"/>";
    book.spine = lastFirst ? reference + book.spine : book.spine + reference;
    book.members.push_back({"OPS/text/c" + n + ".xhtml", pageOf(n)});
  }
  return book;
}

// Writes a ZIP archive of stored members.
inline void writeStoredZip(const std::string& path,
                           const std::vector<std::pair<std::string, std::string>>& members) {
  std::ofstream(path, std::ios::binary) << zipBytes(members, false);
}

// ---- the comparison with pandoc -------------------------------------------------------

inline bool havePandoc() { return std::system("command -v pandoc >/dev/null 2>&1") == 0; }

// Standalone: with the title block pandoc's reader takes from the text.
inline std::string runPandoc(const std::string& from, const std::string& path, bool standalone) {
  const std::string command = std::string("pandoc ") + (standalone ? "-s " : "") + "-f " + from +
                              " -t plain --wrap=none '" + path + "' 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// Maximal runs of letters and digits, lower-cased. Words of digits alone are
// left out: pandoc numbers ordered lists and notes, the engine shows list
// nesting and note links without numbers of its own.
inline void appendWords(std::u16string_view text, std::vector<std::u16string>& words) {
  std::u16string word;
  auto flush = [&] {
    bool digits = true;
    for (char16_t u : word) digits = digits && u >= u'0' && u <= u'9';
    if (!word.empty() && !digits) words.push_back(word);
    word.clear();
  };
  for (char16_t u : text) {
    if (lm::isLetterOrDigit(u))
      word += lm::toLowerChar(u);
    else
      flush();
  }
  flush();
}

// What a reader sees of a paragraph: no style codes, no hidden names.
inline std::u16string shownText(std::u16string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (lm::isHiddenOpen(u)) {
      while (i < text.size() && !lm::isHiddenClose(text[i])) ++i;
      out += u' ';
      continue;
    }
    out += (u < 32 || lm::isInBandCode(u)) ? u' ' : u;
  }
  return out;
}

// The words of the paragraphs that begin at or after a position.
inline std::vector<std::u16string> modelWords(const lm::LmFormat& model, int32_t from = 0) {
  std::vector<std::u16string> words;
  for (int32_t i = 0; i < model.getParagraphCount(); ++i)
    if (model.store.getParagraph(i)->firstSymbol >= from)
      appendWords(shownText(model.store.getParagraph(i)->text), words);
  return words;
}

inline std::vector<std::u16string> pandocWords(const std::string& from, const std::string& path,
                                               bool standalone = false) {
  std::vector<std::u16string> words;
  appendWords(lm::fromUtf8(runPandoc(from, path, standalone)), words);
  return words;
}

// Removes the first run of these words (what pandoc shows and the engine
// does not, such as a picture's description).
inline void eraseWords(std::vector<std::u16string>& words, const std::vector<std::u16string>& run) {
  for (size_t i = 0; i + run.size() <= words.size(); ++i)
    if (std::equal(run.begin(), run.end(), words.begin() + static_cast<std::ptrdiff_t>(i))) {
      words.erase(words.begin() + static_cast<std::ptrdiff_t>(i),
                  words.begin() + static_cast<std::ptrdiff_t>(i + run.size()));
      return;
    }
}

// Where two word lists first part, for a test message; empty when equal.
inline std::string firstDifference(const std::vector<std::u16string>& ours,
                                   const std::vector<std::u16string>& theirs) {
  size_t same = 0;
  while (same < ours.size() && same < theirs.size() && ours[same] == theirs[same]) ++same;
  if (same == ours.size() && same == theirs.size()) return "";
  auto around = [same](const std::vector<std::u16string>& words) {
    std::string out;
    for (size_t i = same > 3 ? same - 3 : 0; i < words.size() && i < same + 6; ++i)
      out += (i == same ? "[" : "") + lm::toUtf8(words[i]) + (i == same ? "] " : " ");
    return out;
  };
  return "the word lists part at word " + std::to_string(same) + ": ours " + around(ours) +
         "/ pandoc's " + around(theirs);
}

}  // namespace lmtest
