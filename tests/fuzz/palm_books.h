// Palm database and MOBI books built in memory, for the container tests and
// the fuzz targets: a database from its records, a MOBI header record with
// the fields the layer reads, and INDX index records.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace palmbook {

inline void put16(std::string& s, size_t at, uint32_t v) {
  if (s.size() < at + 2) s.resize(at + 2, '\0');
  s[at] = char(v >> 8);
  s[at + 1] = char(v);
}

inline void put32(std::string& s, size_t at, uint32_t v) {
  put16(s, at, v >> 16);
  put16(s, at + 2, v & 0xFFFF);
}

inline std::string be16(uint32_t v) {
  std::string s;
  put16(s, 0, v);
  return s;
}

inline std::string be32(uint32_t v) {
  std::string s;
  put32(s, 0, v);
  return s;
}

// Header, record list, two pad bytes, records.
inline std::string database(const std::string& typeCreator, const std::vector<std::string>& records) {
  std::string file(78, '\0');
  file.replace(0, 4, "book");
  file.replace(60, 8, typeCreator.substr(0, 8));
  put16(file, 76, uint32_t(records.size()));
  size_t offset = 78 + 8 * records.size() + 2;
  for (size_t i = 0; i < records.size(); ++i) {
    file += be32(uint32_t(offset)) + be32(uint32_t(2 * i));
    offset += records[i].size();
  }
  file += std::string(2, '\0');
  for (const std::string& r : records) file += r;
  return file;
}

constexpr uint32_t kNone = 0xFFFFFFFF;

struct MobiFields {
  uint32_t compression = 1;
  uint32_t textLength = 0;
  uint32_t textRecords = 1;
  uint32_t recordSize = 4096;
  uint32_t encryption = 0;
  uint32_t headerLength = 232;
  uint32_t encoding = 65001;
  uint32_t version = 6;
  uint32_t firstNonBook = kNone;
  std::string fullName;
  uint32_t firstImage = kNone;
  uint32_t huffRecord = 0, huffCount = 0;
  std::string exth;  // EXTH records (type, length, data) without the EXTH head
  uint32_t exthCount = 0;
  uint32_t lastContent = 0xFFFF;  // versions below 8
  uint32_t fdst = kNone;          // version 8 and above
  uint32_t fdstCount = 0;
  uint32_t extraFlags = 0;
  uint32_t ncx = kNone;
  uint32_t fragment = kNone;
};

inline std::string exthRecord(uint32_t type, const std::string& data) {
  return be32(type) + be32(uint32_t(data.size() + 8)) + data;
}

// Record 0: the PalmDOC header, the MOBI header, the EXTH header and the
// full name.
inline std::string mobiRecord0(const MobiFields& f) {
  std::string r(16 + f.headerLength, '\0');
  put16(r, 0, f.compression);
  put32(r, 4, f.textLength);
  put16(r, 8, f.textRecords);
  put16(r, 10, f.recordSize);
  put16(r, 12, f.encryption);
  r.replace(16, 4, "MOBI");
  put32(r, 20, f.headerLength);
  put32(r, 24, 2);
  put32(r, 28, f.encoding);
  put32(r, 36, f.version);
  for (size_t at = 40; at < 80; at += 4) put32(r, at, kNone);
  put32(r, 80, f.firstNonBook);
  put32(r, 108, f.firstImage);
  put32(r, 112, f.huffRecord);
  put32(r, 116, f.huffCount);
  put32(r, 128, f.exth.empty() ? 0 : 0x40);
  if (f.version >= 8) {
    put32(r, 192, f.fdst);
  } else {
    put16(r, 192, 1);
    put16(r, 194, f.lastContent);
  }
  put32(r, 196, f.fdstCount);
  put32(r, 240, f.extraFlags);
  put32(r, 244, f.ncx);
  if (f.headerLength >= 236) put32(r, 248, f.fragment);
  r.resize(16 + f.headerLength);
  if (!f.exth.empty())
    r += "EXTH" + be32(uint32_t(12 + f.exth.size())) + be32(f.exthCount) + f.exth;
  put32(r, 84, uint32_t(r.size()));
  put32(r, 88, uint32_t(f.fullName.size()));
  r += f.fullName + std::string(2, '\0');
  return r;
}

// A KF8 book of uncompressed text (one record, at most 4096 bytes) made of
// the given flows, flow 0 the markup, their bounds in the FDST record after
// the text.
inline std::string flowBook(const std::vector<std::string>& flows) {
  MobiFields f;
  f.version = 8;
  f.headerLength = 240;
  f.firstNonBook = 2;
  f.fdst = 3;
  f.fdstCount = uint32_t(flows.size());
  std::string text, table = "FDST" + be32(12) + be32(uint32_t(flows.size()));
  for (const std::string& flow : flows) {
    table += be32(uint32_t(text.size()));
    text += flow;
    table += be32(uint32_t(text.size()));
  }
  f.textLength = uint32_t(text.size());
  return database("BOOKMOBI", {mobiRecord0(f), text, "", table});
}

// ---- indexes --------------------------------------------------------------

struct Tag {
  uint8_t tag, valuesPerEntry, mask, endFlag;
};

// Forward-encoded number: 7 bits a byte, the last byte marked.
inline std::string forward(uint32_t v) {
  std::string out(1, char(0x80 | (v & 0x7F)));
  for (v >>= 7; v; v >>= 7) out.insert(out.begin(), char(v & 0x7F));
  return out;
}

// The header record: TAGX at offset 192.
inline std::string indxHeader(const std::vector<Tag>& tags, uint32_t controlBytes,
                              uint32_t dataRecords, uint32_t total, uint32_t cncx = 0) {
  std::string r(192, '\0');
  r.replace(0, 4, "INDX");
  put32(r, 4, 192);
  put32(r, 24, dataRecords);
  put32(r, 36, total);
  put32(r, 52, cncx);
  r += "TAGX" + be32(uint32_t(12 + 4 * tags.size())) + be32(controlBytes);
  for (const Tag& t : tags) r += std::string{char(t.tag), char(t.valuesPerEntry), char(t.mask), char(t.endFlag)};
  return r;
}

// One entry: label, control bytes and values, already encoded.
inline std::string indxEntry(const std::string& label, const std::string& controlAndValues) {
  return std::string(1, char(label.size())) + label + controlAndValues;
}

inline std::string indxData(const std::vector<std::string>& entries) {
  std::string r(192, '\0');
  r.replace(0, 4, "INDX");
  put32(r, 4, 192);
  put32(r, 24, uint32_t(entries.size()));
  std::vector<uint32_t> offsets;
  for (const std::string& e : entries) {
    offsets.push_back(uint32_t(r.size()));
    r += e;
  }
  put32(r, 20, uint32_t(r.size()));
  r += "IDXT";
  for (uint32_t o : offsets) r += be16(o);
  return r;
}

// A MOBI book of uncompressed text whose NCX index (and for version 8 the
// fragment index) are the given records, placed after the text record.
struct IndexedBook {
  std::string text = "<html><body><p>text</p></body></html>";
  std::vector<std::string> ncx;
  std::vector<std::string> fragments;
  std::vector<std::string> cncx;  // appended after the NCX records
};

inline std::string indexedBook(const IndexedBook& b) {
  MobiFields f;
  f.textLength = uint32_t(b.text.size());
  f.firstNonBook = 2;
  f.version = b.fragments.empty() ? 6 : 8;
  f.headerLength = 240;
  std::vector<std::string> records{"", b.text};
  if (!b.ncx.empty()) {
    f.ncx = uint32_t(records.size());
    records.insert(records.end(), b.ncx.begin(), b.ncx.end());
    records.insert(records.end(), b.cncx.begin(), b.cncx.end());
  }
  if (!b.fragments.empty()) {
    f.fragment = uint32_t(records.size());
    records.insert(records.end(), b.fragments.begin(), b.fragments.end());
  }
  records[0] = mobiRecord0(f);
  return database("BOOKMOBI", records);
}

}  // namespace palmbook
