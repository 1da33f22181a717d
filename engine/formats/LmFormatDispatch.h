// Choosing the parser of a book: the open and scan dispatchers ask the
// format detectors in a fixed order and make the parser of the first that
// says yes.
#pragma once

#include <memory>
#include <string>

#include "model/LmFormat.h"

namespace lm {

class LmFiles;

// The parser of the format whose detector claims the top layer of an open;
// null when none does and the book would be read as text. `extension` is
// the book's lower-cased extension with its dot, or empty.
std::unique_ptr<LmFormat> createClaimingParser(LmFiles* top, const std::u16string& extension);
// The plain-text parser, for what no detector claims.
std::unique_ptr<LmFormat> createTextParser();
// The claiming parser, else the plain-text one.
std::unique_ptr<LmFormat> createParser(LmFiles* top, const std::u16string& extension);

// The metadata scanner for the top layer, or null when the format has none.
std::unique_ptr<LmFormat> createScanner(LmFiles* top);

}  // namespace lm
