// Choosing the parser of a book: the open and scan dispatchers ask the
// format detectors in a fixed order and make the parser of the first that
// says yes.
#pragma once

#include <memory>
#include <string>

#include "model/LmFormat.h"

namespace lm {

class LmFiles;

// The parser for the top layer of an open; the plain-text parser when no
// detector claims the book. `extension` is the book's lower-cased extension
// with its dot, or empty.
std::unique_ptr<LmFormat> createParser(LmFiles* top, const std::u16string& extension);

// True when a detector claims the book; false when it would be read as text.
bool claimedByParser(LmFiles* top, const std::u16string& extension);

// The metadata scanner for the top layer, or null when the format has none.
std::unique_ptr<LmFormat> createScanner(LmFiles* top);

}  // namespace lm
