/* lumflip: draws a page curl from one page picture to its neighbour, moved
 * by pointer positions. The reader binds an instance to its page surface,
 * starts a curl with the two page pictures and moves the curled corner;
 * each move draws a frame and hands it to the surface.
 *
 * Every function but ogl_create and ogl_free takes the instance first and
 * answers 1 on success, 0 on failure (a null instance, a bad argument).
 * One thread uses an instance; instances share nothing. */
#ifndef LUMFLIP_LUMFLIP_H
#define LUMFLIP_LUMFLIP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LF_API __attribute__((visibility("default")))

typedef struct LfInstance* LfHandle;

/* A page picture: top-down rows of B, G, R, A bytes. lumflip copies what it
 * needs at ogl_start; the caller keeps the pixels. */
typedef struct LfBitmap {
  const uint8_t* pixels;
  int32_t width;
  int32_t height;
  int32_t stride; /* bytes from one row to the next */
} LfBitmap;

/* A drawn frame, valid only during the present call. */
typedef struct LfFrame {
  const uint8_t* pixels;
  int32_t width;
  int32_t height;
  int32_t stride;
} LfFrame;

/* The surface an instance draws on: present shows a finished frame. */
typedef struct LfWindow {
  void* user;
  void (*present)(void* user, const LfFrame* frame);
} LfWindow;

/* Handed with every move. completing is 1 while the curl runs on by itself
 * towards the end of a turn; the two numbers are not used. */
typedef struct LfDragRecord {
  uint8_t completing;
  int32_t first;
  int32_t second;
} LfDragRecord;

/* Log lines: narrow text, flag 0 information, 1 error. */
typedef void (*LfLogCallback)(const char* text, int flag);

/* Mode bit 0: the back of the curled page shows its print through the
 * paper; clear, the back is plain paper. */
enum { LF_MODE_PRINT_THROUGH = 1 };

LF_API int ogl_create(LfHandle* handle, void* module);
LF_API int ogl_setLogMessage(LfHandle handle, LfLogCallback callback);
LF_API int ogl_initOwner(LfHandle handle, const LfWindow* window);
LF_API int ogl_setMode(LfHandle handle, int mode);
/* 1 while a curl runs: from a successful ogl_start to ogl_stop. */
LF_API int ogl_isListProcess(LfHandle handle);
LF_API int ogl_stop(LfHandle handle);
/* Two pages side by side (0) draw a spine between them. */
LF_API int ogl_setSinglePage(LfHandle handle, int single);
LF_API int ogl_resizeWindow(LfHandle handle, int width, int height);
/* 0xAARRGGBB of the shadow the curl casts. */
LF_API int ogl_setShadowColor(LfHandle handle, uint32_t argb);
/* Starts a curl from one page to the other, forward (the next page comes
 * from under the turning page) or back (the previous page is laid back over
 * the current one). A key names a picture's content, so a picture seen
 * before under the same key is not copied again; a key whose upper half is
 * all ones (a page without a place in the book) is never taken as known.
 * Both pictures must have the window's size. */
LF_API int ogl_start(LfHandle handle, const LfBitmap* from, const LfBitmap* to, int forward,
                     uint64_t keyFrom, uint64_t keyTo);
/* Moves the curled corner to (x, y) in window pixels and presents a frame:
 * x runs from the width to 0 in a forward curl and from 0 to the width in
 * a backward one. */
LF_API int ogl_listToXY(LfHandle handle, int x, int y, LfDragRecord* record);
LF_API int ogl_freeOwner(LfHandle handle, const LfWindow* window);
LF_API int ogl_free(LfHandle* handle);

#ifdef __cplusplus
}
#endif

#endif
