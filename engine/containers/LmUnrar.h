// The RAR library as the RAR layers call it: the calls, records, numbers and
// data callback of the UnRAR library, answered by an adapter of our own over
// unarr (RAR 1.5 to 4, solid archives included) and libarchive, which reads
// only RAR 5 here. Each handle reads one archive file from its start.
//
// Beyond what UnRAR does, the adapter never reports directory entries or
// links (a link inside an archive is never followed), it decodes the names
// that RAR 1.5 to 4 stores without the Unicode flag in a code page the
// caller chooses, it passes over a RAR 5 member whose header the library
// refuses (with a log line) instead of ending the archive there, and it can
// go straight back to a member's header (RARSeekHeader), so that a member of
// an archive that is not solid is read without passing the ones before it.
//
// Handles may be used on several threads at once, one handle a thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lm {

// Open modes.
constexpr uint32_t RAR_OM_LIST = 0;
constexpr uint32_t RAR_OM_EXTRACT = 1;

// RARProcessFile operations.
constexpr int32_t RAR_SKIP = 0;
constexpr int32_t RAR_TEST = 1;

// Callback messages.
constexpr uint32_t UCM_PROCESSDATA = 1;
constexpr uint32_t UCM_NEEDPASSWORD = 2;

// Results.
constexpr int32_t ERAR_SUCCESS = 0;
constexpr int32_t ERAR_END_ARCHIVE = 10;
constexpr int32_t ERAR_NO_MEMORY = 11;
constexpr int32_t ERAR_BAD_DATA = 12;
constexpr int32_t ERAR_BAD_ARCHIVE = 13;
constexpr int32_t ERAR_UNKNOWN_FORMAT = 14;
constexpr int32_t ERAR_EOPEN = 15;
constexpr int32_t ERAR_UNKNOWN = 21;
constexpr int32_t ERAR_MISSING_PASSWORD = 22;

// Archive flags of the open record and member flags of the header record.
constexpr uint32_t ROADF_SOLID = 0x0008;
constexpr uint32_t RHDF_ENCRYPTED = 0x0004;

// message, user data, data, size -> 0 to go on, -1 to refuse or stop.
using UNRARCALLBACK = int (*)(uint32_t message, void* userData, const uint8_t* data,
                              size_t size);

struct RAROpenArchiveDataEx {
  const char* ArcName = nullptr;      // not read: the name is wide
  const char16_t* ArcNameW = nullptr;  // 0-terminated
  uint32_t OpenMode = RAR_OM_LIST;
  uint32_t OpenResult = 99;            // written: 0 when opened
  char* CmtBuf = nullptr;              // comments are not read
  uint32_t CmtBufSize = 0;
  uint32_t Flags = 0;                  // written: ROADF_SOLID
  UNRARCALLBACK Callback = nullptr;
  void* UserData = nullptr;
  // Code page of member names stored without the Unicode flag.
  int32_t NameCodePage = 866;
};

struct RARHeaderDataEx {
  std::u16string FileNameW;  // as stored, '/' or '\' separated
  uint32_t Flags = 0;        // RHDF_ENCRYPTED
  uint32_t PackSize = 0;
  uint32_t PackSizeHigh = 0;
  uint32_t UnpSize = 0;
  uint32_t UnpSizeHigh = 0;
  // Where the member's header starts in the archive file, for RARSeekHeader.
  int64_t HeaderOffset = -1;
};

class RarArchive;

// A handle, or null when the file is no RAR archive that can be read (the
// open result says why); a handle may come with a non-zero open result
// (encrypted headers), and must be closed all the same.
RarArchive* RAROpenArchiveEx(RAROpenArchiveDataEx* data);
// Reads the next member's header: 0, or ERAR_END_ARCHIVE, or an error.
int32_t RARReadHeaderEx(RarArchive* archive, RARHeaderDataEx* header);
// The next RARReadHeaderEx reads the member whose header starts at the
// offset, a HeaderOffset of the same archive. Data of a solid archive can
// only be decoded in order from its start, so there the members read after
// a seek fail to test.
int32_t RARSeekHeader(RarArchive* archive, int64_t headerOffset);
// Skips the member read last, or tests it: its bytes go to the callback.
// Opened to extract, a solid archive decodes the members it skips (as the
// ones after them need), without handing their bytes over.
// The destination arguments are not read (nothing is written to disk).
int32_t RARProcessFile(RarArchive* archive, int32_t operation, const char* destPath,
                       const char* destName);
void RARSetCallback(RarArchive* archive, UNRARCALLBACK callback, void* userData);
int32_t RARCloseArchive(RarArchive* archive);

}  // namespace lm
