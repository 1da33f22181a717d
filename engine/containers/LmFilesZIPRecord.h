// A generated document: chosen members of the parent archive joined in order
// into one markup stream, each wrapped in an lmr:extfile element that names
// the member and its role. Parsers may append parts while they read.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "containers/LmFiles.h"
#include "containers/LmOneZIPRecord.h"

namespace lm {

class LmFilesZIP;
struct WholeMember;

class LmFilesZIPRecord : public LmFiles {
 public:
  // Role of a picture that is only referred to: no content, no closing tag.
  static constexpr int32_t kPictureReference = 4;

  // Appends a part for the parent's member of that name. Answers the number
  // of parts - 1: the new part's index, or the last existing part's index
  // (-1 when none) when nothing was added.
  int32_t addMember(const std::u16string& name, int32_t role);
  // The same for the parent's member of that index.
  int32_t addMemberAt(int32_t index, int32_t role);
  // Removes a part (-1: the last); answers its length, 0 for a bad index.
  int32_t removeMember(int32_t index);
  // The part, or null; adding parts moves the records.
  const LmOneZIPRecord* recordAt(int32_t index) const;
  int32_t recordCount() const { return static_cast<int32_t>(records_.size()); }
  // True when a part's opening or closing wrapper tag begins at that offset
  // of the stream: a wrapper written inside a member is text of the book.
  bool isWrapperAt(int32_t offset) const;

  // Member lookups and reads go to the parent archive.
  int32_t findMember(const std::u16string& name) override;
  const LmFileZipEntry* memberEntry(int32_t index) override;
  int32_t memberSize(int32_t index) override;
  bool readMember(int32_t index, int32_t position, uint8_t* destination, int32_t offset,
                  int32_t count) override;
  // A stream over a ZIP archive is copied member by member in the order of
  // their data in the archive, a large one with its members inflated on a
  // few threads; the bytes and the outcome are those of a read through
  // readRaw. When the archive inflated them all ahead, no copy is made:
  // reads take them from there.
  void loadWhole() override;
  // The joined stream; a member that cannot be read ends the read there.
  int32_t readRaw(int32_t position, uint8_t* destination, int32_t count) override;

 protected:
  struct InitialPart {
    const char16_t* name;
    int32_t role;
  };
  // The openers' common open: a nameless document of the given kind made of
  // the initial parts the parent has, in order.
  int32_t openDocument(LmFiles* parent, const std::vector<LmFileZipEntry>* members,
                       const std::u16string& name, const char16_t* kindName,
                       std::initializer_list<InitialPart> parts);

 private:
  // The part holding that offset of the stream, found by halving; the
  // part count when none does.
  size_t partAt(int64_t offset) const;
  // Writes the stream into whole: the wrappers, the members the archive
  // inflates at once on threads (when threaded), then the rest read one by
  // one. Answers the size, or where the first member that cannot be read
  // begins.
  int32_t fillWhole(LmFilesZIP& archive, uint8_t* whole, bool threaded);
  // fillWhole's reads of the members the archive did not inflate at once.
  int32_t readLeftOverMembers(LmFilesZIP& archive, const std::vector<WholeMember>& members,
                              uint8_t* whole) const;
  // True when the archive inflates every part's member ahead.
  bool partsPrefetched(LmFilesZIP& archive) const;

  std::vector<LmOneZIPRecord> records_;
  std::vector<int32_t> partStarts_;  // stream offset of each part, rising
};

}  // namespace lm
