// widget.h - toolkit widgets: the descriptor that application code fills, the widget record,
// the kind table records of a theme, the insertion state that steers where the next widget
// goes, callbacks, hot-key entries, panels, and the widget operations.
//
// Sections: constants and bits - callbacks - descriptor - kind table - widget record -
// insertion state - hot keys - panels - operations.
//
// Application code builds a window in an immediate style: fill a gwWgtDesc, call gWgtAdd,
// then attach callbacks and hot keys to the widget just added. Widgets live until their
// window is freed. GUI thread only.
// Leaves out: captions set after creation and value fields, pointer and keyboard handling and
// text editing (gw/input.h, gw/edit.h).
#pragma once

#include <stdint.h>

#include "Common/clib/xstr.h"
#include "gw/value_text.h"
#include "gw/window.h"

struct gwWgt;
struct gwWgtDesc;
struct gwFont;
struct gwKeyEvent;
struct gwEditState;
struct gwLayoutRoot;
struct gwGroup;
struct gwLine;

// ---- Constants and bits --------------------------------------------------------------------

constexpr uint32_t kGwWgtTag = 0x47574754;  // 'GWGT'
constexpr int32_t kGwDescType = 1;          // gwWgtDesc::type of a widget descriptor
constexpr uint32_t kGwNoColor = 0x70000000; // descriptor colours from here up: none given
constexpr int kGwMaxLength = 256;           // maxLength of a new widget
constexpr int32_t kGwUserKindFirst = 512;   // kinds from here up: format releases userWord

// Placement flags (gwWgtDesc::flags, gwWgt::flags).
enum : uint32_t {
  GW_FLAG_ANCHOR_FROM_STATE = 0x1000,  // take the anchor from the insertion state
  GW_FLAG_ANCHOR_CLEAR = 0x2000,       // clear the anchor bits
  GW_ANCHOR_LEFT = 0x4000,
  GW_ANCHOR_CENTRE = 0x8000,
  GW_ANCHOR_RIGHT = 0x10000,
  GW_ANCHOR_TOP = 0x20000,
  GW_ANCHOR_MIDDLE = 0x40000,
  GW_ANCHOR_BOTTOM = 0x80000,
  GW_ANCHOR_H_MASK = 0x1C000,
  GW_ANCHOR_V_MASK = 0xE0000,
  GW_ANCHOR_MASK = 0xFC000,
  GW_ANCHOR_DEFAULT = 0x25000,         // top left, with GW_FLAG_ANCHOR_FROM_STATE
  GW_FRAME_LEFT = 0x100000,
  GW_FRAME_RIGHT = 0x200000,
  GW_FRAME_TOP = 0x400000,
  GW_FRAME_BOTTOM = 0x800000,
  GW_FRAME_MASK = 0xF00000,
  GW_FLAG_MOMENTARY = 0x1000000,       // a press without onAction springs back
  GW_FLAG_STICKY = 0x2000000,          // a press toggles pressed
  GW_FLAG_REPEAT = 0x8000000,          // onAction repeats while held
  GW_FLAG_ACTION_ON_RELEASE = 0x10000000,
  GW_FLAG_ACTION_ON_PRESS = 0x20000000,
  GW_FLAG_OUTSIDE_LAYOUT = 0x40000000,
};

// Style bits (gwWgtDesc::style, gwWgt::style).
enum : uint32_t {
  GW_WSTYLE_TEXT_CLIP = 0x1,            // cut the caption to the width
  GW_WSTYLE_TEXT_ELLIPSIS = 0x2,        // with 0x1: end a cut caption with "..."
  GW_WSTYLE_TEXT_WIDEN = 0x4,           // widen the widget when the caption does not fit
  GW_WSTYLE_TEXT_SIZE = 0x8,            // size the widget to the caption
  GW_WSTYLE_TEXT_MODE_MASK = 0xF,
  GW_WSTYLE_NO_MARGINS = 0x40,          // textDx, textDy ignored, kind's textDx not applied
  GW_WSTYLE_NO_KIND_DY = 0x80,          // the kind's default textDy not applied
  GW_WSTYLE_GLYPH_HEIGHT = 0x100,       // caption sized by its tallest glyph
  GW_WSTYLE_INK_HEIGHT = 0x200,         // caption sized by its ink height
  GW_WSTYLE_TEXT_COLORS = 0x400,        // buttons draw their caption in the text colours
  GW_WSTYLE_EDITABLE = 0x800,
  GW_WSTYLE_ALIGN_LEFT = 0x4000,
  GW_WSTYLE_ALIGN_CENTRE = 0x8000,
  GW_WSTYLE_ALIGN_RIGHT = 0x10000,
  GW_WSTYLE_ALIGN_H_MASK = 0x1C000,
  GW_WSTYLE_VALIGN_FAR = 0x20000,       // at the end of the widget away from its origin
  GW_WSTYLE_VALIGN_CENTRE = 0x40000,
  GW_WSTYLE_VALIGN_NEAR = 0x80000,      // at the origin end (also when none is given)
  GW_WSTYLE_VALIGN_MASK = 0xE0000,
  GW_WSTYLE_READ_ONLY = 0x1000000,      // read-only editable field, darker background
  GW_WSTYLE_CARET_FIRST = 0x2000000,    // caret dead zone: half the first character's advance
  GW_WSTYLE_CARET_DIGIT = 0x4000000,    // caret dead zone: half the advance of "1"
  GW_WSTYLE_KNOWN_BITS = 0xF0FC7FF,     // a style with none of these becomes GW_WSTYLE_DEFAULT
  GW_WSTYLE_DEFAULT = 0x44000,          // left, vertically centred
};

// Add flags of gWgtAdd (besides GW_FLAG_OUTSIDE_LAYOUT and the line-alignment bits 8-15).
enum : uint32_t {
  GW_ADD_BEFORE = 0x2000000,  // new row before the parent in the window list
  GW_ADD_AFTER = 0x4000000,   // new row after the parent
  GW_ADD_FLOW_MASK = 0xFF,    // flow code of a parent's child layout when it is created
};

// eventMask bits.
enum : uint32_t {
  GW_EVENT_DRAG_X = 0x1,
  GW_EVENT_DRAG_Y = 0x2,
  GW_EVENT_MOTION = 0x200,  // pointer motion wanted (onDrag)
};

// Hot-key entry types.
enum : int { GW_HOTKEY_PRESS = 2, GW_HOTKEY_HANDLER = 3 };

// Colour words: bits 0-6 red, 8-14 green, 16-22 blue (0..127), 24-27 shade, 28-31 palette.
enum : uint32_t {
  GW_COLOR_RGB_MASK = 0x007F7F7F,
  GW_COLOR_SHADE_MASK = 0x0F000000,
  GW_COLOR_PALETTE_MASK = 0xF0000000,
};
constexpr uint32_t kGwRelativeLighter8 = 0x0F080808;   // default delta of body colours
constexpr uint32_t kGwRelativeLighter26 = 0x0F1A1A1A;  // default delta of second colours

// ---- Callbacks -----------------------------------------------------------------------------
// Every callback takes the widget first and userData second.

struct gwPoint {
  int32_t x, y;
};

using gwWgtDrawFn = void (*)(gwWgt* widget);
using gwWgtActionFn = void (*)(gwWgt* widget, void* userData);          // onAction, onChange
using gwWgtDragFn = void (*)(gwWgt* widget, gwPoint* pointer);          // onDrag
using gwWgtFilterFn = int (*)(gwWgt* widget, void* userData);           // nonzero: go on
using gwWgtWheelFn = void (*)(gwWgt* widget, int delta, int keyState);  // onWheel
// Key filters and handlers: 0 not handled, 1 handled, 2 handled and redraw the widget.
using gwWgtKeyFn = int (*)(gwWgt* widget, gwKeyEvent* event, void* userData);
// Update hook: (widget, 0, 0) after creation, (widget, 1, 0) after re-measuring; result ignored.
using gwWgtUpdateFn = int (*)(gwWgt* widget, int phase, intptr_t arg);
using gwReleaseFn = void (*)(void* data);

// The "no action" value a descriptor may give in onAction (as 0 does).
inline const gwWgtActionFn kGwActionNone = reinterpret_cast<gwWgtActionFn>(intptr_t{-1});

// ---- Descriptor ----------------------------------------------------------------------------
// Nineteen words. Before each widget the caller sets type 1, the kind, flags 0x1000 and
// dx = dy = 0, then what it needs.
struct gwWgtDesc {
  int32_t type;       // 0: 1 for a widget descriptor
  int32_t kind;       // 1: 0 = no kind (drawFn needed)
  uint32_t flags;     // 2: placement flags
  float width;        // 3: negative = the kind's default (15 without one)
  float height;       // 4
  float dx, dy;       // 5, 6: offsets (ignored inside flowing groups)
  float cellWidth;    // 7: 0 = from size and padding
  float cellHeight;   // 8
  uint32_t color;     // 9: body colour; 0x70000000 and up = the kind's
  uint32_t color2;    // 10: second colour
  const char* text;   // 11: caption (xstr or plain string)
  gwWgtDrawFn drawFn;      // 12: 0 = the kind's
  gwWgtActionFn onAction;  // 13: 0 or kGwActionNone = none
  gwWgtDragFn onDrag;      // 14: sets eventMask 0x200
  uint32_t style;     // 15
  float textDx;       // 16
  float textDy;       // 17
  union {             // 18: value format, or for kinds of 512 and up the release of userWord
    int32_t format;
    gwReleaseFn formatRelease;
  };
};

// ---- Kind table ----------------------------------------------------------------------------

// Seven words copied into a widget's input state.
struct gwInputBlock {
  uint32_t eventMask;
  int32_t pressable, interactive, drawAlone, enabled, visible, hidden;
};
constexpr gwInputBlock kGwInputBlockNone = {0, 0, 0, 1, 1, 1, 0};

struct gwKindSize {
  float offsetX, offsetY;   // added to dx, dy
  float scaleX, scaleY;     // applied when above 0 and not 1
  float borderX, borderY;   // default 1, 1
  float padX, padY;
  float defaultWidth;       // -1 auto, -2 = width, -3 = height, -5 parent's
  float defaultHeight;
  struct {                  // caption alignment used when the descriptor gives none
    uint32_t style;
    float textDx, textDy;
  } caption;
};

// Cursor codes: 4 arrow, 8 I-beam, 12 cross, 16 up arrow, anything else none.
enum : int32_t { GW_CURSOR_ARROW = 4, GW_CURSOR_IBEAM = 8, GW_CURSOR_CROSS = 12, GW_CURSOR_UP = 16 };

struct gwKindHandlers {
  int32_t cursor, pressedCursor;  // cursor code pair
  gwWgtFilterFn filter;           // default pre-action filter (descriptor without onAction)
  gwWgtDragFn onDrag;             // default onDrag
  gwWgtUpdateFn updateHook;       // default update hook
};

struct gwKindDef {
  int32_t kind;
  uint32_t defaultFlags;  // ORed into the placement flags (masked 0xFFF03FFF)
  uint32_t defaultStyle;  // ORed into the style
  uint32_t reserved[2];
  const gwKindSize* size;
  int32_t colorMode;      // 1: body colour by the kind rule; 2: both colours
  uint32_t color, colorAlt, color2, color2Alt;
  const gwInputBlock* inputBlock;  // null = kGwInputBlockNone
  gwWgtDrawFn drawFn;
  const gwKindHandlers* handlers;
  const gwKindDef* next;  // next record of a composite kind
};

// ---- Widget record -------------------------------------------------------------------------
// Allocated zeroed, 16-byte aligned. Field order as designed.
struct gwWgt {
  uint32_t tag;  // kGwWgtTag
  gwWgt* nextRow;
  gwWgt* prevRow;  // links between row heads in the window's list
  uint32_t eventMask;
  int32_t pressable, interactive, drawAlone, enabled, visible, hidden;  // input state
  int32_t notPickable;  // excluded from pointer picking
  int32_t serial;       // number in its window
  int32_t hot;          // the pointer is over it
  int32_t pressed;      // held, or on (switches, toggle boxes)
  uint32_t flags;       // placement flags, normalised
  float x, y;           // position in the anchor's frame
  float cellWidth, cellHeight;
  float drawX, drawY;   // position at the last draw
  float width, height;
  float originX, originY;  // position before offsets
  gwWgtDrawFn drawEntry;   // guarded call of drawFn
  gwWgtDragFn onDrag;
  gwWgtActionFn onAction;
  gwWgtActionFn onChange;
  gwWgtFilterFn filter;
  gwWgtWheelFn onWheel;
  void* userData;
  gwWgt* nextInRow;
  gwWgt* prevInRow;  // row head: none; member: the previous widget
  gwWgt* rowHead;    // row head: the row's last widget; member: the row head
  gwWindow* window;
  PlatCursor cursor, pressedCursor;
  gwWgtDrawFn drawFn;
  gwWgt* nextInGroup;
  gwLine* layoutItem;          // the line the widget sits in
  gwLayoutRoot* childLayout;   // layout of the widgets added into it
  gwReleaseFn releaseFn;       // called with userData when the widget is freed
  uint32_t hotKey;             // key code of the last hot key given to it
  uint32_t color, color2, baseColor;
  uint32_t textColor, pressedTextColor;
  float textX, textY;          // caption position inside the widget
  xstr text;
  int32_t scroll;              // first shown character
  int32_t visibleLength;       // characters shown
  int32_t truncated;           // caption cut ("..." drawn after it)
  int32_t caretIndex;          // edit positions (text editing)
  int32_t selectionExtent;
  int32_t halfGlyph;
  int32_t maxLength;
  uint32_t style;
  float textDx, textDy;
  int32_t kind;
  intptr_t userWord;           // value slot of kinds 512 and up
  union {                      // value format, or the release of userWord (kinds 512 and up)
    int32_t format;
    gwReleaseFn formatRelease;
  };
  gwValueSlot value, minValue, maxValue;  // value fields and sliders
  gwFont* font;                // reference counted
  gwWgtKeyFn keyFilter, keyHandler;
  gwEditState* editState;      // editable widgets
  gwWgtUpdateFn updateHook;
};

// ---- Insertion state -----------------------------------------------------------------------
// One per window (seven words): where and how gWgtAdd puts the next widget.
struct gwInsertion {
  gwWgt* current;       // current widget
  gwWgt* lastRowHead;   // last added row head
  uint32_t anchor;      // current anchor, default GW_ANCHOR_DEFAULT
  gwFont* font;         // current font (not counted)
  intptr_t value;       // current group's value
  uint32_t orMask;      // ORed into each widget's placement flags
  uint32_t clearMask;   // then cleared from them
};

// ---- Hot keys ------------------------------------------------------------------------------
// Entry of a window's hot-key list (gwWindow::hotKeys; node data point to entries).
struct gwHotKey {
  uint32_t key;  // toolkit key code
  int32_t type;  // GW_HOTKEY_PRESS or GW_HOTKEY_HANDLER
  gwWgt* widget;
};

// ---- Panels --------------------------------------------------------------------------------
struct gwPanel;
using gwPanelFn = void (*)(gwWindow* window, gwPanel* panel);

// Application data, one per panel.
struct gwPanelDesc {
  gwPanelFn build;   // stores a widget into every slot of the array
  gwPanelFn update;  // called on every gwPanelCreate
  int32_t count;     // widget slots
  const char* title;
};

// Panel instance.
struct gwPanel {
  const gwPanelDesc* desc;
  intptr_t value;     // caller's value
  gwWgt** widgets;    // count slots
  gwWindow* window;
  gwGroup* group;
  float x, y, width, height;
};

struct gwPanelRequest {
  gwPanel* instance;
  intptr_t value;
  const gwPanelDesc* desc;
  float x, y;
};

// ---- Operations ----------------------------------------------------------------------------

// Adds the widget(s) of desc (null: a toggle box into parent's row) to window (null: the
// current window). Returns the first widget created, or null.
gwWgt* gWgtAdd(gwWindow* window, gwWgt* parent, const gwWgtDesc* desc, uint32_t addFlags);
// Makes window the target of gWgtAdd and font (null: the window's font) the current font.
void gwSelect(gwWindow* window, gwFont* font);
// Frame-side bits (0xF00000) ORed into / cleared from the next widgets' placement flags.
void gwSetFlags(gwWindow* window, uint32_t bits);
void gwClearFlags(gwWindow* window, uint32_t bits);
// Set onAction / onChange (and userData) when none is set yet; widget null = the last added.
// Return the previous callback.
gwWgtActionFn gwWgtSetAction(gwWgt* widget, gwWgtActionFn fn, void* userData);
gwWgtActionFn gwWgtSetChange(gwWgt* widget, gwWgtActionFn fn, void* userData);
// Adds a hot key for the widget (null: the last added) to its window's list. 1 / 0.
int gwWgtAddHotKey(gwWgt* widget, uint32_t key, int type);
// Sets the body colour; returns the (recomputed) second colour.
uint32_t gwWgtSetColor(gwWgt* widget, uint32_t colorWord);
// Back to the colour the widget was created with; returns the second colour.
uint32_t gwWgtResetColor(gwWgt* widget);
// Places the widget (null: the last added row head) at (x, y) in its anchor's frame and moves
// its row's members and its caret by the same difference.
void gwWgtMove(gwWgt* widget, float x, float y);
// The widget when it is live and in its window's lists, else null (never reads a freed record).
gwWgt* gwWgtValid(gwWgt* widget);
int gwPanelCreate(gwWindow* window, gwPanelRequest* request);

// Caption placement: margins, size by caption mode, cut and ellipsis, position. Run at
// creation, after every caption change and for every widget when its window is shown.
void gwWgtPlaceText(gwWgt* widget);
// The theme's default action of toggle boxes: hides the widget before the box while it is on.
void gwToggleBoxAction(gwWgt* widget, void* userData);
// Normalisations of the descriptor's words.
uint32_t gwNormaliseFlags(uint32_t flags);
uint32_t gwNormaliseStyle(uint32_t style);
// Colour resolution against a window (its palette), and the relative colours.
uint32_t gwColorResolveBody(gwWindow* window, uint32_t colorWord);
uint32_t gwColorResolveSecond(uint32_t color, uint32_t color2);

// The standard cursor of a kind's cursor code (4 arrow, 8 I-beam, 12 cross, 16 up arrow),
// or null for any other code.
PlatCursor gwCursorFromCode(int32_t code);
// The first widget of the last gWgtAdd (what the operations above take for a null widget).
gwWgt* gwWgtLastAdded();
// The toolkit's current font for gWgtAdd (not counted).
gwFont* gwCurrentFont();

// The widgets' part of a window's life, called by the window code (gw/window.cpp): the layout
// root (0 = failed), the insertion state (0 = failed), re-measuring the widgets and finishing
// the layouts before showing, and freeing the widgets with their hot keys.
int gwWindowLayoutCreate(gwWindow* window);
void gwWindowLayoutFinish(gwWindow* window);
void gwWindowLayoutFree(gwWindow* window);
int gwWindowInsertionReset(gwWindow* window);
void gwWindowInsertionFree(gwWindow* window);
void gwWindowWidgetsFree(gwWindow* window);
// Number of live widgets (all windows).
int gwWgtLiveCount();
