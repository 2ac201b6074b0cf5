// record_tag.h - four-character tags that mark records handed around by pointer.
//
// A record's first 32-bit word holds its tag ('GWIN', 'GWGT', 'GGRP', 'GFNT', the port-slot
// marker). TagMatch tells whether a pointer is a live record with a given tag without reading
// memory behind a stale pointer: records are entered in a set of live records by TagSet and
// leave it by TagClear, and TagMatch looks the pointer up before it reads the word. A record
// whose tag was written without TagSet never matches.
#pragma once

#include <stdint.h>

// The tag word of four characters, the same value as the multi-character constant 'GWIN'.
constexpr uint32_t TagFromText(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
         uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

// Writes tag into the record's first word and enters the record in the live set.
void TagSet(void* record, uint32_t tag);

// Clears the record's first word and takes it out of the live set; call before freeing it.
void TagClear(void* record);

// 1 if record is not null, is live and its first word equals tag; else 0.
int TagMatch(const void* record, uint32_t tag);
