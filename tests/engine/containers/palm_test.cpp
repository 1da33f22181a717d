// PalmDOC and HUFF/CDIC decoding, trailing entries, the Palm classifier and
// the PalmDOC and placeholder layers.
#include <gtest/gtest.h>

#include <cstring>

#include "containers/LmPalmDecode.h"
#include "palm_support.h"

namespace {

using namespace lmtest;
using namespace palmbook;
using lm::LmFilesPDB;
using lm::LmFilesPDBUnk;

std::string unpack(const std::string& src, int32_t cap) {
  std::string out(size_t(cap), '\x55');
  const int32_t n = lm::palmDocUnpack(reinterpret_cast<const uint8_t*>(src.data()),
                                      reinterpret_cast<uint8_t*>(out.data()), int32_t(src.size()), cap);
  EXPECT_EQ(n, lm::palmDocUnpackedSize(reinterpret_cast<const uint8_t*>(src.data()),
                                       int32_t(src.size()), cap));
  return out.substr(0, size_t(n));
}

TEST(PalmDoc, DecodesEachKindOfCode) {
  struct Case {
    std::string src;
    int32_t cap;
    std::string out;
  } cases[] = {
      {"\x41\x80\x09", 5, "AAAAA"},  // distance 1, length 4: repeats the last byte
      {"\x41\x80\x09", 4, "A"},      // the copy would not fit: decoding ends
      {"\x41\x80\x09", 2, "A"},
      {"\xE5", 8, " e"},
      {"\xE5", 1, " "},
      {"\x7F", 8, "\x7F"},
      {std::string("\x00", 1), 8, std::string("\x00", 1)},
      {"\x05\x80\x81", 8, "\x80\x81"},  // a literal run cut by the source end
      {"\x03\xC3\xA9!", 8, "\xC3\xA9!"},
      {"ab\x80", 8, "ab"},               // a lone pair byte is skipped
      {"ab\x80\x18", 8, "ab"},           // distance 3 reaches before the start
      {"abc\x80\x18", 8, "abcabc"},
      {"", 8, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(unpack(c.src, c.cap), c.out) << c.src.size() << "/" << c.cap;
}

TEST(PalmDoc, DistanceZeroYieldsZeroBytes) {
  EXPECT_EQ(unpack(std::string("a\x80\x00", 3), 8), std::string("a\0\0\0", 4));
}

TEST(PalmDoc, TrailingEntries) {
  const uint8_t record[] = {'t', 'e', 'x', 't', 0x05, 0x81};
  EXPECT_EQ(lm::trailingEntriesSize(record, 6, 3), 3);
  EXPECT_EQ(lm::trailingEntriesSize(record, 6, 2), 1);
  EXPECT_EQ(lm::trailingEntriesSize(record, 6, 1), 2);  // (0x81 & 3) + 1
  EXPECT_EQ(lm::trailingEntriesSize(record, 6, 0), 0);
  // Sizes larger than the record are cut to it.
  const uint8_t huge[] = {0xFF};
  EXPECT_EQ(lm::trailingEntriesSize(huge, 1, 0xFFFF), 1);
}

// ---- HUFF/CDIC ----------------------------------------------------------------

// Every code 8 bits and terminal; byte b names phrase 255 - b.
std::string huffRecord(uint32_t codeWord = (255 << 8) | 0x80 | 8, uint32_t limit = 0) {
  std::string r = "HUFF" + be32(24) + be32(24) + be32(24 + 1024) + std::string(8, '\0');
  for (int i = 0; i < 256; ++i) r += be32(codeWord);
  for (int i = 0; i < 64; ++i) r += be32(limit);
  return r;
}

std::string cdicRecord(const std::vector<std::pair<std::string, bool>>& phrases, uint32_t total,
                       uint32_t bits) {
  std::string offsets, body;
  const size_t base = 2 * phrases.size();
  for (const auto& [bytes, literal] : phrases) {
    offsets += be16(uint32_t(base + body.size()));
    body += be16(uint32_t(bytes.size()) | (literal ? 0x8000 : 0)) + bytes;
  }
  return "CDIC" + be32(16) + be32(total) + be32(bits) + offsets + body;
}

struct Huff {
  lm::HuffcdicDecoder decoder;
  explicit Huff(const std::vector<std::string>& records) {
    for (size_t i = 0; i < records.size(); ++i) {
      const auto* data = reinterpret_cast<const uint8_t*>(records[i].data());
      const bool ok = i == 0 ? decoder.readHuffRecord(data, int32_t(records[i].size()))
                             : decoder.readCdicRecord(data, int32_t(records[i].size()));
      EXPECT_TRUE(ok) << i;
    }
  }
  std::string unpack(const std::string& codes) {
    return decoder.unpack(reinterpret_cast<const uint8_t*>(codes.data()), int32_t(codes.size()), 0);
  }
};

std::string codes(std::initializer_list<int> phrases) {
  std::string s;
  for (int p : phrases) s += char(255 - p);
  return s;
}

TEST(Huffcdic, DecodesLiteralAndCodedPhrases) {
  Huff h({huffRecord(), cdicRecord({{codes({1, 2}), false}, {"ab", true}, {"c", true}}, 3, 8)});
  EXPECT_EQ(h.unpack(codes({1, 0, 2, 0})), "ababccabc");
  EXPECT_EQ(h.unpack(""), "");
  EXPECT_EQ(h.unpack(codes({7})), "");  // past the dictionary: nothing
}

TEST(Huffcdic, CdicRecordsHoldAtMostTwoToTheBitsPhrases) {
  // Five phrases in all, two bits: 4 in the first record, the rest in the next.
  const std::vector<std::pair<std::string, bool>> first{{"a", true}, {"b", true}, {"c", true},
                                                        {"d", true}, {"x", true}};
  Huff h({huffRecord(), cdicRecord(first, 5, 2), cdicRecord({{"e", true}, {"f", true}}, 5, 2)});
  EXPECT_EQ(h.decoder.phraseCount(), 5u);
  EXPECT_EQ(h.unpack(codes({0, 3, 4})), "ade");
}

TEST(Huffcdic, HostileTablesEndDecoding) {
  // A phrase coded as itself, and two coded through each other: each
  // contributes nothing instead of recursing without end.
  Huff loop({huffRecord(), cdicRecord({{codes({0}), false},
                                       {codes({2}), false},
                                       {codes({1, 3}), false},
                                       {"z", true}},
                                      4, 8)});
  EXPECT_EQ(loop.unpack(codes({0, 3})), "z");
  EXPECT_EQ(loop.unpack(codes({1})), "z");
  // Code length 0 would consume no bits.
  Huff zero({huffRecord((255 << 8) | 0x80), cdicRecord({{"a", true}}, 1, 8)});
  EXPECT_EQ(zero.unpack("\x01\x02\x03"), "");
  // Non-terminal codes below every minimum code search past 32 bits.
  Huff search({huffRecord(1, 0xFFFFFFFF), cdicRecord({{"a", true}}, 1, 8)});
  EXPECT_EQ(search.unpack("\x01\x02"), "");
  // Without tables nothing decodes.
  lm::HuffcdicDecoder none;
  EXPECT_EQ(none.unpack(reinterpret_cast<const uint8_t*>("ab"), 2, 0), "");
}

TEST(Huffcdic, OutputOfOneRecordIsBounded) {
  // Phrase k doubles phrase k+1: 2^30 bytes if nothing stopped it.
  std::vector<std::pair<std::string, bool>> phrases;
  for (int k = 0; k < 30; ++k) phrases.push_back({codes({k + 1, k + 1}), false});
  phrases.push_back({"x", true});
  Huff h({huffRecord(), cdicRecord(phrases, uint32_t(phrases.size()), 8)});
  const std::string out = h.unpack(codes({0, 0, 0}));
  EXPECT_LE(out.size(), lm::HuffcdicDecoder::kMaxOutput);
  EXPECT_GT(out.size(), 1000u);
}

TEST(Huffcdic, BrokenRecordsAreRefused) {
  lm::HuffcdicDecoder d;
  const std::string shortHuff = huffRecord().substr(0, 600);
  std::string wrongLength = huffRecord();
  wrongLength[7] = 25;
  for (const std::string& r : {shortHuff, wrongLength, std::string("HUFF")})
    EXPECT_FALSE(d.readHuffRecord(reinterpret_cast<const uint8_t*>(r.data()), int32_t(r.size())));
  EXPECT_FALSE(d.hasTables());
  std::string cdic = cdicRecord({{"abc", true}}, 1, 8);
  cdic.resize(cdic.size() - 2);  // the phrase runs past the record: cut
  EXPECT_TRUE(d.readCdicRecord(reinterpret_cast<const uint8_t*>(cdic.data()), int32_t(cdic.size())));
}

TEST(Huffcdic, PhraseCountIsBoundedByTheRecord) {
  // A 3 KB record claiming far more phrases than it has offsets for.
  struct Case {
    uint32_t total, bits;
  } cases[] = {{1u << 20, 20}, {0xFFFFFFFFu, 31}};
  for (const Case& c : cases) {
    const std::string cdic = cdicRecord({{"ab", true}, {"c", true}}, c.total, c.bits) +
                             std::string(3000, '\0');
    Huff h({huffRecord(), cdic});
    EXPECT_EQ(h.decoder.phraseCount(), (cdic.size() - 16) / 2) << c.bits;
    EXPECT_EQ(h.unpack(codes({0, 1})), "abc");
  }
}

TEST(Huffcdic, PhraseBytesAreKeptOnce) {
  // Every offset of the record names the same long phrase.
  const int count = 4000;
  const std::string phrase(30000, 'p');
  std::string offsets, body = be16(0x8000 | uint32_t(phrase.size())) + phrase;
  for (int i = 0; i < count; ++i) offsets += be16(uint32_t(2 * count));
  const std::string cdic = "CDIC" + be32(16) + be32(count) + be32(12) + offsets + body;
  Huff h({huffRecord(), cdic});
  EXPECT_EQ(h.decoder.phraseCount(), size_t(count));
  // A copy a phrase would keep 4000 x 30000 bytes.
  EXPECT_LT(h.decoder.keptBytes(), 8 * cdic.size());
  EXPECT_EQ(h.unpack(codes({count - 1})), phrase);
}

TEST(Huffcdic, ExpansionsTogetherAreBounded) {
  // Phrase 0 is long; each coded phrase repeats it up to the output bound.
  const int coded = 200;
  std::vector<std::pair<std::string, bool>> phrases{{std::string(30000, 'x'), true}};
  for (int i = 0; i < coded; ++i) phrases.push_back({codes({0, 0, 0, 0, 0}), false});
  Huff h({huffRecord(), cdicRecord(phrases, uint32_t(phrases.size()), 8)});
  EXPECT_EQ(h.unpack(codes({1})).size(), lm::HuffcdicDecoder::kMaxOutput);
  for (int i = 2; i <= coded; ++i) h.unpack(codes({i}));
  ASSERT_GT(coded * lm::HuffcdicDecoder::kMaxOutput, lm::HuffcdicDecoder::kMaxExpanded);
  EXPECT_LT(h.decoder.keptBytes(),
            lm::HuffcdicDecoder::kMaxExpanded + 2 * lm::HuffcdicDecoder::kMaxOutput + (1 << 16));
  EXPECT_EQ(h.unpack(codes({coded})), "");  // past the bound: nothing
}

// ---- classifier ---------------------------------------------------------------

std::string palmHeader(const std::string& typeCreator, uint32_t compression, size_t size,
                       uint32_t encryption = 0) {
  std::string file(size, '\0');
  file.replace(60, 8, typeCreator);
  put16(file, 76, 2);
  put32(file, 78, 96);
  put32(file, 86, 120);
  put16(file, 96, compression);
  put16(file, 96 + 12, encryption);
  return file.substr(0, size);
}

int32_t detect(const std::string& bytes) {
  MemoryFiles layer(bytes);
  return lm::detectPalmType(u"", &layer, nullptr, u"");
}

TEST(PalmDetect, Kinds) {
  struct Case {
    std::string bytes;
    int32_t kind;
  } cases[] = {
      {palmHeader("TEXtREAd", 2, 255), lm::kPalmNone},
      {palmHeader("TEXtREAd", 2, 256), lm::kPalmDoc},
      {palmHeader("TEXtREAd", 258, 256), lm::kPalmDoc},
      {palmHeader("TEXtREAd", 17480, 256), lm::kPalmOther},
      {palmHeader("BOOKMOBI", 17480, 256), lm::kPalmMobi},
      {palmHeader("BOOKMOBI", 3, 256), lm::kPalmOther},
      {palmHeader("BOOKMOBI", 2, 256, 2), lm::kPalmOther},
      {palmHeader("DataPlkr", 2, 256), lm::kPalmOther},
      {palmHeader("BDOCWrdS", 0, 256), lm::kPalmOther},
      {palmHeader("BOOKMOBX", 2, 256), lm::kPalmNone},
      {std::string(300, 'x'), lm::kPalmNone},
  };
  for (const Case& c : cases) EXPECT_EQ(detect(c.bytes), c.kind) << c.bytes.substr(60, 8);

  std::string oneRecord = palmHeader("TEXtREAd", 2, 256);
  put16(oneRecord, 76, 1);
  EXPECT_EQ(detect(oneRecord), lm::kPalmNone);
  std::string lowRecord0 = palmHeader("TEXtREAd", 2, 256);
  put32(lowRecord0, 78, 59);
  EXPECT_EQ(detect(lowRecord0), lm::kPalmNone);
  std::string nearEnd = palmHeader("TEXtREAd", 2, 256);
  put32(nearEnd, 78, 250);
  EXPECT_EQ(detect(nearEnd), lm::kPalmNone);
}

// ---- PalmDOC layer ---------------------------------------------------------------

TEST(PalmDocLayer, FixturesDecodeToTheirText) {
  const std::string text = readBytes(palmFixture("palmdoc.txt"));
  ASSERT_GT(text.size(), 3 * 4096u);
  struct Case {
    const char* file;
    const char16_t* kind;
  } cases[] = {{"palmdoc.pdb", u"pdbcomp"},       {"palmdoc-sizes.pdb", u"pdbcomp"},
               {"palmdoc-plain.pdb", u"pdb"},     {"palmdoc-257.pdb", u"pdb"},
               {"palmdoc-258.pdb", u"pdbcomp"}};
  for (const Case& c : cases) {
    lm::LmFiles* file = fileLayer(palmFixture(c.file));
    EXPECT_EQ(lm::detectPalmType(u"", file, nullptr, u""), lm::kPalmDoc) << c.file;
    int32_t answer = -1;
    auto layer = openOver<LmFilesPDB>(file, &answer);
    EXPECT_EQ(answer, 0) << c.file;
    EXPECT_EQ(layer->typeName(), c.kind) << c.file;
    EXPECT_TRUE(layer->name().empty());
    EXPECT_EQ(streamOf(*layer), text) << c.file;
    // One read across the boundary of records 1 and 2.
    uint8_t across[100];
    ASSERT_EQ(layer->readRaw(4096 - 50, across, 100), 100);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(across), 100), text.substr(4096 - 50, 100));
  }
}

std::string palmDoc(const std::vector<std::string>& records, uint32_t textLength,
                    uint32_t compression = 1, uint32_t recordSize = 4096) {
  std::string head(16, '\0');
  put16(head, 0, compression);
  put32(head, 4, textLength);
  put16(head, 8, uint32_t(records.size()));
  put16(head, 10, recordSize);
  std::vector<std::string> all{head};
  all.insert(all.end(), records.begin(), records.end());
  return database("TEXtREAd", all);
}

TEST(PalmDocLayer, StatedLengthBoundsTheStream) {
  // The records hold more than the stated length: the stream keeps the
  // stated length, its last byte included.
  auto cut = openLayerBytes<LmFilesPDB>(palmDoc({"hello ", "world!"}, 10));
  EXPECT_EQ(streamOf(*cut), "hello worl");
  // Reaching the length exactly at record 1 leaves the later records out.
  auto early = openLayerBytes<LmFilesPDB>(palmDoc({"hello", "world"}, 5));
  EXPECT_EQ(streamOf(*early), "hello");
  // Records cut to the record size.
  auto sized = openLayerBytes<LmFilesPDB>(palmDoc({"abcdef", "ghijkl"}, 8, 1, 4));
  EXPECT_EQ(streamOf(*sized), "abcdghij");
}

TEST(PalmDocLayer, ASizeTableThatOverstatesARecordLosesNothingAfterIt) {
  // Plain ASCII is valid PalmDOC. The table gives record 1 one byte more
  // than it decodes to.
  const std::string first = "first record text ", second = "second record.";
  std::string head(16, '\0');
  put16(head, 0, 2);
  put32(head, 4, uint32_t(first.size() + 1 + second.size()));
  put16(head, 8, 2);
  put16(head, 10, 4096);
  head += be16(uint32_t(first.size() + 1)) + be16(uint32_t(second.size()));
  auto layer = openLayerBytes<LmFilesPDB>(database("TEXtREAd", {head, first, second}));
  EXPECT_EQ(streamOf(*layer), first + std::string(1, '\0') + second);
}

TEST(PalmDocLayer, BrokenHeadersFail) {
  std::string inside = palmDoc({"text"}, 4);
  put32(inside, 78 + 8, 78 + 16 + 2 + 8);  // record 1 inside record 0's header
  int32_t answer = 0;
  auto layer = openLayerBytes<LmFilesPDB>(inside, &answer);
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(layer->getSize(), 0);
  // Falling and far offsets are clamped: nothing is read out of bounds.
  std::string wild = palmDoc({"abc", "def", "ghi"}, 9);
  put32(wild, 78 + 16, 0x7FFFFFF0);
  put32(wild, 78 + 24, 100);
  auto clamped = openLayerBytes<LmFilesPDB>(wild, &answer);
  EXPECT_EQ(answer, 0);
  EXPECT_LE(clamped->getSize(), 9);
  streamOf(*clamped);
}

TEST(PalmDocLayer, UnknownDatabasesShowAMessage) {
  int32_t answer = -1;
  auto layer = openLayerBytes<LmFilesPDBUnk>(palmHeader("BOOKMOBI", 2, 256, 1), &answer);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(layer->typeName(), u"pdb unknown");
  EXPECT_EQ(streamOf(*layer), "Unsupported mobi format!");
  uint8_t tail[10];
  EXPECT_EQ(layer->readRaw(20, tail, 10), 4);
}

}  // namespace
