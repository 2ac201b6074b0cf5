// text_helpers.h - plain 8-bit text helpers for the text editor and the expression evaluator.
//
// Word steps classify characters as blanks (' '), delimiters (members of the given set; a blank
// in the set counts as a delimiter too) and others. Null texts give 0 or -1; nothing raises.
#pragma once

// 0 when the first n characters of text equal (ignoring ASCII case) one string of list, else
// -1. list holds zero-terminated strings one after the other, ended by an empty string; at most
// the first 100 are compared.
int TextInList(const char* text, const char* list, int n);

// Number of leading characters that are a tab, 0x20..0x7E or 0x80..0xFF.
int TextPrintableLength(const char* text);

// Replaces every tab by a blank, in place.
void TextTabsToSpaces(char* text);

// Length of the step from text to the next word: a word and the blanks after it, or a run of
// delimiters (at least 1); 0 at the end of the text.
int TextWordRight(const char* text, const char* delimiters);

// Length of the step back from position (with before characters in front of it) to the start of
// the previous word: blanks first, then a run of delimiters or a run of other characters.
int TextWordLeft(const char* position, int before, const char* delimiters);

// As TextWordLeft, but 0 when the character at position and the one before it are one a
// delimiter and the other not (no such test at the end of the text): a word start already.
int TextWordStart(const char* position, int before, const char* delimiters);
