// Writes page bitmaps and other 32-bit pixel buffers to PNG files, for a
// person to look at what the engine drew.
#pragma once

#include <cstdint>
#include <string>

#include "lumcore/lumcore.h"

namespace lmtest {

// Top-down B, G, R, A rows; written as an opaque RGB picture of the given
// size (the top-left part of the buffer).
bool writeBgraPng(const std::string& path, const uint8_t* pixels, int width, int height,
                  int stride);

// A page bitmap's pixels; width and height 0 take the whole bitmap.
bool writePagePng(const std::string& path, const LmPageBitmap& page, int width = 0,
                  int height = 0);

}  // namespace lmtest
