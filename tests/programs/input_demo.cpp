// input_demo - one widget of each interactive kind in a toolkit window: buttons acting on the
// press, on the release and repeating, switches, a toggle box, both sliders, value fields of
// the formats 6, 7, 9, 11 and 13, a plain text field and a read-only one. Every callback is
// written to standard output, one line each, so that a test can drive the window with real
// pointer and keys and read what happened.
//
// usage: input_demo
// Output: "at NAME X Y" for the centre of every widget in screen pixels (the thumbs as
// "NAME.thumb"), then "ready"; then "action NAME", "change NAME TEXT" (TEXT as the field's
// bytes, code page 1251), "slider NAME VALUE", "toggle NAME 0|1"; "closed" at the end.
#include <stdio.h>

#include "gw/gw.h"
#include "gw/input.h"
#include "gw/layout.h"
#include "gw/value_field.h"
#include "gw/widget.h"
#include "tests/programs/widget_desc.h"

namespace {

const char* Name(const gwWgt* w) { return static_cast<const char*>(w->userData); }

void Action(gwWgt* w, void*) { printf("action %s\n", Name(w)); }
void Toggle(gwWgt* w, void*) { printf("toggle %s %d\n", Name(w), w->pressed); }
// The toggle box keeps its theme action (hiding the label before it while on).
void BoxToggle(gwWgt* w, void* userData) {
  gwToggleBoxAction(w, userData);
  Toggle(w, userData);
}
void Slider(gwWgt* w, void*) {
  if (w->kind == 63) printf("slider %s %d\n", Name(w), w->value.i32);
  else printf("slider %s %g\n", Name(w), w->value.f64);
}
// A field's change: read in expression mode and shown formatted, as fields without a change
// callback are.
void Change(gwWgt* w, void*) {
  gwValueParse(w, 1);
  gwValueFormat(w, nullptr);
  printf("change %s %s\n", Name(w), w->text ? w->text : "");
}

struct Demo {
  gwWindow* window;
  gwWgt* widgets[32];
  int count;
};
Demo gDemo;

gwWgtDesc Desc(int kind, const char* text) { return TestWidgetDesc(kind, text); }

gwWgt* Keep(gwWgt* w, const char* name) {
  if (!w) return nullptr;
  w->userData = const_cast<char*>(name);
  if (gDemo.count < 32) gDemo.widgets[gDemo.count++] = w;
  return w;
}

gwWgt* Button(int kind, const char* name, gwWgtActionFn fn) {
  gwWgtDesc d = Desc(kind, name);
  d.width = 90;
  d.onAction = fn;
  return Keep(gWgtAdd(gDemo.window, nullptr, &d, 0), name);
}

gwWgt* Field(const char* name, const char* text, int format, uint32_t style = 0) {
  gwWgtDesc d = Desc(6, text);
  d.width = 110;
  d.format = format;
  d.style = GW_WSTYLE_EDITABLE | GW_WSTYLE_TEXT_CLIP | style;
  gwWgt* w = Keep(gWgtAdd(gDemo.window, nullptr, &d, 0), name);
  if (w) gwWgtSetChange(w, Change, const_cast<char*>(name));
  return w;
}

// A slider's size in a descriptor would size its thumb as well: the track is lengthened after
// it was added, outside the layout, which keeps the automatic size.
constexpr float kSliderLength = 110;
void Lengthen(gwWgt* track, bool vertical) {
  float& length = vertical ? track->height : track->width;
  float& cell = vertical ? track->cellHeight : track->cellWidth;
  cell += kSliderLength - length;
  length = kSliderLength;
  gwSliderUpdate(track, 0, 0);
}

void Build(gwWindow* window) {
  gwWgtDesc h, v;
  gDemo.window = window;
  gwSelect(window, nullptr);
  Button(37, "Press", Action);
  gwWgt* release = Button(37, "Release", Action);
  if (release) release->flags = (release->flags | GW_FLAG_ACTION_ON_RELEASE) & ~GW_FLAG_ACTION_ON_PRESS;
  Button(38, "Repeat", Action);
  gwWgt* hot = Button(49, "Hot Ctrl+W", Action);
  gwWgtAddHotKey(hot, 0xC0057, GW_HOTKEY_PRESS);
  Button(44, "Switch", Toggle);
  Button(55, "BarSwitch", Toggle);
  gwWgtDesc label = Desc(3, "Boxed label");
  label.width = 90;  // room for the toggle box in its row
  gwWgt* boxed = Keep(gWgtAdd(window, nullptr, &label, 0), "Boxed");
  if (gwWgt* box = Keep(gWgtAdd(window, boxed, nullptr, 0), "Box")) box->onAction = BoxToggle;
  gwWgt* hs = Keep(gWgtAdd(window, nullptr, &(h = Desc(63, nullptr)), 0), "H");
  if (hs) {
    Lengthen(hs, false);
    hs->maxValue.i32 = 100;
    gwWgtSetAction(hs, Slider, const_cast<char*>("H"));
  }
  gwWgt* vs = Keep(gWgtAdd(window, nullptr, &(v = Desc(62, nullptr)), 0), "V");
  if (vs) {
    Lengthen(vs, true);
    vs->maxValue.f64 = 1;
    gwWgtSetAction(vs, Slider, const_cast<char*>("V"));
  }
  gwLineEnd(gwGroupGet(window, 0));
  gwWgt* bits = Field("Bits", "00000000", 6);
  if (bits) bits->maxLength = 8;
  gwWgt* hex = Field("Hex", "0000", 7);
  if (hex) hex->maxLength = 4;
  Field("Dec", "0", 9);
  Field("Time", "00:00:00:000", 11);
  Field("Span", "0:00", 13);
  Field("Text", "", 0);
  Field("Fixed", "read only", 0, GW_WSTYLE_READ_ONLY);
}

// Screen position of a widget's centre (rows anchored top left).
void PrintPlace(const gwWgt* w, const char* name, const char* suffix) {
  int x = static_cast<int>(w->x + w->cellWidth / 2), y = static_cast<int>(w->y + w->cellHeight / 2);
  platClientToScreen(gDemo.window->hwnd, &x, &y);
  printf("at %s%s %d %d\n", name, suffix, x, y);
}

void PrintPlaces() {
  for (int i = 0; i < gDemo.count; ++i) {
    const gwWgt* w = gDemo.widgets[i];
    PrintPlace(w, Name(w), "");
    if (w->kind >= 60 && w->kind <= 65 && w->nextInRow) PrintPlace(w->nextInRow, Name(w), ".thumb");
  }
  printf("ready\n");
}

}  // namespace

int main() {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  gwApi* api = gwInit();
  if (!api) return 1;
  gwWindow* window = api->windowCreate(40, 40, 300, 320, nullptr, nullptr, 0);
  if (!window) return 1;
  Build(window);
  if (!api->windowShow(window, "input demo", GW_STYLE_SHOWN)) return 1;
  PrintPlaces();
  api->run(0);
  api->shutdown();
  printf("closed\n");
  return 0;
}
