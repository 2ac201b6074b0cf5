// xstr.cpp - counted strings: allocation, assignment, sharing and the read-only constants.
//
// Index: constants table / block allocation / public operations.
// Not provided: locking (strings belong to the main thread; only the live-string set is locked,
// because the set itself is a shared container).

#include "Common/clib/xstr.h"

#include <stdlib.h>
#include <string.h>

#include "Common/clib/common_lib.h"
#include "Common/clib/live_set.h"

namespace {

constexpr const char* kAllocWhere = "__xstrAlloc";
constexpr size_t kConstTextBytes = 16;

// ---- Read-only constants --------------------------------------------------------------------

struct alignas(16) XstrConstRecord {
  XstrHeader header;
  char text[kConstTextBytes];
};

#define XSTR_CONST_RECORD(text) \
  { {0, 0, 0, kXstrMarkerConst}, text }
const XstrConstRecord kXstrConsts[XSTR_CONST_COUNT] = {
    XSTR_CONST_RECORD("[empty]"), XSTR_CONST_RECORD("[noname]"), XSTR_CONST_RECORD("D"),
    XSTR_CONST_RECORD("0"),       XSTR_CONST_RECORD("\x03"),     XSTR_CONST_RECORD("\x04"),
    XSTR_CONST_RECORD("0x00"),    XSTR_CONST_RECORD("00"),       XSTR_CONST_RECORD("00000000"),
    XSTR_CONST_RECORD("0000"),    XSTR_CONST_RECORD("1"),        XSTR_CONST_RECORD("[--inf--]"),
    XSTR_CONST_RECORD("inf"),     XSTR_CONST_RECORD(" "),        XSTR_CONST_RECORD("00:00:00:000"),
};
#undef XSTR_CONST_RECORD

bool IsConst(const char* s) {
  for (const XstrConstRecord& record : kXstrConsts) {
    if (s == record.text) return true;
  }
  return false;
}

// ---- Heap blocks ------------------------------------------------------------------------------

CLIB_LIVE_SET(HeapStrings)

XstrHeader* HeaderOf(char* s) { return reinterpret_cast<XstrHeader*>(s) - 1; }

bool IsHeap(const char* s) { return s && HeapStrings().Has(s); }

// A new empty heap string with room for bytes characters and terminator, or null (reported).
char* NewBlock(size_t bytes) {
  auto* header = static_cast<XstrHeader*>(calloc(1, sizeof(XstrHeader) + bytes));
  if (!header) {
    ReportError(kAllocWhere, CLIB_ERR_ALLOC);
    return nullptr;
  }
  header->shareCount = 1;
  header->capacity = static_cast<int32_t>(bytes);
  header->marker = kXstrMarkerHeap;
  char* s = reinterpret_cast<char*>(header + 1);
  HeapStrings().Add(s);
  return s;
}

// Grows an unshared heap string to bytes; its text stays. Null (reported) leaves s as it was.
char* GrowBlock(char* s, size_t bytes) {
  auto* header = static_cast<XstrHeader*>(realloc(HeaderOf(s), sizeof(XstrHeader) + bytes));
  if (!header) {
    ReportError(kAllocWhere, CLIB_ERR_ALLOC);
    return nullptr;
  }
  header->capacity = static_cast<int32_t>(bytes);
  char* grown = reinterpret_cast<char*>(header + 1);
  if (grown != s) {
    HeapStrings().Remove(s);
    HeapStrings().Add(grown);
  }
  return grown;
}

// Makes *holder a heap string with room for bytes; null on failure, *holder unchanged.
// A string that is not the holder's own (constant, plain, or too small and shared) is replaced
// by an empty new one; an unshared heap string grows in place.
char* Reserve(xstr* holder, size_t bytes) {
  char* s = *holder;
  if (!IsHeap(s)) return NewBlock(bytes);
  XstrHeader* header = HeaderOf(s);
  if (static_cast<size_t>(header->capacity) >= bytes) return s;
  if (header->shareCount > 1) {
    char* fresh = NewBlock(bytes);
    if (fresh) --header->shareCount;
    return fresh;
  }
  return GrowBlock(s, bytes);
}

}  // namespace

// ---- Public operations --------------------------------------------------------------------------

xstr xstrConst(int id) {
  if (id < 0 || id >= XSTR_CONST_COUNT) return nullptr;
  return const_cast<char*>(kXstrConsts[id].text);
}

xstr xstrNew(const char* text) {
  if (!text || !*text) return nullptr;
  size_t length = strlen(text);
  if (length + 1 > kXstrMaxBytes) return nullptr;
  char* s = NewBlock(length + 1);
  if (!s) return nullptr;
  memcpy(s, text, length + 1);
  HeaderOf(s)->length = static_cast<int32_t>(length);
  return s;
}

int xstrAssign(xstr* holder, const char* text) {
  if (!holder) return 0;
  if (!text) text = "";
  size_t bytes = strnlen(text, kXstrMaxBytes) + 1;
  if (bytes > kXstrMaxBytes) return 0;
  // A text inside the holder's own block always fits, so the block never moves under it.
  char* s = Reserve(holder, bytes);
  if (!s) return 0;
  memmove(s, text, bytes);
  HeaderOf(s)->length = static_cast<int32_t>(bytes - 1);
  *holder = s;
  return 1;
}

int __xstrAlloc(xstr* holder, size_t size) {
  if (!holder) return 0;
  if (size == 0) size = 1;
  if (size > kXstrMaxBytes) size = kXstrMaxBytes;
  char* s = Reserve(holder, size);
  if (!s) return 0;
  *holder = s;
  return 1;
}

int xstrCopy(xstr dst, const char* src) {
  if (!IsHeap(dst)) return 0;
  XstrHeader* header = HeaderOf(dst);
  size_t length = src ? static_cast<size_t>(xstrLen(src)) : 0;
  size_t room = static_cast<size_t>(header->capacity) - 1;
  if (length > room) length = room;
  memmove(dst, src ? src : "", length);
  dst[length] = '\0';
  header->length = static_cast<int32_t>(length);
  return 1;
}

int xstrLen(const char* s) {
  if (!s) return 0;
  if (IsHeap(s)) return HeaderOf(const_cast<char*>(s))->length;
  return static_cast<int>(strlen(s));
}

int xstrIsXstr(const char* s) { return s && (IsConst(s) || IsHeap(s)) ? 1 : 0; }

xstr xstrShare(const char* s) {
  if (IsHeap(s)) {
    ++HeaderOf(const_cast<char*>(s))->shareCount;
    return const_cast<char*>(s);
  }
  return xstrNew(s);
}

void xstrRelease(const char* s) {
  if (!IsHeap(s)) return;
  XstrHeader* header = HeaderOf(const_cast<char*>(s));
  if (header->shareCount < 2) {
    HeapStrings().Remove(s);
    free(header);
  } else {
    --header->shareCount;
  }
}

void xstrReset(xstr* holder) {
  if (!holder) return;
  xstrRelease(*holder);
  *holder = nullptr;
}

const XstrHeader* xstrHeader(const char* s) {
  if (!s || !xstrIsXstr(s)) return nullptr;
  return reinterpret_cast<const XstrHeader*>(s) - 1;
}
