// The engine's thin operating-system layer: page bitmaps, image files, the
// installed fonts, the clock, sleeping and interlocked counters.
#pragma once

#include <atomic>
#include <cstdint>

#include "lumcore/lumcore.h"

namespace lm {

class PixelBuffer;

// A page-bitmap record as a new one starts: generation and position -100,
// sides -1, no pixels.
LmPageBitmap newPageBitmap();

// The pixel buffer behind a record, or null.
PixelBuffer* pageBitmapBuffer(const LmPageBitmap& bitmap);

// Sizes the record's pixels to the sides, with zero bytes that the caller
// paints over: 1 when a new buffer was made (the counter, when given, is
// raised), 0 when the size was unchanged or the buffer released (width 0),
// -1 on failure.
int32_t createPageBitmap(LmPageBitmap& bitmap, int32_t width, int32_t height,
                         int32_t* counter = nullptr);

// Frees the record's pixels and leaves its sides as they are.
void releasePageBitmap(LmPageBitmap& bitmap);

// Image files for the host. Null for a missing path or a file that cannot be
// decoded.
LmPageBitmap* loadImageFile(int32_t ignored, const char16_t* path, bool makeBitmap);
LmPageBitmap** freeImageFile(LmPageBitmap** image);

// Appends one LmOneFont per installed font family; answers 0.
int32_t enumerateFontFamilies(LmFontList& fonts);

// Milliseconds of a monotonic clock.
uint64_t currentTicks();
void sleepMs(uint32_t milliseconds);

inline int32_t interlockedIncrement(std::atomic<int32_t>& counter) { return ++counter; }
inline int32_t interlockedDecrement(std::atomic<int32_t>& counter) { return --counter; }

}  // namespace lm
