#include "containers/LmUnrar.h"

#include <archive.h>
#include <archive_entry.h>
#include <unarr.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "containers/LmFileHandle.h"
#include "core/base/LmLog.h"
#include "core/base/LmStrings.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

constexpr uint8_t kRar4Signature[7] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
constexpr uint8_t kRar5Signature[8] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
constexpr size_t kChunk = 65536;

// Reads exactly count bytes at the position; false when the file is shorter.
bool readAt(LmFileHandle& file, int64_t position, uint8_t* bytes, int32_t count) {
  if (position < 0 || position > INT32_MAX) return false;
  return file.seek(static_cast<int32_t>(position)) == position &&
         file.read(bytes, 0, count) == count;
}

uint32_t le16(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8); }
uint32_t le32(const uint8_t* p) { return le16(p) | (le16(p + 2) << 16); }

// A RAR 5 variable-length number at the cursor; false past the end or when
// it is longer than ten bytes.
bool readVint(const uint8_t*& cursor, const uint8_t* end, uint64_t& value) {
  value = 0;
  for (int shift = 0; cursor < end && shift < 70; shift += 7) {
    uint8_t byte = *cursor++;
    value |= uint64_t{byte & 0x7Fu} << shift;
    if (!(byte & 0x80)) return true;
  }
  return false;
}

std::u16string decodeStoredName(const uint8_t* bytes, size_t length, int32_t codePage) {
  std::u16string name;
  size_t position = 0;
  while (position < length)
    if (char16_t c = decodeChar(codePage, bytes, length, position)) name += c;
  return name;
}

// unarr converts each member's DOS date with gmtime, whose result lies in
// one buffer of the process: its calls that may parse a header (opening,
// moving to a member, and decoding, which in a solid archive may start over
// from the first member) run one at a time across all handles.
std::mutex& unarrLock() {
  static std::mutex lock;
  return lock;
}

// RAR 5 block types.
constexpr uint64_t kRar5Main = 1;
constexpr uint64_t kRar5File = 2;
constexpr uint64_t kRar5Service = 3;
constexpr uint64_t kRar5Encryption = 4;
constexpr uint64_t kRar5End = 5;
// A RAR 5 header is at most 2 MB: its size takes at most three bytes.
constexpr uint64_t kRar5HeaderLimit = uint64_t{2} << 20;

// The frame of one RAR 5 block: its header, checked, and where the next
// block starts (past the header and the data area).
struct Rar5Block {
  int64_t start = 0;
  uint64_t type = 0;
  int64_t next = 0;
  std::vector<uint8_t> header;  // from the type on
  size_t fields = 0;            // where the type's own fields start in it
};

// False when the block's header is cut off or fails its checksum. Its data
// area may run past the end of the file: the member is listed, and fails
// when it is read.
bool readRar5Block(LmFileHandle& file, int64_t position, Rar5Block& block) {
  const int64_t fileSize = file.size();
  uint8_t head[7] = {};
  const int32_t headLength = static_cast<int32_t>(std::min<int64_t>(7, fileSize - position));
  if (headLength < 6 || !readAt(file, position, head, headLength)) return false;
  const uint8_t* cursor = head + 4;
  uint64_t size = 0;
  if (!readVint(cursor, head + headLength, size) || size == 0 || size > kRar5HeaderLimit) return false;
  const int64_t sizeLength = cursor - (head + 4);
  const int64_t headerStart = position + 4 + sizeLength;
  if (headerStart + static_cast<int64_t>(size) > fileSize) return false;
  block.header.resize(static_cast<size_t>(size));
  if (!readAt(file, headerStart, block.header.data(), static_cast<int32_t>(size))) return false;
  uLong crc = crc32(0, head + 4, static_cast<uInt>(sizeLength));
  crc = crc32(crc, block.header.data(), static_cast<uInt>(size));
  if (static_cast<uint32_t>(crc) != le32(head)) return false;
  const uint8_t* field = block.header.data();
  const uint8_t* end = field + size;
  uint64_t flags = 0, extraSize = 0, dataSize = 0;
  if (!readVint(field, end, block.type) || !readVint(field, end, flags)) return false;
  if ((flags & 0x01) && !readVint(field, end, extraSize)) return false;
  if ((flags & 0x02) && !readVint(field, end, dataSize)) return false;
  if (dataSize > static_cast<uint64_t>(fileSize)) return false;
  block.start = position;
  block.fields = static_cast<size_t>(field - block.header.data());
  block.next = headerStart + static_cast<int64_t>(size) + static_cast<int64_t>(dataSize);
  return true;
}

}  // namespace

class RarArchive {
 public:
  virtual ~RarArchive() = default;
  virtual int32_t readHeader(RARHeaderDataEx& header) = 0;
  virtual int32_t seekHeader(int64_t offset) = 0;
  virtual int32_t skip() = 0;
  // Hands the member's bytes to the callback.
  virtual int32_t test() = 0;

  void setCallback(UNRARCALLBACK callback, void* userData) {
    callback_ = callback;
    userData_ = userData;
  }

 protected:
  // Asks the callback for a password, which is always refused here: no
  // password is ever tried.
  int32_t refusePassword() {
    if (callback_) callback_(UCM_NEEDPASSWORD, userData_, nullptr, 0);
    return ERAR_MISSING_PASSWORD;
  }
  // False when the callback stops the operation.
  bool deliver(const uint8_t* data, size_t size) {
    return !callback_ || callback_(UCM_PROCESSDATA, userData_, data, size) != -1;
  }

  bool encrypted_ = false;   // the member read last
  bool headerRead_ = false;  // a member is current and not processed yet

 private:
  UNRARCALLBACK callback_ = nullptr;
  void* userData_ = nullptr;
};

namespace {

// RAR 1.5 to 4 through unarr. unarr gives no raw member flags and converts
// names without the Unicode flag from the DOS page, so the member's own
// header is read from the file beside it.
class UnarrArchive : public RarArchive {
 public:
  ~UnarrArchive() override {
    if (archive_) ar_close_archive(archive_);
    if (stream_) ar_close(stream_);
  }

  // OpenResult of the open; flags receives ROADF_SOLID.
  int32_t open(const std::string& path, uint32_t mode, int32_t nameCodePage, uint32_t& flags) {
    nameCodePage_ = nameCodePage;
    extracting_ = mode == RAR_OM_EXTRACT;
    uint8_t main[7];
    if (file_.open(fromUtf8(path), false) != 0 || !readAt(file_, 7, main, 7) || main[2] != 0x73)
      return ERAR_BAD_ARCHIVE;
    uint32_t mainFlags = le16(main + 3);
    solid_ = (mainFlags & 0x0008) != 0;
    if (solid_) flags |= ROADF_SOLID;
    stream_ = ar_open_file(path.c_str());
    if (stream_) {
      std::lock_guard<std::mutex> hold(unarrLock());
      archive_ = ar_open_rar_archive(stream_);
    }
    if (!archive_) return ERAR_BAD_ARCHIVE;
    // Encrypted headers: even the names need the password.
    return (mainFlags & 0x0080) ? ERAR_MISSING_PASSWORD : ERAR_SUCCESS;
  }

  int32_t readHeader(RARHeaderDataEx& header) override {
    headerRead_ = false;
    for (;;) {
      if (!parseNext()) return ar_at_eof(archive_) ? ERAR_END_ARCHIVE : ERAR_BAD_DATA;
      bool listed = false;
      if (!readOwnHeader(header, listed)) return ERAR_BAD_DATA;
      if (listed) break;
    }
    header.HeaderOffset = ar_entry_get_offset(archive_);
    headerRead_ = true;
    return ERAR_SUCCESS;
  }

  int32_t seekHeader(int64_t offset) override {
    headerRead_ = false;
    if (offset <= 0) return ERAR_BAD_DATA;
    seekTo_ = offset;
    return ERAR_SUCCESS;
  }

  int32_t skip() override {
    if (!headerRead_ || !solid_ || !extracting_) {
      headerRead_ = false;
      return ERAR_SUCCESS;  // the next header read passes over the data
    }
    // The members after this one are decoded from where it ends.
    headerRead_ = false;
    if (encrypted_) return refusePassword();
    return decode(false);
  }

  int32_t test() override {
    if (!headerRead_) return ERAR_UNKNOWN;
    headerRead_ = false;
    if (encrypted_) return refusePassword();
    return decode(true);
  }

 private:
  bool parseNext() {
    std::lock_guard<std::mutex> hold(unarrLock());
    if (seekTo_ < 0) return ar_parse_entry(archive_);
    const int64_t offset = seekTo_;
    seekTo_ = -1;
    return ar_parse_entry_at(archive_, offset);
  }

  // Decodes the current member, handing its bytes over when asked.
  int32_t decode(bool deliverBytes) {
    size_t left = ar_entry_get_size(archive_);
    auto buffer = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[kChunk]);
    if (!buffer) return ERAR_NO_MEMORY;
    while (left > 0) {
      size_t piece = std::min(left, kChunk);
      {
        std::lock_guard<std::mutex> hold(unarrLock());
        if (!ar_entry_uncompress(archive_, buffer.get(), piece)) return ERAR_BAD_DATA;
      }
      if (deliverBytes && !deliver(buffer.get(), piece)) return ERAR_UNKNOWN;
      left -= piece;
    }
    return ERAR_SUCCESS;
  }

  // Reads the file header unarr stands on; listed is false for a folder or
  // a link. False when the header cannot be read.
  bool readOwnHeader(RARHeaderDataEx& header, bool& listed) {
    uint8_t fixed[40];
    int64_t offset = ar_entry_get_offset(archive_);
    if (!readAt(file_, offset, fixed, 32) || fixed[2] != 0x74) return false;
    uint32_t flags = le16(fixed + 3);
    uint32_t headerSize = le16(fixed + 5);
    uint32_t nameLength = le16(fixed + 26);
    uint32_t nameStart = (flags & 0x100) ? 40 : 32;
    if (nameStart == 40 && !readAt(file_, offset + 32, fixed + 32, 8)) return false;
    if (nameStart + nameLength > headerSize) return false;
    bool directory = (flags & 0xE0) == 0xE0;
    bool unixLink = fixed[15] == 3 && (le32(fixed + 28) & 0xF000) == 0xA000;
    listed = !directory && !unixLink;
    if (!listed) return true;

    header = RARHeaderDataEx{};
    header.PackSize = le32(fixed + 7);
    header.UnpSize = le32(fixed + 11);
    if (flags & 0x100) {
      header.PackSizeHigh = le32(fixed + 32);
      header.UnpSizeHigh = le32(fixed + 36);
    }
    encrypted_ = (flags & 0x04) != 0;
    if (encrypted_) header.Flags |= RHDF_ENCRYPTED;
    if (flags & 0x200) {
      const char* name = ar_entry_get_name(archive_);
      header.FileNameW = name ? fromUtf8(name) : std::u16string();
    } else {
      std::vector<uint8_t> name(nameLength);
      if (nameLength && !readAt(file_, offset + nameStart, name.data(), static_cast<int32_t>(nameLength)))
        return false;
      header.FileNameW = decodeStoredName(name.data(), name.size(), nameCodePage_);
    }
    return true;
  }

  LmFileHandle file_;
  ar_stream* stream_ = nullptr;
  ar_archive* archive_ = nullptr;
  int32_t nameCodePage_ = 866;
  bool solid_ = false;
  bool extracting_ = false;
  int64_t seekTo_ = -1;  // the header the next read goes to, when set
};

// RAR 5 through libarchive, restricted to that one format. libarchive reads
// a view of the file: the signature and the main header, then the file from
// the block a read starts at (the first block after the main header, or a
// member's header to go back to it, or the block after one it refused, since
// after refusing a header it reads nothing more). The blocks' frames are
// walked here beside it, to know where each member's header starts.
class Rar5Archive : public RarArchive {
 public:
  ~Rar5Archive() override { closeView(); }

  int32_t open(const std::string& path, int32_t nameCodePage, uint32_t& flags) {
    nameCodePage_ = nameCodePage;
    if (file_.open(fromUtf8(path), false) != 0) return ERAR_EOPEN;
    // A damaged main header leaves an archive without members.
    Rar5Block main;
    if (!readRar5Block(file_, 8, main)) return ERAR_SUCCESS;
    if (main.type == kRar5Encryption) return ERAR_MISSING_PASSWORD;
    if (main.type != kRar5Main) return ERAR_BAD_ARCHIVE;
    const uint8_t* field = main.header.data() + main.fields;
    uint64_t archiveFlags = 0;
    if (readVint(field, main.header.data() + main.header.size(), archiveFlags) && (archiveFlags & 0x4)) {
      solid_ = true;
      flags |= ROADF_SOLID;
    }
    firstBlock_ = main.next;
    return openView(firstBlock_) ? ERAR_SUCCESS : ERAR_BAD_ARCHIVE;
  }

  int32_t readHeader(RARHeaderDataEx& header) override {
    headerRead_ = false;
    if (!view_) return ERAR_BAD_ARCHIVE;
    archive_entry* entry = nullptr;
    Rar5Block block;
    for (;;) {
      const int result = archive_read_next_header(view_, &entry);
      if (result == ARCHIVE_EOF) return ERAR_END_ARCHIVE;
      if (result < ARCHIVE_WARN) {
        // The refused header is the next member's or service block's.
        if (!nextBlock(kRar5Service, block)) return ERAR_BAD_DATA;
        logNumber(u"rar member skipped, its header refused at offset", block.start, kLogError);
        if (!openView(block.next)) return ERAR_BAD_DATA;
        continue;
      }
      if (!nextBlock(kRar5File, block)) return ERAR_BAD_DATA;
      if (archive_entry_filetype(entry) == AE_IFREG && !archive_entry_hardlink(entry) &&
          !archive_entry_symlink(entry))
        break;
    }
    header = RARHeaderDataEx{};
    if (const char* name = archive_entry_pathname_utf8(entry)) {
      header.FileNameW = fromUtf8(name);
    } else if (const char* raw = archive_entry_pathname(entry)) {
      header.FileNameW = decodeStoredName(reinterpret_cast<const uint8_t*>(raw), std::strlen(raw),
                                          nameCodePage_);
    }
    // A size that is not set makes the member unusable; libarchive keeps no
    // packed size, so the unpacked one stands for it.
    uint64_t size = archive_entry_size_is_set(entry) ? static_cast<uint64_t>(archive_entry_size(entry))
                                                     : ~uint64_t{0};
    header.UnpSize = header.PackSize = static_cast<uint32_t>(size);
    header.UnpSizeHigh = header.PackSizeHigh = static_cast<uint32_t>(size >> 32);
    header.HeaderOffset = block.start;
    size_ = size;
    encrypted_ = archive_entry_is_data_encrypted(entry) != 0;
    if (encrypted_) header.Flags |= RHDF_ENCRYPTED;
    headerRead_ = true;
    return ERAR_SUCCESS;
  }

  int32_t seekHeader(int64_t offset) override {
    headerRead_ = false;
    if (offset < firstBlock_ || offset >= file_.size()) return ERAR_BAD_DATA;
    return openView(offset) ? ERAR_SUCCESS : ERAR_BAD_DATA;
  }

  int32_t skip() override {
    headerRead_ = false;
    return ERAR_SUCCESS;  // the next header read passes over the data
  }

  int32_t test() override {
    if (!headerRead_) return ERAR_UNKNOWN;
    headerRead_ = false;
    if (encrypted_) return refusePassword();
    // A solid member needs every member before it decoded in this read.
    if (solid_ && viewStart_ != firstBlock_) return ERAR_BAD_DATA;
    auto buffer = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[kChunk]);
    if (!buffer) return ERAR_NO_MEMORY;
    uint64_t total = 0;
    for (;;) {
      la_ssize_t got = archive_read_data(view_, buffer.get(), kChunk);
      if (got < 0) return ERAR_BAD_DATA;
      if (got == 0) break;
      total += static_cast<uint64_t>(got);
      if (total > size_) return ERAR_BAD_DATA;
      if (!deliver(buffer.get(), static_cast<size_t>(got))) return ERAR_UNKNOWN;
    }
    return total == size_ ? ERAR_SUCCESS : ERAR_BAD_DATA;
  }

 private:
  // libarchive's view of the file, from the block at the position on.
  bool openView(int64_t position) {
    closeView();
    viewStart_ = walked_ = position;
    viewPosition_ = 0;
    view_ = archive_read_new();
    return view_ && archive_read_support_format_rar5(view_) == ARCHIVE_OK &&
           archive_read_open2(view_, this, nullptr, readView, skipView, nullptr) == ARCHIVE_OK;
  }

  void closeView() {
    if (view_) archive_read_free(view_);
    view_ = nullptr;
  }

  // The next block past those walked that is of the type, or a file or
  // service block for kRar5Service; walks on past it.
  bool nextBlock(uint64_t type, Rar5Block& block) {
    while (readRar5Block(file_, walked_, block) && block.type != kRar5End) {
      walked_ = block.next;
      if (block.type == type || (type == kRar5Service && block.type == kRar5File)) return true;
    }
    return false;
  }

  int64_t viewSize() const { return firstBlock_ + (file_.size() - viewStart_); }
  int64_t filePosition(int64_t viewPosition) const {
    return viewPosition < firstBlock_ ? viewPosition : viewStart_ + (viewPosition - firstBlock_);
  }

  static la_ssize_t readView(archive*, void* self, const void** buffer) {
    auto* rar = static_cast<Rar5Archive*>(self);
    if (!rar->chunk_) rar->chunk_.reset(new (std::nothrow) uint8_t[kChunk]);
    if (!rar->chunk_) return ARCHIVE_FATAL;
    // One piece of the view lies in one run of the file.
    const int64_t runEnd = rar->viewPosition_ < rar->firstBlock_ ? rar->firstBlock_ : rar->viewSize();
    const int32_t count =
        static_cast<int32_t>(std::min<int64_t>(runEnd - rar->viewPosition_, static_cast<int64_t>(kChunk)));
    if (count <= 0) return 0;
    if (!readAt(rar->file_, rar->filePosition(rar->viewPosition_), rar->chunk_.get(), count))
      return ARCHIVE_FATAL;
    rar->viewPosition_ += count;
    *buffer = rar->chunk_.get();
    return count;
  }

  static la_int64_t skipView(archive*, void* self, la_int64_t request) {
    auto* rar = static_cast<Rar5Archive*>(self);
    const int64_t skipped = std::clamp<int64_t>(request, 0, rar->viewSize() - rar->viewPosition_);
    rar->viewPosition_ += skipped;
    return skipped;
  }

  LmFileHandle file_;
  archive* view_ = nullptr;
  std::unique_ptr<uint8_t[]> chunk_;
  int64_t firstBlock_ = 0;    // the block after the main header
  int64_t viewStart_ = 0;     // the block the view goes on from
  int64_t viewPosition_ = 0;  // in the view
  int64_t walked_ = 0;        // the block after those matched to the view's headers
  uint64_t size_ = 0;
  bool solid_ = false;
  int32_t nameCodePage_ = 866;
};

}  // namespace

RarArchive* RAROpenArchiveEx(RAROpenArchiveDataEx* data) {
  if (!data) return nullptr;
  data->Flags = 0;
  data->OpenResult = ERAR_EOPEN;
  if (!data->ArcNameW) return nullptr;
  const std::u16string path(data->ArcNameW);
  // Only regular files: a FIFO or a device would block the worker.
  LmFileHandle file;
  uint8_t signature[8] = {};
  if (file.open(path, false) != 0) return nullptr;
  int32_t got = file.read(signature, 0, 8);
  file.close();
  const std::string utf8 = toUtf8(path);
  try {
    if (got >= 8 && std::memcmp(signature, kRar5Signature, 8) == 0) {
      auto archive = std::make_unique<Rar5Archive>();
      int32_t result = archive->open(utf8, data->NameCodePage, data->Flags);
      data->OpenResult = static_cast<uint32_t>(result);
      if (result == ERAR_SUCCESS || result == ERAR_MISSING_PASSWORD) return archive.release();
    } else if (got >= 7 && std::memcmp(signature, kRar4Signature, 7) == 0) {
      auto archive = std::make_unique<UnarrArchive>();
      int32_t result = archive->open(utf8, data->OpenMode, data->NameCodePage, data->Flags);
      data->OpenResult = static_cast<uint32_t>(result);
      if (result == ERAR_SUCCESS || result == ERAR_MISSING_PASSWORD) return archive.release();
    } else {
      data->OpenResult = ERAR_UNKNOWN_FORMAT;
    }
  } catch (const std::bad_alloc&) {
    data->OpenResult = ERAR_NO_MEMORY;
  }
  return nullptr;
}

int32_t RARReadHeaderEx(RarArchive* archive, RARHeaderDataEx* header) {
  if (!archive || !header) return ERAR_UNKNOWN;
  try {
    return archive->readHeader(*header);
  } catch (const std::bad_alloc&) {
    return ERAR_NO_MEMORY;
  }
}

int32_t RARSeekHeader(RarArchive* archive, int64_t headerOffset) {
  if (!archive) return ERAR_UNKNOWN;
  try {
    return archive->seekHeader(headerOffset);
  } catch (const std::bad_alloc&) {
    return ERAR_NO_MEMORY;
  }
}

int32_t RARProcessFile(RarArchive* archive, int32_t operation, const char*, const char*) {
  if (!archive) return ERAR_UNKNOWN;
  if (operation == RAR_SKIP) return archive->skip();
  if (operation == RAR_TEST) return archive->test();
  return ERAR_UNKNOWN;  // nothing is ever written to disk
}

void RARSetCallback(RarArchive* archive, UNRARCALLBACK callback, void* userData) {
  if (archive) archive->setCallback(callback, userData);
}

int32_t RARCloseArchive(RarArchive* archive) {
  delete archive;
  return ERAR_SUCCESS;
}

}  // namespace lm
