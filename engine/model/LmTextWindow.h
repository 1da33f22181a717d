// Text windows: the layout's view of the book, runs of up to 32,768 units
// with one 64-bit character style word per unit, cached two per cache. A
// window is decoded from the paragraph holding the asked position (or the
// window start) only as far as it is asked for, a little further each time:
// a page needs a few thousand units of it.
#pragma once

#include <cstdint>
#include <memory>

#include "core/base/LmLayoutMemory.h"

namespace lm {

constexpr int kWindowSize = 0x8000;
// How far past the asked position a window is decoded at a time: under a
// page of text, so that opening a book or sampling it for the page count
// decodes and touches little more than the pages laid out. A page takes a
// few steps; a step costs little beside the units it writes.
constexpr int kDecodeAhead = 0x800;

// What the decoding needs of the engine's display settings.
struct LmWindowSettings {
  uint32_t textColour = 0;
  uint32_t boldColour = 0;
  uint32_t italicColour = 0;
  uint32_t boldItalicColour = 0;
  uint32_t monospaceColour = 0;
  // 0 off, 1 and 3 every paragraph, 2 only section starts.
  int32_t firstLetterMode = 0;
};

// The decoding state inside a paragraph: the style word, the saved word of
// a caption and whether a marked name is open.
struct LmWindowState {
  uint64_t w = 0;
  uint64_t saved = 0;
  bool haveSaved = false;
  bool hidden = false;
  bool visibleText = false;  // the paragraph has text outside marked names
};

struct LmTextWindow {
  // Where the decoding of a slot stopped, with everything it goes on from.
  struct Progress {
    int32_t paragraph = -1;
    int32_t offset = -1;  // next unit of the paragraph; -1: not begun
    int32_t units = 0;    // units written
    int32_t lastVisible = -1;  // last unit above 32 or a mark 3: a link's end may still mark it
    bool finished = true;
    LmWindowState state;
    LmWindowSettings settings;  // those the slot was begun with
  };

  // A slot's units and their style words lie in rooms of two windows each,
  // placed so that the first decoded unit comes at their middle: wherever
  // in its window a slot begins, it writes the same pages, and sampling a
  // book for its page count touches a few fresh pages, not most of a room.
  struct Slot {
    int32_t start = 0;
    int32_t low = 0;   // first decoded unit: the start or a paragraph start
    int32_t end = -1;  // low + units that are final; -1: not begun
    LayoutArray<char16_t> textRoom;
    LayoutArray<uint64_t> styleRoom;
    Progress progress;
    bool holds(int32_t s) const { return start == s && end >= start; }
    // The units and their style words, indexed from the window start.
    char16_t* text() const { return textRoom.get() + (kWindowSize - (low - start)); }
    uint64_t* styles() const { return styleRoom.get() + (kWindowSize - (low - start)); }
  };

  // Where the last decoding stopped inside a paragraph, with its state: the
  // next window of a long paragraph goes on from there instead of reading
  // the paragraph again from its start.
  struct Resume {
    int32_t position = -1;
    int32_t paragraph = -1;
    LmWindowState state;
  };

  int32_t current = 0;  // slot that answered last
  int32_t key = -1;     // layout generation the slots are valid for
  Slot slots[2];
  Resume resume;
};

}  // namespace lm
