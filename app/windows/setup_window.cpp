// setup_window.cpp - the card setup window.
//
//   Panel build     the 20 widgets of a port slot's panel, in three rows
//   Panel update    every field from the port's current settings
//   Changes         baud arrows, interrupt mask, code and mask by nibble or in hex
//   Window          create, toggle, refresh, destroy
#include "app/windows/setup_window.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "app/can/port.h"
#include "app/core/monitor_app.h"
#include "app/windows/main_window.h"
#include "app/windows/monitor_windows.h"
#include "app/windows/receive_view.h"
#include "app/windows/status_line.h"
#include "app/windows/widget_desc.h"
#include "app/windows/window_looks.h"
#include "gw/font.h"
#include "gw/glcontext.h"
#include "gw/glyph_font.h"
#include "gw/kinds.h"
#include "gw/layout.h"
#include "gw/redraw.h"
#include "gw/text_measure.h"
#include "gw/value_field.h"

namespace {

constexpr uint32_t kSetupStyle = 0x12420831;
constexpr int kWindowMax = 200;  // width and height before the window is sized to its content
constexpr int kScreenMargin = 20;
constexpr int kLowest = 500;     // the window ends no lower than screen height - this
constexpr int kShiftLeft = 20;
constexpr float kPanelX = 6;
constexpr float kFirstPanelY = 6;
constexpr float kStatusGap = 6;
constexpr float kStatusWidthLess = 28;

// Nothing applies an output-control entry, so its field shows the value without taking one.
constexpr uint32_t kOutCtlStyle = kRowEntryStyle;
constexpr uint32_t kArrowStyle = 0x483C0;
constexpr float kArrowWidth = 10;
constexpr float kArrowHeight = 12;
constexpr float kBaudTextWidth = 84;
constexpr float kDeviceTextChars = 60;  // of "D"

// Captions of the arrows: the built-in fonts draw arrows at character codes 3 and 4.
const char kArrowDown[] = "\x03";
const char kArrowUp[] = "\x04";

// Captions of a field whose slot has no opened port.
const char kResetBits[] = "0000";
const char kResetHex[] = "00";

constexpr int kNibbleDigits = 4;
constexpr int kByteDigits = 8;
constexpr uint32_t kNibbleMask = 0xF;
constexpr uint32_t kByteMax = 0xFF;
constexpr uint32_t kIntMaskLimit = 16;

// The panel's value carries the address of its port slot, put there by SetupWindowCreate. A null
// panel, a panel reset by SetupWindowDestroyed or a slot without the marker all give null, and the
// callers treat that as having no port to change.
PortSlot* SlotOf(gwPanel* p) {
  PortSlot* slot = p ? reinterpret_cast<PortSlot*>(p->value) : nullptr;
  return slot && slot->marker == kMonitorMarker ? slot : nullptr;
}

// One status serves the panels of all port slots, as the window has a single status line.
MonitorStatus* SetupStatus() { return &gMonitorApp.setupStatus; }

// ---- Panel build -------------------------------------------------------------------------------

void OnIntMask(gwWgt* widget, void* userData);
void OnBaudStep(gwWgt* widget, void* userData);
void OnCodeNibble(gwWgt* widget, void* userData);
void OnMaskNibble(gwWgt* widget, void* userData);
void OnCodeHex(gwWgt* widget, void* userData);
void OnMaskHex(gwWgt* widget, void* userData);

// The line is aligned while it is still the group's open line, so the alignment has to come before
// the end.
void EndRow(gwGroup* g) {
  gwLineAlign(g, g->openLine, g->anchor);
  gwLineEnd(g);
}

void AddLabel(gwWindow* window, const char* text) {
  gwWgtDesc d = WidgetDesc(GW_KIND_LABEL, -1, kWidgetHeight, kLabelColor, text, kLabelStyle);
  gWgtAdd(window, nullptr, &d, 0);
}

// The panel goes along as the user data of the change callback, which is how a handler gets back
// to its port slot. With a null onChange the field has no handler and serves for display. Returns
// null when the widget could not be added.
gwWgt* AddField(gwWindow* window, gwPanel* p, float width, const char* text, uint32_t style, int format,
                int maxLength, gwWgtActionFn onChange) {
  gwWgtDesc d = WidgetDesc(GW_KIND_FIELD, width, kWidgetHeight, kFieldColor, text, style);
  d.format = format;
  gwWgt* f = gWgtAdd(window, nullptr, &d, 0);
  if (!f) return nullptr;
  f->maxLength = maxLength;
  if (onChange) gwWgtSetChange(f, onChange, p);
  return f;
}

// Both arrows share OnBaudStep, which tells them apart by comparing the widget with the panel's
// slots, so the result must be stored in the matching slot.
gwWgt* AddArrow(gwWindow* window, gwPanel* p, const char* caption) {
  gwWgtDesc d = WidgetDesc(GW_KIND_BUTTON_REPEAT, kArrowWidth, kArrowHeight, kHeaderColor, caption, kArrowStyle);
  d.onAction = OnBaudStep;
  gwWgt* arrow = gWgtAdd(window, nullptr, &d, 0);
  if (!arrow) return nullptr;
  arrow->userData = p;
  arrow->flags &= ~GW_FRAME_MASK;  // the arrows sit without frame sides
  return arrow;
}

// Widgets are placed in the order they are added, so moving a call moves the field on screen. The
// captions given here are placeholders that also show the expected number of digits; Update
// replaces those of the fields it knows by slot. The font's character widths set the field widths,
// so the fields grow with the font.
void Build(gwWindow* window, gwPanel* p) {
  gwGroup* g = p->group;
  gwSetGroupFlow(window, GW_FLOW_ROWS);
  const float w = CharAdvance(window, "0", 8), W = CharAdvance(window, "D", 10);
  const float nibbleWidth = kNibbleDigits * w + 2;
  const float hexWidth = 2 * W + w + 2;
  gwWgt** slot = p->widgets;

  gwWgtDesc d = WidgetDesc(GW_KIND_FRAME, 10, 10, kGwNoColor, nullptr, 0);
  gWgtAdd(window, nullptr, &d, 0);
  EndRow(g);

  AddLabel(window, "Port:");
  // No change callback is passed: the port number is shown here but cannot be applied from this
  // field.
  slot[SETUP_SLOT_CARD_PORT] = AddField(window, p, nibbleWidth, "0", kRowEntryStyle, GW_VALUE_UINT32, 2, nullptr);
  d = WidgetDesc(GW_KIND_TEXT, kDeviceTextChars * W, kWidgetHeight, kFieldColor, " ", kEntryStyle);
  slot[SETUP_SLOT_DEVICE] = gWgtAdd(window, nullptr, &d, 0);
  EndRow(g);

  AddLabel(window, "Int mask:");
  slot[SETUP_SLOT_INT_MASK] =
      AddField(window, p, nibbleWidth, "0000", kEntryStyle, GW_VALUE_UINT32, kNibbleDigits, OnIntMask);
  AddLabel(window, "Baud rate :");
  slot[SETUP_SLOT_BAUD_DOWN] = AddArrow(window, p, kArrowDown);
  slot[SETUP_SLOT_BAUD_UP] = AddArrow(window, p, kArrowUp);
  d = WidgetDesc(GW_KIND_TEXT, kBaudTextWidth, kWidgetHeight, kFieldColor, "000k [00,00]", kEntryStyle);
  slot[SETUP_SLOT_BAUD] = gWgtAdd(window, nullptr, &d, 0);
  AddLabel(window, "OutCtl:");
  slot[SETUP_SLOT_OUT_CTRL] =
      AddField(window, p, kByteDigits * w + 2, "00000000", kOutCtlStyle, GW_VALUE_BITS, kByteDigits, nullptr);
  AddLabel(window, "Acp code:");
  // The high nibble is added before the low one so that the two fields read from left to right
  // like the full byte.
  slot[SETUP_SLOT_CODE_HIGH] =
      AddField(window, p, nibbleWidth, "0000", kEntryStyle, GW_VALUE_BITS, kNibbleDigits, OnCodeNibble);
  slot[SETUP_SLOT_CODE_LOW] =
      AddField(window, p, nibbleWidth, "0000", kEntryStyle, GW_VALUE_BITS, kNibbleDigits, OnCodeNibble);
  slot[SETUP_SLOT_CODE_HEX] = AddField(window, p, hexWidth, "000", kEntryStyle, GW_VALUE_HEX, 3, OnCodeHex);
  AddLabel(window, "Acp mask:");
  slot[SETUP_SLOT_MASK_HIGH] =
      AddField(window, p, nibbleWidth, "0000", kEntryStyle, GW_VALUE_BITS, kNibbleDigits, OnMaskNibble);
  slot[SETUP_SLOT_MASK_LOW] =
      AddField(window, p, nibbleWidth, "0000", kEntryStyle, GW_VALUE_BITS, kNibbleDigits, OnMaskNibble);
  slot[SETUP_SLOT_MASK_HEX] = AddField(window, p, hexWidth, "000", kEntryStyle, GW_VALUE_HEX, 3, OnMaskHex);
  EndRow(g);
}

// ---- Panel update ------------------------------------------------------------------------------

// The low `digits` bits of value as binary digits, most significant first, into gMonitorApp.formatBuffer.
const char* Bits(uint32_t value, int digits) {
  // For 0xA5 and 4 digits this writes 0101; shifted right by 4 first, the same value gives 1010.
  // The buffer is shared with Format, so a result has to be used before the next call of either.
  for (int i = 0; i < digits; ++i) gMonitorApp.formatBuffer[i] = (value >> (digits - 1 - i)) & 1 ? '1' : '0';
  gMonitorApp.formatBuffer[digits] = 0;
  return gMonitorApp.formatBuffer;
}

// Passes three arguments whatever the format needs; printf ignores surplus ones. Each conversion
// in the format must be for an unsigned value. It overwrites the buffer that Bits returns as well.
const char* Format(const char* format, unsigned a, unsigned b = 0, unsigned c = 0) {
  snprintf(gMonitorApp.formatBuffer, kTextBufferSize, format, a, b, c);
  return gMonitorApp.formatBuffer;
}

// Copies the port's current settings into the fields and never the other way, so it also discards
// an entry that was refused. It does nothing for a panel that was not built or has no valid slot.
void Update(gwWindow* window, gwPanel* p) {
  PortSlot* slot = SlotOf(p);
  if (!p || !p->widgets || !slot) return;
  gwWindowQueueFullRedraw(window);
  gwWgt** f = p->widgets;
  const CanPort* port = &slot->port;
  const CanPortSettings& s = port->current;
  DeviceDescriptionShow(f[SETUP_SLOT_DEVICE], port);
  gwWgtSetText(f[SETUP_SLOT_CARD_PORT], Format("%u", port->cardPort));
  gwWgtSetText(f[SETUP_SLOT_INT_MASK], Bits(s.interruptMask, kNibbleDigits));
  const CanBaudRow* row = CanBaudEntry(port);
  // When the port's timing matches no entry of the baud table the field is left blank.
  gwWgtSetText(f[SETUP_SLOT_BAUD], row ? Format("%uk [%.2X, %.2X]", row->rateKbit, row->busTiming0, row->busTiming1) : "");
  gwWgtSetText(f[SETUP_SLOT_CODE_LOW], Bits(s.acceptanceCode, kNibbleDigits));
  // Bits keeps just the lowest digits, so a shift by 4 selects the high nibble. A code of 0xA5
  // appears as 1010 and 0101 in the nibble fields and as 0A5 in the hexadecimal one.
  gwWgtSetText(f[SETUP_SLOT_CODE_HIGH], Bits(s.acceptanceCode >> 4, kNibbleDigits));
  gwWgtSetText(f[SETUP_SLOT_CODE_HEX], Format("%.3X", s.acceptanceCode));
  gwWgtSetText(f[SETUP_SLOT_MASK_LOW], Bits(s.acceptanceMask, kNibbleDigits));
  gwWgtSetText(f[SETUP_SLOT_MASK_HIGH], Bits(s.acceptanceMask >> 4, kNibbleDigits));
  gwWgtSetText(f[SETUP_SLOT_MASK_HEX], Format("%.3X", s.acceptanceMask));
  gwWgtSetText(f[SETUP_SLOT_OUT_CTRL], Bits(s.outputControl, kByteDigits));
}

// ---- Changes -----------------------------------------------------------------------------------

// Every change ends here: its status at once, then the fields from the port's settings.
void Report(gwWgt* widget, gwPanel* p, int code, const char* detail) {
  StatusSet(code, detail, STATUS_NOW, SetupStatus());
  // Runs after failures as well as successes. Since nibble and hexadecimal fields show the same
  // setting, a change in one has to reach the others, and a refused entry has to give way to the
  // value in force.
  Update(widget->window, p);
  ReceiveSwitchSync("card setup changed");
}

void ReportResult(gwWgt* widget, gwPanel* p, int ok, const char* failure) {
  Report(widget, p, ok ? STATUS_READY : STATUS_CANT_SET, ok ? nullptr : failure);
}

void OnBaudStep(gwWgt* widget, void* userData) {
  gwPanel* p = static_cast<gwPanel*>(userData);
  PortSlot* slot = SlotOf(p);
  if (!slot || !p->widgets) return;
  // Anything that is not the up arrow counts as a step down.
  const int up = widget == p->widgets[SETUP_SLOT_BAUD_UP];
  ReportResult(widget, p, CanPortStepBaud(&slot->port, up), "baud rate");
}

void OnIntMask(gwWgt* widget, void* userData) {
  gwPanel* p = static_cast<gwPanel*>(userData);
  PortSlot* slot = SlotOf(p);
  // Without a valid slot there are no settings to read back, so the field returns to its neutral
  // text and no status is set.
  if (!slot) {
    gwWgtSetText(widget, kResetBits);
    return;
  }
  uint32_t value = 0;
  // Text that is not binary and values above four bits are both refused with the allowed range:
  // 1111 is 15 and passes, 10000 is 16 and does not. A value within range can still fail in the
  // port, which ReportResult shows as a different status.
  if (!gwTextToBin(widget, &value) || value >= kIntMaskLimit)
    Report(widget, p, STATUS_BAD_VALUE, "int mask bites [0000 ... 1111]");
  else
    ReportResult(widget, p, CanPortSetIntMask(&slot->port, value), "int mask bites");
}

// What differs between the acceptance code and the acceptance mask.
struct AcpTarget {
  // Lets AcpNibble and AcpHex serve both settings: set applies a whole byte to the port, field
  // names the member that holds the current value, and lowSlot identifies the low nibble's widget.
  // The range texts go with entries that cannot be read, the failure texts with values the port
  // did not take.
  int (*set)(CanPort* port, uint32_t value);
  uint32_t CanPortSettings::*field;
  int lowSlot;
  const char* nibbleRange;
  const char* nibbleFailure;
  const char* hexRange;
  const char* hexFailure;
};

const AcpTarget kCode = {CanPortSetAcpCode,
                         &CanPortSettings::acceptanceCode,
                         SETUP_SLOT_CODE_LOW,
                         "acp code low/high [0000,...,1111]",
                         "acp code low/high",
                         "acp code [0x00 ... 0xFF]",
                         "acp code"};
const AcpTarget kMask = {CanPortSetAcpMask,
                         &CanPortSettings::acceptanceMask,
                         SETUP_SLOT_MASK_LOW,
                         "acp mask low/high [0000 ... 1111]",
                         "acp mask low/high",
                         "acp mask [0x00 ... 0xFF]",
                         "acp mask"};

// A nibble field: the entry's low four bits replace one nibble of the current value.
void AcpNibble(gwWgt* widget, gwPanel* p, const AcpTarget& t) {
  PortSlot* slot = SlotOf(p);
  // The widgets array is checked too because the low field is recognised by looking it up there.
  if (!slot || !p->widgets) {
    gwWgtSetText(widget, kResetBits);
    return;
  }
  uint32_t value = 0;
  if (!gwTextToBin(widget, &value)) {
    Report(widget, p, STATUS_BAD_VALUE, t.nibbleRange);
    return;
  }
  // Longer input is cut to its low four bits here, whereas AcpHex refuses a value that is too
  // large.
  value &= kNibbleMask;
  const uint32_t current = slot->port.current.*t.field;
  // The port takes the whole byte, so the other nibble is carried over from the current setting.
  // With 0xA5 in force, 0011 in the low field gives 0xA3 and in the high field 0x35. A widget
  // other than the low one is taken as the high nibble.
  const uint32_t next = widget == p->widgets[t.lowSlot] ? (current & ~kNibbleMask) | value
                                                         : (current & kNibbleMask) | (value << 4);
  ReportResult(widget, p, t.set(&slot->port, next), t.nibbleFailure);
}

void AcpHex(gwWgt* widget, gwPanel* p, const AcpTarget& t) {
  PortSlot* slot = SlotOf(p);
  if (!slot) {
    gwWgtSetText(widget, kResetHex);
    return;
  }
  uint32_t value = 0;
  // The field accepts three digits, so an entry such as 1FF can be typed; it is refused, and the
  // current value comes back through Report.
  if (!gwTextToHex(widget, &value) || value > kByteMax)
    Report(widget, p, STATUS_BAD_VALUE, t.hexRange);
  else
    ReportResult(widget, p, t.set(&slot->port, value), t.hexFailure);
}

void OnCodeNibble(gwWgt* widget, void* userData) { AcpNibble(widget, static_cast<gwPanel*>(userData), kCode); }
void OnMaskNibble(gwWgt* widget, void* userData) { AcpNibble(widget, static_cast<gwPanel*>(userData), kMask); }
void OnCodeHex(gwWgt* widget, void* userData) { AcpHex(widget, static_cast<gwPanel*>(userData), kCode); }
void OnMaskHex(gwWgt* widget, void* userData) { AcpHex(widget, static_cast<gwPanel*>(userData), kMask); }

// ---- Window ------------------------------------------------------------------------------------

// The status line is made before the window is sized to its panels; once it is, the line
// takes the width the window has, so that no status text is cut short of it.
void StatusLineFit(gwWindow* window) {
  gwWgt* line = gwWgtValid(gMonitorApp.setupStatus.line);
  if (!line) return;
  const float width = (float)window->clientWidth - kStatusWidthLess;
  // The line is only ever widened. One that already fills the available width is left untouched,
  // without a redraw.
  if (width <= line->width) return;
  // The cell grows by the same amount as the widget, which keeps the space between them. For a
  // line of 172 and a client width of 900, the target is 872 and both widths gain 700. The cell
  // must be changed first, while the old width is still there to subtract.
  line->cellWidth += width - line->width;
  line->width = width;
  // The text position depends on the width just changed, so it is worked out again before the line
  // is drawn.
  gwWgtPlaceText(line);
  gwWgtInvalidate(line, GW_OP_REFRESH);
}

// Besides testing, this makes the window's GL context current, which the drawing that follows
// relies on. A window marked as not drawable is ruled out first, so its context is not touched.
bool Drawable(gwWindow* window) { return !(window->state & GW_STATE_NO_DRAW) && gwGLMakeCurrent(window); }

// Clears every pointer into the window that outlives it, so that the next toggle creates a new
// window and no status is written to a widget that is gone.
void SetupWindowDestroyed(gwWindow*, void*) {
  gMonitorApp.setupWindow = nullptr;
  gMonitorApp.setupStatus.line = nullptr;
  for (int i = 0; i < kPortSlots; ++i) {
    // The widget array of a panel is released here, and the reset must follow, or the panel would
    // keep a freed pointer. A panel that was never built holds null, which free accepts. The reset
    // also clears the value, so SlotOf finds no slot.
    free(gMonitorWindows.setupPanels[i].widgets);
    gMonitorWindows.setupPanels[i] = gwPanel{};
    gMonitorApp.slots[i].status = nullptr;
  }
}

// Opens the window as a child of the main window, so nothing happens before that one exists. One
// panel is stacked per port slot, with the status line below them; a panel that fails does not
// stop the window from opening, it is reported there instead.
void SetupWindowCreate() {
  gwWindow* main = gwWindowValid(gMonitorApp.views[0].window);
  if (!main) return;
  const int width = std::min(gwScreenWidth() - kScreenMargin, kWindowMax);
  const int height = std::min(gwScreenHeight(), kWindowMax);
  // As the sender window: the top at most kLowest above the screen's bottom edge, and never
  // above its top edge on a short screen.
  int y = std::min(main->y + main->clientHeight / 2, gwScreenHeight() - kLowest);
  // With the main window at y 100 and 600 high, a screen of 1080 gives the smaller of 400 and 580,
  // so 400. On a screen of 450 the limit would be -50, and this line raises it to 0.
  y = std::max(y, 0);
  const int x = std::max(main->x - kShiftLeft, 0);
  gwSetDefaultFontSource(&gwGlyphFontLarge);
  gwWindow* window = gwWindowCreate(x, y, width, height, main, &gMonitorApp, kSetupStyle);
  if (!window) return;
  gMonitorApp.setupWindow = window;
  window->onClose = HideInsteadOfClose;
  window->onDestroy = SetupWindowDestroyed;
  MainWindowBackgroundSet(window);

  bool panelsMade = true;
  float panelY = kFirstPanelY;
  for (int i = 0; i < kPortSlots; ++i) {
    PortSlot& slot = gMonitorApp.slots[i];
    gwPanel* panel = &gMonitorWindows.setupPanels[i];
    // The slot's address travels as the panel's value, and SlotOf reads it back in Update and in
    // the change callbacks. The slots must therefore stay where they are for as long as the panel
    // exists.
    gwPanelRequest request = {panel, reinterpret_cast<intptr_t>(&slot), &kSetupPanelDesc, kPanelX, panelY};
    // The first failure ends the loop: the later slots get neither a panel nor a status, and their
    // null widgets make SetupWindowRefresh pass over them.
    if (!gwPanelCreate(window, &request)) {
      panelsMade = false;
      break;
    }
    panelY += panel->height;
    slot.status = SetupStatus();
  }

  // The status line opens a group of its own below the panels: the panels' groups are finished
  // already, and a line added to one of them would lie outside the size the window fits to.
  gMonitorApp.setupStatus.statusLevel = STATUS_NONE;
  if (gwGroup* g = gwGroupNew(window, 0, 1)) {
    gwGroupSelect(g);
    gwSetGroupFlow(window, GW_FLOW_ROWS);
    gwSetGroupGap(window, kStatusGap);
    gwWgtDesc d = WidgetDesc(GW_KIND_TEXT, (float)window->clientWidth - kStatusWidthLess, kWidgetHeight, kFieldColor,
                             "Ready...", kStatusStyle);
    gMonitorApp.setupStatus.line = gWgtAdd(window, nullptr, &d, 0);
  }
  // Reported only now because the status line has to exist before it can show the message. The
  // main window's status gets it too.
  if (!panelsMade) {
    StatusSet(STATUS_CANT_SET, "can`t init setup wgt", STATUS_QUEUE, SetupStatus());
    StatusSet(STATUS_CANT_SET, "can`t init setup wgt", STATUS_QUEUE, &gMonitorApp.mainStatus);
  }
  gwWindowShow(window, "SETUP CARD", 0);
  StatusLineFit(window);
}

}  // namespace

const gwPanelDesc kSetupPanelDesc = {Build, Update, SETUP_SLOTS, "Setup card"};

void SetupWindowRefresh() {
  gwWindow* window = gwWindowValid(gMonitorApp.setupWindow);
  if (!window) return;
  // A hidden window takes the settings as well: it shows them when it is shown again.
  for (gwPanel* p = gMonitorWindows.setupPanels; p < gMonitorWindows.setupPanels + kPortSlots; ++p) {
    if (!p->widgets || !gwWindowValid(p->window)) continue;
    Update(p->window, p);
    // Update has already set the texts, so a window that cannot be drawn still holds the new
    // settings and only the immediate drawing is left out.
    if (Drawable(p->window)) gwWindowDrawNow(p->window);
  }
}

// Has three cases: no window yet, where creating it also shows it; a visible window, which is
// hidden and disabled; and a hidden one, which is brought back with the port's present settings.
void SetupWindowToggle(gwWgt*, void*) {
  gwWindow* window = gwWindowValid(gMonitorApp.setupWindow);
  if (!window) {
    SetupWindowCreate();
  } else if (window->style & GW_STYLE_SHOWN) {
    gwWindowShowHide(window, 0);
    platEnableWindow(window->hwnd, false);
  } else {
    // Undoes the disabling done when the window was hidden, without which it would come back
    // unable to take input. The fields are refreshed before the window is shown, so that old
    // settings do not appear first.
    platEnableWindow(window->hwnd, true);
    SetupWindowRefresh();
    gwWindowShowHide(window, 1);
  }
}
