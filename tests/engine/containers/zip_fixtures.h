// ZIP fixtures of the container tests.
#pragma once

#include "container_fixtures.h"
#include "containers/LmFilesBypassDecrypt.h"
#include "containers/LmFilesZIP.h"
#include "containers/LmZipDirectory.h"
#include "engine/formats/package_support.h"

namespace lmtest {

// A bottom layer and a ZIP layer over a fixture; the ZIP layer owns the chain.
struct ZipFixture {
  std::vector<lm::LmFileZipEntry> members;
  int32_t kind = 0;
  std::unique_ptr<lm::LmFilesZIP> zip;
};

inline ZipFixture openZipFixture(const std::string& archive, const std::u16string& member = u"",
                                 const std::u16string& extension = u".zip",
                                 int32_t codePage = 1252) {
  ZipFixture fixture;
  std::unique_ptr<lm::LmFiles> disk = openDiskFile(containerFixture(archive));
  fixture.kind = lm::scanZipDirectory(disk.get(), fixture.members, extension, codePage);
  fixture.zip = std::make_unique<lm::LmFilesZIP>();
  fixture.zip->open(member, disk.release(), &fixture.members);
  return fixture;
}

// An archive held in memory, read through the in-memory bottom layer.
struct MemoryArchive {
  explicit MemoryArchive(const std::string& bytes) : source(sourceText(bytes)) {}
  static std::u16string sourceText(const std::string& bytes) {
    std::u16string text;
    for (char c : bytes) text += static_cast<char16_t>(static_cast<uint8_t>(c));
    return text;
  }
  // A new bottom layer over the bytes; the caller owns it.
  lm::LmFilesBypassDecrypt* bottom() {
    auto* layer = new lm::LmFilesBypassDecrypt;
    layer->setSource(&source);
    EXPECT_EQ(layer->open(u"/memory/archive", nullptr, nullptr), 0);
    return layer;
  }
  int32_t scan(std::vector<lm::LmFileZipEntry>& members, const std::u16string& extension = u"") {
    std::unique_ptr<lm::LmFiles> layer(bottom());
    return lm::scanZipDirectory(layer.get(), members, extension, 1252);
  }
  lm::LmTestDecryptSource source;
};

// Text of its own for every member, so that a member put in another's
// place shows, and of numbers that pack poorly, so that the archive is more
// than the bottom layer's windows hold.
inline std::string chapterText(int32_t chapter, int32_t lines) {
  std::string text;
  uint32_t seed = static_cast<uint32_t>(chapter) + 1;
  for (int32_t line = 0; line < lines; ++line) {
    text += "<p>" + std::to_string(chapter);
    for (int32_t word = 0; word < 6; ++word)
      text += ' ' + std::to_string((seed = seed * 1103515245 + 12345) >> 20);
    text += "</p>\n";
  }
  return text;
}

inline uint32_t getLE32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

inline void putLE32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline void putLE16(std::string& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

inline size_t endRecordOf(const std::string& bytes) { return bytes.rfind("PK\x05\x06"); }

// Offsets of the central-directory headers of a well-formed archive.
inline std::vector<size_t> centralHeadersOf(const std::string& bytes) {
  std::vector<size_t> headers;
  size_t end = endRecordOf(bytes);
  size_t at = getLE32(bytes, end + 16);
  while (at < end && bytes.compare(at, 4, "PK\x01\x02") == 0) {
    headers.push_back(at);
    auto le16 = [&](size_t p) { return static_cast<uint8_t>(bytes[p]) | static_cast<uint8_t>(bytes[p + 1]) << 8; };
    at += 46 + le16(at + 28) + le16(at + 30) + le16(at + 32);
  }
  return headers;
}

}  // namespace lmtest
