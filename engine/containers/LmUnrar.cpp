#include "containers/LmUnrar.h"

#include <archive.h>
#include <archive_entry.h>
#include <unarr.h>

#include <algorithm>
#include <cstring>
#include <memory>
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

}  // namespace

class RarArchive {
 public:
  virtual ~RarArchive() = default;
  virtual int32_t readHeader(RARHeaderDataEx& header) = 0;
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
  int32_t open(const std::string& path, int32_t nameCodePage, uint32_t& flags) {
    nameCodePage_ = nameCodePage;
    uint8_t main[7];
    if (file_.open(fromUtf8(path), false) != 0 || !readAt(file_, 7, main, 7) || main[2] != 0x73)
      return ERAR_BAD_ARCHIVE;
    uint32_t mainFlags = le16(main + 3);
    if (mainFlags & 0x0008) flags |= ROADF_SOLID;
    stream_ = ar_open_file(path.c_str());
    archive_ = stream_ ? ar_open_rar_archive(stream_) : nullptr;
    if (!archive_) return ERAR_BAD_ARCHIVE;
    // Encrypted headers: even the names need the password.
    return (mainFlags & 0x0080) ? ERAR_MISSING_PASSWORD : ERAR_SUCCESS;
  }

  int32_t readHeader(RARHeaderDataEx& header) override {
    headerRead_ = false;
    for (;;) {
      if (!ar_parse_entry(archive_)) return ar_at_eof(archive_) ? ERAR_END_ARCHIVE : ERAR_BAD_DATA;
      bool listed = false;
      if (!readOwnHeader(header, listed)) return ERAR_BAD_DATA;
      if (listed) break;
    }
    headerRead_ = true;
    return ERAR_SUCCESS;
  }

  int32_t skip() override {
    headerRead_ = false;
    return ERAR_SUCCESS;  // the next header read passes over the data
  }

  int32_t test() override {
    if (!headerRead_) return ERAR_UNKNOWN;
    headerRead_ = false;
    if (encrypted_) return refusePassword();
    size_t left = ar_entry_get_size(archive_);
    auto buffer = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[kChunk]);
    if (!buffer) return ERAR_NO_MEMORY;
    while (left > 0) {
      size_t piece = std::min(left, kChunk);
      if (!ar_entry_uncompress(archive_, buffer.get(), piece)) return ERAR_BAD_DATA;
      if (!deliver(buffer.get(), piece)) return ERAR_UNKNOWN;
      left -= piece;
    }
    return ERAR_SUCCESS;
  }

 private:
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
};

// RAR 5 through libarchive, restricted to that one format.
class Rar5Archive : public RarArchive {
 public:
  ~Rar5Archive() override {
    if (archive_) archive_read_free(archive_);
  }

  int32_t open(const std::string& path, int32_t nameCodePage, uint32_t& flags) {
    nameCodePage_ = nameCodePage;
    LmFileHandle file;
    uint8_t head[64] = {};
    if (file.open(fromUtf8(path), false) != 0) return ERAR_EOPEN;
    int32_t got = file.read(head, 0, sizeof head);
    int32_t kind = mainHeaderKind(head, got > 0 ? got : 0, flags);
    archive_ = archive_read_new();
    if (!archive_ || archive_read_support_format_rar5(archive_) != ARCHIVE_OK ||
        archive_read_open_filename(archive_, path.c_str(), kChunk) != ARCHIVE_OK)
      return ERAR_BAD_ARCHIVE;
    return kind == 4 ? ERAR_MISSING_PASSWORD : ERAR_SUCCESS;
  }

  int32_t readHeader(RARHeaderDataEx& header) override {
    headerRead_ = false;
    archive_entry* entry = nullptr;
    for (;;) {
      int result = archive_read_next_header(archive_, &entry);
      if (result == ARCHIVE_EOF) return ERAR_END_ARCHIVE;
      if (result < ARCHIVE_WARN) return ERAR_BAD_DATA;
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
    size_ = size;
    encrypted_ = archive_entry_is_data_encrypted(entry) != 0;
    if (encrypted_) header.Flags |= RHDF_ENCRYPTED;
    headerRead_ = true;
    return ERAR_SUCCESS;
  }

  int32_t skip() override {
    headerRead_ = false;
    return ERAR_SUCCESS;  // the next header read passes over the data
  }

  int32_t test() override {
    if (!headerRead_) return ERAR_UNKNOWN;
    headerRead_ = false;
    if (encrypted_) return refusePassword();
    auto buffer = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[kChunk]);
    if (!buffer) return ERAR_NO_MEMORY;
    uint64_t total = 0;
    for (;;) {
      la_ssize_t got = archive_read_data(archive_, buffer.get(), kChunk);
      if (got < 0) return ERAR_BAD_DATA;
      if (got == 0) break;
      total += static_cast<uint64_t>(got);
      if (total > size_) return ERAR_BAD_DATA;
      if (!deliver(buffer.get(), static_cast<size_t>(got))) return ERAR_UNKNOWN;
    }
    return total == size_ ? ERAR_SUCCESS : ERAR_BAD_DATA;
  }

 private:
  // The type of the first header behind the signature (1 main, 4 encrypted
  // headers, 0 unreadable); sets ROADF_SOLID from the main header.
  static int32_t mainHeaderKind(const uint8_t* head, int32_t length, uint32_t& flags) {
    if (length < 12) return 0;
    const uint8_t* cursor = head + 12;
    const uint8_t* end = head + length;
    uint64_t size = 0, type = 0, headerFlags = 0, skipped = 0, archiveFlags = 0;
    if (!readVint(cursor, end, size) || !readVint(cursor, end, type)) return 0;
    if (type != 1) return static_cast<int32_t>(std::min<uint64_t>(type, 255));
    if (!readVint(cursor, end, headerFlags)) return 0;
    if ((headerFlags & 1) && !readVint(cursor, end, skipped)) return 0;
    if ((headerFlags & 2) && !readVint(cursor, end, skipped)) return 0;
    if (readVint(cursor, end, archiveFlags) && (archiveFlags & 0x4)) flags |= ROADF_SOLID;
    return 1;
  }

  archive* archive_ = nullptr;
  uint64_t size_ = 0;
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
      int32_t result = archive->open(utf8, data->NameCodePage, data->Flags);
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
