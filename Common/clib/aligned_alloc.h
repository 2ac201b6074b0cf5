// aligned_alloc.h - heap blocks aligned to a chosen boundary.
//
// The start of the underlying allocation is kept as a whole pointer just in front of the
// returned block, so AlignedFree needs nothing but the block.
#pragma once

#include <stddef.h>

// A block of size bytes at a multiple of alignment (values below 4 count as 4), or null.
void* AlignedAlloc(size_t size, size_t alignment);

// Frees a block from AlignedAlloc; null is ignored.
void AlignedFree(void* block);
