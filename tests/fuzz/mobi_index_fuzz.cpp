// Any bytes as the INDX records of a MOBI book's contents index and
// fragment index: the input is cut into records at each "##" and placed
// where the index records of a small book lie, with CNCX records after them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "containers/LmFilesMOBI.h"
#include "lumcore/lumcore.h"
#include "markup_fuzz_support.h"
#include "palm_books.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  palmbook::IndexedBook book;
  std::vector<std::string>& target = data[0] & 1 ? book.fragments : book.ncx;
  size_t start = 0;
  for (size_t cut; (cut = input.find("##", start)) != std::string::npos; start = cut + 2)
    target.push_back(input.substr(start, cut - start));
  target.push_back(input.substr(start));
  if (data[0] & 2) book.ncx = book.fragments;  // both indexes the same records
  const std::string file = palmbook::indexedBook(book);
  auto* below = new lmfuzz::BytesLayer(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  lm::LmFilesMOBI layer;
  layer.open(u"fuzz", below, nullptr);
  if (auto* toc = layer.tableOfContents())
    for (const lm::MOBITOC& entry : *toc) layer.fragmentPosition(entry.fragmentNumber, entry.fragmentOffset);
  return 0;
}
