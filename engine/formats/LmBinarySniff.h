// Telling binary data from text before the plain-text parser reads it: a
// file that no format claims is shown as text only when its first block
// reads as text.
#pragma once

namespace lm {

class LmFiles;

// True when the layer holds a file's own bytes (not text a container
// decoded) and its first block is binary: NUL bytes, or mostly control
// characters, and not UTF-16 text either way round.
bool holdsBinaryData(LmFiles* layer);

}  // namespace lm
