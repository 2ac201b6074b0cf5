// value_field.h - value fields: a widget's caption set after creation, and its value (the
// value slots of gwWgt, by the widget's format and maxLength) written as its caption and read
// back from it, plain or through the expression evaluator, clamped to the widget's limits.
// The conversions themselves are gw/value_text.h; these pass a widget's caption and slots.
// GUI thread only.
#pragma once

#include <stdint.h>

#include "gw/widget.h"

// Room a caption buffer of gwValueFormat needs.
constexpr int kGwValueCaptionSize = 64;

// Sets the caption. A field being edited ends its edit first (without commit: the text it
// had comes back before the new one is set).
void gwWgtSetText(gwWgt* widget, const char* text);
// Writes the caption of the widget's value into buffer (kGwValueCaptionSize bytes; null = a
// buffer of its own) and sets it. 0, nothing done, without caption or with a plain format.
int gwValueFormat(gwWgt* widget, char* buffer);
// Reads the caption into the value by format, clamped to the limits; expressions: through the
// evaluator. 0 with the value unchanged: no caption, pressed, plain format, no number.
int gwValueParse(gwWgt* widget, int expressions);

// Readers of a widget's caption: 1 converted, 0 not (out untouched).
int gwTextToReal(gwWgt* widget, double* out, int expressions);
int gwTextToFloat(gwWgt* widget, float* out, int expressions);
int gwTextToInt(gwWgt* widget, int32_t* out, int expressions);
int gwTextToUInt(gwWgt* widget, uint32_t* out, int expressions);
int gwTextToInt64(gwWgt* widget, int64_t* out, int expressions);
int gwTextToUInt64(gwWgt* widget, uint64_t* out, int expressions);
int gwTextToHex(gwWgt* widget, uint32_t* out);
int gwTextToBin(gwWgt* widget, uint32_t* out);
int gwTextToTime(gwWgt* widget, uint32_t* milliseconds);

// Formats that show a unit sign after the number (degrees, percent).
inline bool gwValueHasUnit(int format) { return format == GW_VALUE_DEGREES || format == GW_VALUE_PERCENT; }
// Formats that convert (the others are plain text).
inline bool gwValueConverts(int format) { return format >= GW_VALUE_INT32 && format <= GW_VALUE_DOUBLE; }
