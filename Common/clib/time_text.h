// time_text.h - the time text: milliseconds as hours:minutes:seconds:milliseconds.
//
// Shared by the script files, the toolkit's time fields and the sender window.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Room for the longest time text (4294967295 ms is "1193:02:47:295") and its terminator.
constexpr size_t kTimeTextSize = 16;

// Reads up to four unsigned decimal fields separated by ':' (blanks allowed around them; a '+'
// or '-' before a field is skipped; a ':' where a field should start is an empty field worth 0),
// aligned to the right onto hours, minutes, seconds and milliseconds. Hours, minutes and seconds
// above 59 count as 59, milliseconds above 999 as 999. Reading stops at the first character
// that does not continue the text; what follows is ignored. 1 with *ms set, or 0 when no field
// was read.
int TimeTextParse(const char* text, uint32_t* ms);

// Writes ms as "%.2d:%.2d:%.2d:%.3d" (hours take more digits above 99) into buffer of size
// bytes, cut to fit; returns buffer.
char* TimeTextFormat(uint32_t ms, char* buffer, size_t size);
