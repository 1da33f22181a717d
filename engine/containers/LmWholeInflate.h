// Whole deflate members of an archive inflated on a few threads at once.
// The source's reads go through its windows and are not thread-safe: the
// calling thread reads the packed bytes, a batch of a few megabytes at a
// time, while the threads inflate what it has read. A batch holds one
// member when that alone is larger, so entries that all point at the same
// data cannot make it grow past a few megabytes or the source's size.
#pragma once

#include <cstdint>
#include <vector>

#include "containers/LmFileZipEntry.h"
#include "core/base/LmLargeBlock.h"

struct libdeflate_decompressor;

namespace lm {

class LmFiles;

// A member to be inflated whole into a place of its own.
struct WholeMember {
  int32_t index = 0;  // in the archive's member list
  uint8_t* destination = nullptr;
  int32_t size = 0;
  bool done = false;
};

// A member with the entry that says where its packed bytes are; the caller
// has checked that they lie inside the source.
struct PackedMember {
  const LmFileZipEntry* entry = nullptr;
  WholeMember* member = nullptr;
};

// Inflates every member into its place and marks done those whose data
// decodes to exactly their size. The places must not overlap.
void inflatePackedMembers(LmFiles& source, const std::vector<PackedMember>& members);

// Room for packed bytes read once and inflated at once: a reserved huge
// page, already resident as a rule, when they fit one. The reserve makes
// another in its place for the book's text.
LargeBlock allocatePackedRoom(size_t size);

// True when the packed deflate data decodes to exactly count bytes.
bool inflatesToExactly(libdeflate_decompressor* inflater, const uint8_t* packed,
                       int32_t packedSize, uint8_t* destination, int32_t count);

}  // namespace lm
