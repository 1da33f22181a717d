#include "containers/LmZipDirectory.h"

#include <algorithm>
#include <array>
#include <climits>
#include <iterator>
#include <map>
#include <string_view>

#include "containers/LmFiles.h"
#include "containers/LmWholeInflate.h"
#include "core/base/LmLog.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
// Records that may follow the directory before the end record.
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kDigitalSignature = 0x05054b50;
constexpr int32_t kCentralHeaderSize = 46;
constexpr int32_t kLocalHeaderSize = 30;
// The end record (22 bytes) and the longest comment it can have.
constexpr int32_t kEndSearchWindow = 22 + 65535;
constexpr int32_t kMaxNameBytes = 254;
// Deflate cannot expand data by more than this factor.
constexpr int64_t kMaxDeflateRatio = 1032;

uint32_t le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t le32(const uint8_t* p) { return le16(p) | (le16(p + 2) << 16); }
uint64_t le64(const uint8_t* p) { return le32(p) | (uint64_t{le32(p + 4)} << 32); }

struct KindRow {
  std::u16string_view member;
  std::u16string_view extension;
  int32_t kind;
};

constexpr std::array<KindRow, 4> kKindRows = {{
    {u"\\content.xml", u".odt", kZipODT},
    {u"\\word\\document.xml", u".docx", kZipDOCX},
    {u"\\META-INF\\container.xml", u".epub", kZipEPUB},
    {u"\\fb3\\body.xml", u".fb3", kZipFB3},
}};

// getBuffer at a 64-bit position; nothing past the 32-bit range.
int32_t readAt(LmFiles* layer, int64_t position, uint8_t* destination, int32_t length) {
  if (position < 0 || position > INT32_MAX) return 0;
  return layer->getBuffer(static_cast<int32_t>(position), destination, length);
}

void logSkipped(std::u16string_view reason, int64_t headerPosition) {
  std::u16string text = u"zip member skipped (";
  text += reason;
  text += u") at";
  logNumber(text, headerPosition, kLogError);
}

bool hasSignatureNearStart(LmFiles* layer) {
  for (int32_t p = 0; p < 16; ++p)
    if (layer->getByte(p) == 'P' && layer->getByte(p + 1) == 'K') return true;
  return false;
}

// Position of the end-of-central-directory record, or -1.
int32_t findEndRecord(LmFiles* layer) {
  int32_t size = layer->getSize();
  int32_t lowest = std::max(0, size - kEndSearchWindow);
  for (int32_t p = size - 16; p >= lowest; --p) {
    if (layer->getByte(p) == 'P' && layer->getByte(p + 1) == 'K' && layer->getByte(p + 2) == 5 &&
        layer->getByte(p + 3) == 6)
      return p;
  }
  return -1;
}

// The sizes of the ZIP64 extended-information block, when the extra field
// holds one with both.
bool readZip64Sizes(const uint8_t* extra, int32_t length, uint64_t& uncompressed,
                    uint64_t& compressed) {
  int32_t p = 0;
  while (p + 4 <= length) {
    uint32_t id = le16(extra + p);
    int32_t blockLength = static_cast<int32_t>(le16(extra + p + 2));
    if (p + 4 + blockLength > length) return false;
    if (id == 1) {
      if (blockLength < 16) return false;
      uncompressed = le64(extra + p + 4);
      compressed = le64(extra + p + 12);
      return true;
    }
    p += 4 + blockLength;
  }
  return false;
}

struct CentralEntry {
  uint32_t flags;
  uint32_t method;
  uint64_t compressedSize;
  uint64_t uncompressedSize;
  uint32_t localHeader;
};

// A directory entry that names a member the reader could list, held until
// its local header has been read.
struct Candidate {
  CentralEntry entry;
  int64_t headerPosition;
  std::u16string name;
  std::u16string_view refusal;  // why the directory's fields alone refuse it
  int64_t dataOffset = -1;      // behind the local header; -1 when there is none
};

// Why the sizes, method or flags make the member unreadable; empty when
// they do not.
std::u16string_view refusalOf(const CentralEntry& entry) {
  // Sizes from a zip64 extra field can be empty where the header's were not.
  if (entry.uncompressedSize == 0 || entry.compressedSize == 0) return u"empty";
  if (entry.uncompressedSize > static_cast<uint64_t>(kMaxZipMemberSize) ||
      entry.compressedSize > static_cast<uint64_t>(INT32_MAX))
    return u"too large";
  if (entry.method == 0 && entry.compressedSize != entry.uncompressedSize)
    return u"stored sizes differ";
  if (entry.method == 8 && entry.uncompressedSize > entry.compressedSize * kMaxDeflateRatio + 64)
    return u"size not believable";
  if (entry.flags & 1) return u"encrypted";
  return {};
}

// Reads the local headers of the candidates the directory does not refuse,
// in the order of their offsets: in a stream inflated on the fly (an
// archive inside a deflated member) every read goes forwards, where the
// directory's order could send each one back to the stream's start.
void readLocalHeaders(LmFiles* layer, std::vector<Candidate>& candidates, const LmZipBody* body) {
  std::vector<uint32_t> order;
  for (size_t i = 0; i < candidates.size(); ++i)
    if (candidates[i].refusal.empty()) order.push_back(static_cast<uint32_t>(i));
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return candidates[a].entry.localHeader < candidates[b].entry.localHeader;
  });
  for (uint32_t i : order) {
    Candidate& candidate = candidates[i];
    uint8_t copy[kLocalHeaderSize];
    const uint8_t* local = body ? body->bytesAt(candidate.entry.localHeader, kLocalHeaderSize)
                                : nullptr;
    if (!local &&
        readAt(layer, candidate.entry.localHeader, copy, kLocalHeaderSize) == kLocalHeaderSize)
      local = copy;
    if (local && le32(local) == kLocalHeaderSignature)
      candidate.dataOffset = int64_t{candidate.entry.localHeader} + kLocalHeaderSize +
                             le16(local + 26) + le16(local + 28);
  }
}

// Checks the candidate and finds its data; false (with a log line) for a
// member that cannot be read.
bool locateData(const Candidate& candidate, int64_t layerSize, LmFileZipEntry& member) {
  std::u16string_view refusal = candidate.refusal;
  const CentralEntry& entry = candidate.entry;
  if (refusal.empty() && candidate.dataOffset < 0) refusal = u"no local header";
  if (refusal.empty() &&
      candidate.dataOffset + static_cast<int64_t>(entry.compressedSize) > layerSize)
    refusal = u"data past the end";
  if (!refusal.empty()) {
    logSkipped(refusal, candidate.headerPosition);
    return false;
  }
  member.uncompressedSize = static_cast<int32_t>(entry.uncompressedSize);
  member.compressedSize = static_cast<int32_t>(entry.compressedSize);
  member.dataOffset = static_cast<int32_t>(candidate.dataOffset);
  member.method = static_cast<int32_t>(entry.method);
  member.flags = static_cast<int32_t>(entry.flags);
  return true;
}

// Decodes up to the first zero byte; units that give no character are left out.
std::u16string decodeName(const uint8_t* bytes, int32_t length, int32_t codePage) {
  int32_t end = 0;
  while (end < length && bytes[end] != 0) ++end;
  // A unit takes at least a byte: room for them all at once, so that an
  // archive of many members does not keep each name in twice its room.
  std::u16string name;
  name.reserve(static_cast<size_t>(end));
  int32_t position = 0;
  while (position < end)
    if (char16_t c = decodeChar(codePage, bytes, end, position)) name += c;
  return name;
}

// The member name with a leading '\' and '\' separators, cut to 254 bytes.
std::u16string readMemberName(LmFiles* layer, int64_t position, uint32_t length,
                              uint32_t flags, int32_t codePage) {
  uint8_t bytes[kMaxNameBytes + 1];
  int32_t wanted = static_cast<int32_t>(std::min<uint32_t>(length, kMaxNameBytes));
  int32_t got = readAt(layer, position, bytes + 1, wanted);
  int32_t start = got > 0 && (bytes[1] == '/' || bytes[1] == '\\') ? 1 : 0;
  bytes[0] = '\\';
  for (int32_t i = 1; i <= got; ++i)
    if (bytes[i] == '/') bytes[i] = '\\';
  return decodeName(bytes + start, got + 1 - start, (flags & 0x800) ? kCodePageUtf8 : codePage);
}

int32_t kindOfMember(const std::u16string& name, const std::u16string& extension) {
  int32_t kind = 0;
  for (const KindRow& row : kKindRows)
    if (name == row.member && (extension.empty() || extension == row.extension)) kind = row.kind;
  return kind;
}

struct DirectoryReading {
  int32_t entries = 0;   // met, the passed over included
  int64_t brokenAt = -1;  // where a record that belongs to no directory was met
};

// Reads the directory's entries forwards from its start. Entries of another
// method or without sizes are passed over, the others become candidates.
DirectoryReading readCentralDirectory(LmFiles* layer, int64_t position, int32_t endRecord,
                                      int32_t nameCodePage, std::vector<Candidate>& candidates) {
  DirectoryReading reading;
  while (position < endRecord) {
    int64_t headerPosition = position;
    uint8_t header[kCentralHeaderSize];
    bool complete = readAt(layer, position, header, kCentralHeaderSize) == kCentralHeaderSize;
    uint32_t signature = complete ? le32(header) : 0;
    if (signature != kCentralHeaderSignature) {
      if (signature != kZip64EndSignature && signature != kDigitalSignature)
        reading.brokenAt = headerPosition;
      break;
    }
    position += kCentralHeaderSize;
    ++reading.entries;
    uint32_t nameLength = le16(header + 28);
    uint32_t extraLength = le16(header + 30);
    uint32_t commentLength = le16(header + 32);
    if (nameLength == 0) break;
    CentralEntry entry{le16(header + 8), le16(header + 10), le32(header + 20),
                       le32(header + 24), le32(header + 42)};
    if ((entry.method != 0 && entry.method != 8) || entry.compressedSize == 0 ||
        entry.uncompressedSize == 0) {
      position += nameLength + extraLength + commentLength;
      continue;
    }
    std::u16string name =
        readMemberName(layer, position, nameLength, entry.flags, nameCodePage);
    position += nameLength;
    if (entry.compressedSize == 0xFFFFFFFF && entry.uncompressedSize == 0xFFFFFFFF &&
        extraLength >= 20) {
      std::vector<uint8_t> extra(extraLength);
      int32_t got = readAt(layer, position, extra.data(), static_cast<int32_t>(extraLength));
      readZip64Sizes(extra.data(), got, entry.uncompressedSize, entry.compressedSize);
    }
    position += extraLength + commentLength;
    candidates.push_back({entry, headerPosition, std::move(name), refusalOf(entry)});
  }
  return reading;
}

// An EPUB's body, read at one go where that costs no more than reading its
// members' headers through the windows: the layer reads runs directly, the
// members lie a window apart or closer, and the bytes fit one huge page.
void readPackageBody(LmFiles* layer, const std::vector<Candidate>& candidates,
                     int64_t directoryStart, const std::u16string& extension, LmZipBody& body) {
  if (!layer->readsRunsDirectly()) return;
  bool package = false;
  int64_t first = INT64_MAX;
  int64_t readable = 0;
  for (const Candidate& candidate : candidates) {
    package = package || kindOfMember(candidate.name, extension) == kZipEPUB;
    if (!candidate.refusal.empty()) continue;
    first = std::min<int64_t>(first, candidate.entry.localHeader);
    ++readable;
  }
  const int64_t length = directoryStart - first;
  if (!package || readable == 0 || length <= 0 || directoryStart > layer->getSize() ||
      length > static_cast<int64_t>(kLargeBlockMapping) || length > readable * LmFiles::kWindowSize)
    return;
  LargeBlock bytes = allocatePackedRoom(static_cast<size_t>(length));
  if (!bytes || readAt(layer, first, bytes.get(), static_cast<int32_t>(length)) != length) return;
  body.start = first;
  body.length = static_cast<size_t>(length);
  body.bytes = std::move(bytes);
}

}  // namespace

bool beginsAsZipArchive(LmFiles* layer) {
  if (!layer) return false;
  for (int32_t p = 0; p < 16; ++p)
    if (layer->getByte(p) == 'P' && layer->getByte(p + 1) == 'K')
      return layer->getByte(p + 2) == 3 && layer->getByte(p + 3) == 4;
  return false;
}

int32_t scanZipDirectory(LmFiles* layer, std::vector<LmFileZipEntry>& members,
                         const std::u16string& extension, int32_t nameCodePage,
                         LmZipBody* body) {
  int32_t size = layer->getSize();
  if (size < 16 || !hasSignatureNearStart(layer)) return kZipNone;
  int32_t endRecord = findEndRecord(layer);
  if (endRecord < 0) return kZipNone;
  uint8_t offsetBytes[4] = {0, 0, 0, 0};
  layer->getBuffer(endRecord + 16, offsetBytes, 4);

  // The directory is read whole before any local header: read by turns, the
  // two would push each other out of the layer's windows.
  std::vector<Candidate> candidates;
  const DirectoryReading directory =
      readCentralDirectory(layer, le32(offsetBytes), endRecord, nameCodePage, candidates);
  if (body) readPackageBody(layer, candidates, le32(offsetBytes), extension, *body);
  readLocalHeaders(layer, candidates, body);

  int32_t kind = kZipPlain;
  int32_t accepted = 0;
  // The byte ranges the accepted members take, by start: in an archive each
  // member has bytes of its own, and members that share theirs would turn a
  // few kilobytes into as many copies of their data as the directory lists.
  std::map<int64_t, int64_t> taken;
  for (Candidate& candidate : candidates) {
    LmFileZipEntry member;
    if (!locateData(candidate, size, member)) continue;
    const int64_t start = candidate.entry.localHeader;
    const int64_t end = int64_t{member.dataOffset} + member.compressedSize;
    auto next = taken.lower_bound(start);
    if ((next != taken.end() && next->first < end) ||
        (next != taken.begin() && std::prev(next)->second > start)) {
      logSkipped(u"sharing another member's data", candidate.headerPosition);
      continue;
    }
    taken.emplace(start, end);
    ++accepted;
    member.name = std::move(candidate.name);
    if (int32_t memberKind = kindOfMember(member.name, extension)) kind = memberKind;
    members.push_back(std::move(member));
  }
  // Logged where the entry-by-entry reading met it: after the entries before it.
  if (directory.brokenAt >= 0)
    logNumber(u"zip central directory broken at", directory.brokenAt, kLogError);
  if (accepted == 0) return directory.entries == 0 ? kZipNone : kZipUnreadable;
  return kind;
}

}  // namespace lm
