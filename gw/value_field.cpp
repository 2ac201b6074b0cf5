// value_field.cpp - a widget's caption set after creation, and its value written as caption
// and read back, through the conversions of gw/value_text.h.
#include "gw/value_field.h"

#include "gw/edit.h"
#include "gw/edit_state.h"

namespace {

// Left-aligned captions of widgets that widen to fit keep their place: only the shown length
// changes.
bool KeepsPlace(const gwWgt* w) {
  // Left alignment has no bit of its own: it is the absence of both the centre and the right bit.
  return (w->style & GW_WSTYLE_TEXT_MODE_MASK) == GW_WSTYLE_TEXT_WIDEN &&
         !(w->style & (GW_WSTYLE_ALIGN_CENTRE | GW_WSTYLE_ALIGN_RIGHT));
}

}  // namespace

void gwWgtSetText(gwWgt* widget, const char* text) {
  gwWgt* w = gwWgtValid(widget);
  if (!w) return;
  if (w->editState && w->text) gwEditCancel(w);
  // Read before the assignment fills w->text, since a first caption needs placing while a replaced
  // one may keep its place.
  const bool existed = w->text != nullptr;
  if (!xstrAssign(&w->text, text)) return;
  const bool newObject = !existed;
  // Without a font the caption is stored but not placed; an edit state is still refitted.
  if (!w->font) {
    w->scroll = 0;
    if (w->editState) gwEditRefit(w, 1);
    return;
  }
  if (!w->editState) {
    w->scroll = 0;
    if (existed && KeepsPlace(w)) w->visibleLength = xstrLen(w->text);
    else gwWgtPlaceText(w);
    return;
  }
  // Placing comes before the refit, and only for a first caption; a replaced one is left to
  // gwEditRefit.
  if (newObject) gwWgtPlaceText(w);
  gwEditRefit(w, newObject ? 1 : 0);
}

int gwValueFormat(gwWgt* widget, char* buffer) {
  gwWgt* w = gwWgtValid(widget);
  if (!w || !w->text || !gwValueConverts(w->format)) return 0;
  char own[kGwValueCaptionSize];
  char* out = buffer ? buffer : own;
  if (!gwValueTextFormat(w->format, w->maxLength, w->value, out, kGwValueCaptionSize)) return 0;
  // Going through gwWgtSetText means that an edit in progress on this widget is cancelled.
  gwWgtSetText(w, out);
  return 1;
}

int gwValueParse(gwWgt* widget, int expressions) {
  gwWgt* w = gwWgtValid(widget);
  if (!w || !w->text || w->pressed) return 0;
  // Only the value changes, not the caption: with INT32 limits 0 and 100, "250" stores 100 and
  // still shows "250" until gwValueFormat runs. Equal limits mean no clamping.
  return gwValueTextParse(w->format, w->text, expressions, &w->value, w->minValue, w->maxValue);
}

// The gwTextTo... readers check for null only, so the caller passes a live widget; the widget's
// limits are not applied.
int gwTextToReal(gwWgt* w, double* out, int expressions) {
  return w ? gwValueTextToReal(w->text, out, expressions) : 0;
}
int gwTextToFloat(gwWgt* w, float* out, int expressions) {
  return w ? gwValueTextToFloat(w->text, out, expressions) : 0;
}
// "2.5" gives 3 and "3000000000" saturates to 2147483647.
int gwTextToInt(gwWgt* w, int32_t* out, int expressions) {
  return w ? gwValueTextToInt(w->text, out, expressions) : 0;
}
int gwTextToUInt(gwWgt* w, uint32_t* out, int expressions) {
  return w ? gwValueTextToUInt(w->text, out, expressions) : 0;
}
int gwTextToInt64(gwWgt* w, int64_t* out, int expressions) {
  return w ? gwValueTextToInt64(w->text, out, expressions) : 0;
}
int gwTextToUInt64(gwWgt* w, uint64_t* out, int expressions) {
  return w ? gwValueTextToUInt64(w->text, out, expressions) : 0;
}
int gwTextToHex(gwWgt* w, uint32_t* out) { return w ? gwValueTextToHex(w->text, out) : 0; }
int gwTextToBin(gwWgt* w, uint32_t* out) { return w ? gwValueTextToBin(w->text, out) : 0; }
int gwTextToTime(gwWgt* w, uint32_t* milliseconds) { return w ? gwValueTextToTime(w->text, milliseconds) : 0; }
