// text_measure.h - measuring 8-bit text with a font's per-character metrics: advances,
// trimmed widths, ink heights, how much fits, where the caret goes.
// Every result is in pixels (outline metrics scaled from em units); text ends at its first
// zero byte; empty text and a null font measure 0.
// Leaves out: kerning and any layout beyond a single line.
#pragma once

#include "gw/font.h"

float gwTextAdvance(const gwFont* font, const char* text);
// trim: leave out the first character's left bearing and the last one's right bearing.
float gwTextWidth(const gwFont* font, const char* text, int trim);
float gwTextWidthN(const gwFont* font, const char* text, int count, int trim);
float gwTextInkHeight(const gwFont* font, const char* text, float* descent);
float gwTextGlyphHeight(const gwFont* font, const char* text, float* descent);
float gwTextLowest(const gwFont* font, const char* text);
float gwTextMinAdvance(const gwFont* font, const char* text);
// Caret nearest to x: the index goes to *index, the caret's x is returned.
float gwTextCaretFromX(const gwFont* font, const char* text, float x, int* index);
int gwTextCountFit(const gwFont* font, const char* text, float width);
float gwTextFit(const gwFont* font, const char* text, float width, int* count, int trim);
// The prefix to show before "..." when the whole text does not fit.
float gwTextFitEllipsis(const gwFont* font, const char* text, float width, int* count, int trim);
