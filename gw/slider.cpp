// slider.cpp - sliders: a track (the row head, holding value, minimum and maximum) and its
// draggable thumb (the track's first member). Pressing the track centres the thumb on the
// pointer, dragging moves the thumb with the pointer; the thumb's place along
// the track gives the value, and a changed value runs the slider's onAction.
// Positions are taken along the row's own axis, so a slider in a row anchored right (or a
// vertical one anchored at the bottom) runs the other way on screen.
// Kinds 60 and 63 hold int32 values, 61 and 64 float, 62 and 65 double.
#include <math.h>

#include "gw/input_internal.h"
#include "gw/kinds.h"
#include "gw/redraw.h"
#include "gw/theme.h"

namespace {

constexpr float kInset = 3;                  // pixels at each end the thumb does not enter
constexpr double kRealChange = 1e-37;        // smaller differences are no change
constexpr uint32_t kSnapToValue = 0x100;     // thumb event bit: integer values snap

enum ValueType { kInt, kFloat, kDouble };

struct Slider {
  gwWgt* track;
  gwWgt* thumb;
  bool vertical;
  ValueType type;
  float start;     // the track's position along its axis
  float travel;    // track length - thumb length - the two insets
  float thumbLen;
};

bool IsTrackKind(int32_t kind) { return kind >= GW_KIND_SLIDER_V && kind <= GW_KIND_SLIDER_H_3; }

bool Describe(gwWgt* track, Slider* s) {
  if (!track || !IsTrackKind(track->kind) || !track->nextInRow) return false;
  s->track = track;
  s->thumb = track->nextInRow;
  s->vertical = track->kind <= GW_KIND_SLIDER_V_3;
  s->type = static_cast<ValueType>((track->kind - 60) % 3);
  s->start = s->vertical ? track->y : track->x;
  const float length = s->vertical ? track->cellHeight : track->cellWidth;
  s->thumbLen = s->vertical ? s->thumb->cellHeight : s->thumb->cellWidth;
  s->travel = length - s->thumbLen - 2 * kInset;
  return true;
}

double Get(const gwValueSlot& v, ValueType t) {
  return t == kInt ? v.i32 : t == kFloat ? static_cast<double>(v.f32) : v.f64;
}

void Put(gwValueSlot* v, ValueType t, double x) {
  if (t == kInt) v->i32 = static_cast<int32_t>(x);
  else if (t == kFloat) v->f32 = static_cast<float>(x);
  else v->f64 = x;
}

float ThumbPos(const Slider& s) { return s.vertical ? s.thumb->y : s.thumb->x; }

void SetThumbPos(const Slider& s, float pos) {
  if (s.vertical) s.thumb->y = pos;
  else s.thumb->x = pos;
}

// The thumb position of a value.
float PosOf(const Slider& s, double v) {
  const double lo = Get(s.track->minValue, s.type), hi = Get(s.track->maxValue, s.type);
  double f = hi != lo ? (v - lo) / (hi - lo) : 0;
  f = f < 0 ? 0 : (f > 1 ? 1 : f);
  return s.start + kInset + static_cast<float>(lround(s.travel * f));
}

// The value of a thumb position; toward the maximum or not for the snapping of integers.
double ValueAt(const Slider& s, float pos, bool upward) {
  const double lo = Get(s.track->minValue, s.type), hi = Get(s.track->maxValue, s.type);
  const float first = s.start + kInset;
  if (pos <= first || s.travel <= 0) return lo;
  if (pos >= first + s.travel) return hi;
  const double v = lo + (hi - lo) * (pos - first) / s.travel;
  if (s.type != kInt) return v;
  const bool snap = (s.thumb->eventMask & kSnapToValue) && fabs(hi - lo) < s.travel;
  if (snap) return upward == (hi >= lo) ? ceil(v) : floor(v);
  return static_cast<double>(lround(v));
}

bool Differs(ValueType t, double a, double b) { return t == kInt ? a != b : fabs(a - b) >= kRealChange; }

// Puts the thumb at pos (clamped to the travel) and takes its value.
void MoveThumb(Slider& s, float pos) {
  const float first = s.start + kInset;
  const bool upward = pos > ThumbPos(s);
  const double old = Get(s.track->value, s.type);
  const double v = ValueAt(s, pos, upward);
  const bool snap = s.type == kInt && (s.thumb->eventMask & kSnapToValue);
  if (snap) pos = PosOf(s, v);
  pos = pos < first ? first : (pos > first + s.travel ? first + s.travel : pos);
  SetThumbPos(s, pos);
  gwWgt* track = s.track;
  if (Differs(s.type, old, v)) {
    Put(&track->value, s.type, v);
    if (!gwRunAction(track)) return;
  }
  gwInputRedraw(track);
}

}  // namespace

// ---- Routines of the kind table ------------------------------------------------------------

int gwSliderTrackPress(gwWgt* track, void* userData) {
  static_cast<void>(userData);
  Slider s;
  if (!Describe(track, &s) || !s.thumb->enabled) return 0;
  const float pointer = s.vertical ? GwRowY(track, gwTk.input.clientY) : GwRowX(track, gwTk.input.clientX);
  MoveThumb(s, pointer - s.thumbLen / 2);
  return 0;  // the value change has run the action already
}

void gwSliderThumbDrag(gwWgt* thumb, gwPoint* pointer) {
  gwWgt* track = thumb->prevInRow ? thumb->rowHead : nullptr;
  Slider s;
  if (!Describe(track, &s) || s.thumb != thumb) return;
  // The thumb keeps the place where it was grabbed under the pointer: the drag started with
  // the grab offset (client pointer minus thumb position) and the thumb at drawX, drawY.
  if (s.vertical) {
    const float grab = GwRowY(thumb, static_cast<int>(gwTk.input.grabY + thumb->drawY)) - thumb->drawY;
    MoveThumb(s, GwRowY(thumb, pointer->y) - grab);
  } else {
    const float grab = GwRowX(thumb, static_cast<int>(gwTk.input.grabX + thumb->drawX)) - thumb->drawX;
    MoveThumb(s, GwRowX(thumb, pointer->x) - grab);
  }
}

int gwSliderUpdate(gwWgt* track, int phase, intptr_t arg) {
  static_cast<void>(arg);
  if (phase != 0 && phase != 1) return 0;
  Slider s;
  if (!Describe(track, &s)) return 0;
  float& length = s.vertical ? track->cellHeight : track->cellWidth;
  if (length < s.thumbLen + 2 * kInset) {
    length += s.thumbLen + 2 * kInset + 1;
    Describe(track, &s);
  }
  // The thumb follows the pointer through its drag routine.
  s.thumb->eventMask |= GW_EVENT_MOTION;
  // A slider without range has nothing to drag (limits set after creation count when the
  // window is shown).
  s.thumb->enabled = Get(track->minValue, s.type) != Get(track->maxValue, s.type);
  SetThumbPos(s, PosOf(s, Get(track->value, s.type)));
  // Across the track the thumb is centred on it; it reaches beyond the track's cell, which
  // would hide a member laid out there.
  if (s.vertical) s.thumb->x = track->x + floorf((track->cellWidth - s.thumb->cellWidth) / 2);
  else s.thumb->y = track->y + floorf((track->cellHeight - s.thumb->cellHeight) / 2);
  s.thumb->visible = 1;
  s.thumb->drawX = s.thumb->x;
  s.thumb->drawY = s.thumb->y;
  return 1;
}

int gwSliderThumbUpdate(gwWgt* thumb, int phase, intptr_t arg) {
  if (phase == 1) return 0;
  gwWgt* track = thumb->prevInRow ? thumb->rowHead : nullptr;
  return track && track->updateHook ? track->updateHook(track, phase, arg) : 0;
}
