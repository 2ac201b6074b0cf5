// xstr.h - counted 8-bit strings with a header in front of their characters.
//
// An xstr is a pointer to the first character of a zero-terminated string; the 16 bytes before
// it are an XstrHeader. Heap strings ("XSRW") are shared between holders by their share count;
// read-only constants ("XSRO", header {0, 0, 0, marker}) come from the library's own table
// (xstrConst) and are copied, never counted or freed. Any other pointer is a plain string: the
// functions accept it and treat it as text only.
//
// Strings belong to the main thread; the share count is a plain integer. Which pointers are
// strings is decided by looking them up among the live heap strings and the constant table, so
// a plain or freed pointer is never read as a header.
#pragma once

#include <stddef.h>
#include <stdint.h>

using xstr = char*;

struct XstrHeader {
  int32_t shareCount;  // holders of a heap string; 0 in read-only constants
  int32_t length;      // characters without the terminator; 0 in read-only constants
  int32_t capacity;    // bytes available for characters and terminator
  uint32_t marker;     // kXstrMarkerHeap or kXstrMarkerConst
};
static_assert(sizeof(XstrHeader) == 16, "the header is exactly 16 bytes");

constexpr uint32_t kXstrMarkerHeap = 0x57525358u;   // "XSRW" in memory
constexpr uint32_t kXstrMarkerConst = 0x4F525358u;  // "XSRO" in memory
constexpr size_t kXstrMaxBytes = 0x100001;          // 0x100000 characters and the terminator

// The read-only constants the toolkit uses for captions and empty field values.
enum XstrConstId : int {
  XSTR_CONST_EMPTY,      // "[empty]"
  XSTR_CONST_NONAME,     // "[noname]"
  XSTR_CONST_D,          // "D"
  XSTR_CONST_ZERO,       // "0"
  XSTR_CONST_CHAR3,      // the single character 3
  XSTR_CONST_CHAR4,      // the single character 4
  XSTR_CONST_HEX_ZERO,   // "0x00"
  XSTR_CONST_ZERO2,      // "00"
  XSTR_CONST_ZERO8,      // "00000000"
  XSTR_CONST_ZERO4,      // "0000"
  XSTR_CONST_ONE,        // "1"
  XSTR_CONST_INF_MARK,   // "[--inf--]"
  XSTR_CONST_INF,        // "inf"
  XSTR_CONST_BLANK,      // " "
  XSTR_CONST_TIME_ZERO,  // "00:00:00:000"
  XSTR_CONST_COUNT
};

// The constant with that id (never written to), or null for an id outside the table.
xstr xstrConst(int id);

// New heap string (share count 1) holding a copy of text; null for a null or empty text or when
// memory runs out (reported as "__xstrAlloc").
xstr xstrNew(const char* text);

// Makes *holder hold text (null counts as ""): writes in place when it fits, also when the
// string is shared, so every holder sees the new text; a shared string that is too small is left
// to its other holders and *holder gets a new one. 1, or 0 with *holder unchanged.
int xstrAssign(xstr* holder, const char* text);

// Makes *holder able to hold size bytes (0 becomes 1, larger than kXstrMaxBytes is cut to it).
// A new block is empty; a grown block keeps its text; a big enough string is left alone. 1 / 0.
int __xstrAlloc(xstr* holder, size_t size);

// Copies src's characters (null counts as "") into the heap string dst, as many as its capacity
// holds, and stores the length. 1, or 0 when dst is not a heap string.
int xstrCopy(xstr dst, const char* src);

// Length: the stored length of a heap string, else the plain length; 0 for null.
int xstrLen(const char* s);

// 1 for a live heap string or a read-only constant, else 0.
int xstrIsXstr(const char* s);

// A holder for s to keep: a heap string gains one holder and is returned; a constant or plain
// string is copied with xstrNew (null for an empty one or when memory runs out).
xstr xstrShare(const char* s);

// Drops one holder of a heap string and frees it with the last; other strings are left alone.
void xstrRelease(const char* s);

// Releases *holder's string and sets *holder to null.
void xstrReset(xstr* holder);

// The header of a heap string or constant, or null for any other pointer.
const XstrHeader* xstrHeader(const char* s);
