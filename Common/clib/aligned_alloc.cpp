// aligned_alloc.cpp - aligned heap blocks with their allocation start stored in front.

#include "Common/clib/aligned_alloc.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {
constexpr size_t kMinAlignment = 4;
constexpr size_t kStartBytes = sizeof(void*);
}  // namespace

void* AlignedAlloc(size_t size, size_t alignment) {
  if (alignment < kMinAlignment) alignment = kMinAlignment;
  if (size > SIZE_MAX - alignment - kStartBytes) return nullptr;
  void* start = malloc(size + alignment + kStartBytes);
  if (!start) return nullptr;
  // The first multiple of the alignment with room for the start pointer in front of it; the
  // block still ends inside the allocation because at most alignment bytes are skipped.
  uintptr_t base = reinterpret_cast<uintptr_t>(start);
  uintptr_t block = (base + kStartBytes + alignment) / alignment * alignment;
  auto* result = reinterpret_cast<unsigned char*>(start) + (block - base);
  memcpy(result - kStartBytes, &start, sizeof start);
  return result;
}

void AlignedFree(void* block) {
  if (!block) return;
  void* start;
  memcpy(&start, static_cast<unsigned char*>(block) - kStartBytes, sizeof start);
  free(start);
}
