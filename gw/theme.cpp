// theme.cpp - the "Default" theme: the kind table with sizes, colours, input blocks, draw
// routines and handler sets, the window colours, and the window set-up from the theme.
//
// Sections: sizes - input blocks and handlers - kind records - window colours - look-up.
#include "gw/theme.h"

#include "gw/input.h"
#include "gw/kinds.h"
#include "gw/render.h"

namespace {

// ---- Sizes ---------------------------------------------------------------------------------
// Defaults: border 1 x 1, padding 2 x 2, caption 4 pixels from the left, vertically centred.

constexpr uint32_t kCaptionLeftCentred = 0x44000;
constexpr uint32_t kCaptionPanel = 0x44010;
// Stands where a size record fixes no width or height of its own; being negative, it cannot be
// mistaken for a real pixel size.
constexpr float kAuto = -1;

// One pad value serves both directions. The arguments are positional, so a record that needs only
// an offset still has to spell out the padding and caption before it, as kSizeThumbV does.
constexpr gwKindSize Size(float w, float h, float pad = 2, float textDx = 4,
                          uint32_t caption = kCaptionLeftCentred, float offX = 0, float offY = 0) {
  return gwKindSize{offX, offY, 0, 0, 1, 1, pad, pad, w, h, {caption, textDx, 0}};
}

constexpr gwKindSize kSizeToggleBox = Size(12, 12, 0, 4, kCaptionLeftCentred, 4, 0);
constexpr gwKindSize kSizeLabel = Size(kAuto, 18, 0);
constexpr gwKindSize kSizeField = Size(kAuto, 14);
constexpr gwKindSize kSizeAuto = Size(kAuto, kAuto);
constexpr gwKindSize kSizeHeaderRow = Size(kAuto, 14);
constexpr gwKindSize kSizeNarrowColumn = Size(14, kAuto);
constexpr gwKindSize kSizePanel = Size(kAuto, kAuto, 2, 4, kCaptionPanel);
constexpr gwKindSize kSizeWide = Size(56, 14);
constexpr gwKindSize kSizeButton = Size(kAuto, 14);
// A text offset of 18 instead of the usual 4 leaves 14 more pixels to the left of the caption.
constexpr gwKindSize kSizeMarked = Size(kAuto, 14, 2, 18);      // room for a mark
constexpr gwKindSize kSizeWideMarked = Size(56, 14, 2, 18);
constexpr gwKindSize kSizeTrackV = Size(7, kAuto);
// The thumb is twice as wide as its track, 14 against 7, and its offset lies along y, the axis it
// is dragged on. kSizeThumbH swaps both pairs, so the two should be changed together.
constexpr gwKindSize kSizeThumbV = Size(14, 9, 2, 4, kCaptionLeftCentred, 0, 3);
constexpr gwKindSize kSizeTrackH = Size(kAuto, 7);
constexpr gwKindSize kSizeThumbH = Size(9, 14, 2, 4, kCaptionLeftCentred, 3, 0);

// ---- Input blocks and handlers -------------------------------------------------------------

constexpr gwInputBlock kInteractive = {0, 1, 1, 1, 1, 1, 0};
// The thumbs differ from kInteractive only in the first field, which names the drag event for
// their axis.
constexpr gwInputBlock kThumbH = {GW_EVENT_DRAG_X, 1, 1, 1, 1, 1, 0};
constexpr gwInputBlock kThumbV = {GW_EVENT_DRAG_Y, 1, 1, 1, 1, 1, 0};

constexpr gwKindHandlers kHandlersField = {GW_CURSOR_IBEAM, GW_CURSOR_IBEAM, nullptr, nullptr, nullptr};
// The slider routines of the input module (gw/slider.cpp).
constexpr gwKindHandlers kHandlersTrack = {0, 0, gwSliderTrackPress, nullptr, gwSliderUpdate};
// Track and thumb split the work: the track has the press routine, the thumb has the drag routine,
// and each has its own update. The thumb's handlers come into play through the record chained to
// the track's.
constexpr gwKindHandlers kHandlersThumb = {0, 0, nullptr, gwSliderThumbDrag, gwSliderThumbUpdate};

// ---- Kind records --------------------------------------------------------------------------

constexpr uint32_t kBody = 0x04564C4C;
// These constants use the byte layout of Slot() with the slot bits left at zero. They repeat
// palette colours: kText is 41, 36, 33 as in slots 1 and 2, kField matches slot 3, kButton slots 4
// to 8, and kBody slot 15. They are separate copies, so a palette change does not reach the kinds
// by itself.
constexpr uint32_t kText = 0x04212429;
constexpr uint32_t kField = 0x047F7C7E;
constexpr uint32_t kButton = 0x04625A5A;

// Every kind acts on a pointer press; switches toggle; the arrow button repeats. A value field
// does not toggle: a click edits or selects its text and must not leave it drawn pressed.
constexpr uint32_t kPress = GW_FLAG_ACTION_ON_PRESS;
constexpr uint32_t kSwitch = GW_FLAG_ACTION_ON_PRESS | GW_FLAG_STICKY;
constexpr uint32_t kRepeat = GW_FLAG_ACTION_ON_PRESS | GW_FLAG_REPEAT;

// Size, input, handlers and next are stored as pointers, so they must refer to objects that live
// as long as the table, such as the namespace-scope constants here. A non-null next chains a
// further record to this one; the sliders use it for their thumb.
constexpr gwKindDef Kind(int32_t kind, uint32_t flags, const gwKindSize* size, uint32_t color,
                         const gwInputBlock* input, gwWgtDrawFn draw,
                         const gwKindHandlers* handlers = nullptr, const gwKindDef* next = nullptr) {
  return gwKindDef{kind,      flags,    0,        {0, 0},   size, 1,    kGwNoColor, color,
                   kGwNoColor, kGwNoColor, input, draw, handlers, next};
}

// Value fields are editable text, clipped to their width; a read-only style makes them
// selectable text that cannot be changed.
constexpr uint32_t kFieldStyle = GW_WSTYLE_EDITABLE | GW_WSTYLE_TEXT_CLIP;
// Works on its own copy and replaces the whole default style instead of adding to it, so the
// caller passes the complete set of bits.
constexpr gwKindDef Styled(gwKindDef k, uint32_t style) {
  k.defaultStyle = style;
  return k;
}

// The thumb records are not entries of kKinds, so their kind of 0 never takes part in the index.
// They are reached through the next pointer of the slider records, and one record serves all three
// slider kinds of its direction.
constexpr gwKindDef kThumbRecordV = Kind(0, kPress, &kSizeThumbV, kButton, &kThumbV, gwWgtDrawThumbV, &kHandlersThumb);
constexpr gwKindDef kThumbRecordH = Kind(0, kPress, &kSizeThumbH, kButton, &kThumbH, gwWgtDrawThumbH, &kHandlersThumb);

// The order of entries is free, because look-up goes through KindIndex by the kind value. If two
// entries had the same kind, the later one would win. Every kind must lie from 0 to GW_KIND_COUNT
// - 1, since the index is written without a check.
const gwKindDef kKinds[] = {
    Kind(GW_KIND_TOGGLE_BOX, GW_FLAG_ACTION_ON_PRESS | GW_FLAG_STICKY, &kSizeToggleBox, kBody, nullptr, gwWgtDrawToggleBox),
    Kind(GW_KIND_LABEL, kPress, &kSizeLabel, kText, nullptr, gwWgtDrawLabel),
    Kind(GW_KIND_TEXT, kPress, &kSizeLabel, kText, nullptr, gwWgtDrawTextBox),
    Kind(GW_KIND_COLOR_LABEL, kPress, &kSizeLabel, kText, nullptr, gwWgtDrawColorLabel),
    Styled(Kind(GW_KIND_FIELD, kPress, &kSizeField, kField, &kInteractive, gwWgtDrawValueField, &kHandlersField), kFieldStyle),
    Kind(GW_KIND_PANEL_DARK, kPress, &kSizeAuto, kBody, nullptr, gwWgtDrawPanelDark),
    Kind(GW_KIND_PANEL_FLAT, kPress, &kSizeAuto, kBody, nullptr, gwWgtDrawPanelFlat),
    Kind(GW_KIND_HEADER, kPress, &kSizeHeaderRow, kBody, nullptr, gwWgtDrawHeaderV),
    Kind(GW_KIND_HEADER_V, kPress, &kSizeAuto, kBody, nullptr, gwWgtDrawHeaderV),
    Kind(GW_KIND_HEADER_H, kPress, &kSizeAuto, kBody, nullptr, gwWgtDrawHeaderH),
    Kind(GW_KIND_HEADER_NARROW, kPress, &kSizeNarrowColumn, kBody, nullptr, gwWgtDrawHeaderH),
    Kind(GW_KIND_FRAME, kPress, &kSizePanel, kBody, nullptr, gwWgtDrawFrame),
    Kind(GW_KIND_PANEL_LIGHT, kPress, &kSizePanel, kBody, nullptr, gwWgtDrawPanelLight),
    Kind(GW_KIND_PANEL, kPress, &kSizePanel, kBody, nullptr, gwWgtDrawPanel),
    Kind(GW_KIND_PANEL_COLOR, kPress, &kSizePanel, kBody, nullptr, gwWgtDrawPanelColor),
    Kind(GW_KIND_PANEL_HOT, kPress, &kSizePanel, kBody, nullptr, gwWgtDrawPanelHot),
    Kind(GW_KIND_PANEL_COLOR_HOT, kPress, &kSizePanel, kBody, nullptr, gwWgtDrawPanelColorHot),
    Kind(GW_KIND_BUTTON_WIDE, kPress, &kSizeWide, kButton, &kInteractive, gwWgtDrawButton),
    Kind(GW_KIND_BUTTON, kPress, &kSizeButton, kButton, &kInteractive, gwWgtDrawButton),
    Kind(GW_KIND_BUTTON_REPEAT, kRepeat, &kSizeButton, kButton, &kInteractive, gwWgtDrawButton),
    Kind(GW_KIND_BUTTON_MARKED, kPress, &kSizeMarked, kButton, &kInteractive, gwWgtDrawButton),
    Kind(GW_KIND_BUTTON_WIDE_2, kPress, &kSizeWide, kButton, &kInteractive, gwWgtDrawButton),
    Kind(GW_KIND_BUTTON_2, kPress, &kSizeButton, kButton, &kInteractive, gwWgtDrawButton),
    Kind(GW_KIND_TOGGLE_MARKED, kSwitch, &kSizeMarked, kButton, &kInteractive, gwWgtDrawToggle),
    Kind(GW_KIND_TOGGLE_WIDE, kSwitch, &kSizeWide, kButton, &kInteractive, gwWgtDrawToggle),
    Kind(GW_KIND_TOGGLE, kSwitch, &kSizeButton, kButton, &kInteractive, gwWgtDrawToggle),
    Kind(GW_KIND_BAR_BUTTON_WIDE, kPress, &kSizeWide, kButton, &kInteractive, gwWgtDrawBarButton),
    Kind(GW_KIND_BAR_BUTTON, kPress, &kSizeButton, kButton, &kInteractive, gwWgtDrawBarButton),
    Kind(GW_KIND_BAR_BUTTON_2, kPress, &kSizeButton, kButton, &kInteractive, gwWgtDrawBarButton),
    Kind(GW_KIND_BAR_BUTTON_MARKED, kPress, &kSizeMarked, kButton, &kInteractive, gwWgtDrawBarButton),
    Kind(GW_KIND_BAR_BUTTON_WIDE_2, kPress, &kSizeWide, kButton, &kInteractive, gwWgtDrawBarButton),
    Kind(GW_KIND_BAR_BUTTON_3, kPress, &kSizeButton, kButton, &kInteractive, gwWgtDrawBarButton),
    Kind(GW_KIND_BAR_TOGGLE_MARKED, kSwitch, &kSizeMarked, kButton, &kInteractive, gwWgtDrawBarToggle),
    Kind(GW_KIND_BAR_TOGGLE_WIDE_MARKED, kSwitch, &kSizeWideMarked, kButton, &kInteractive, gwWgtDrawBarToggle),
    Kind(GW_KIND_BAR_TOGGLE, kSwitch, &kSizeButton, kButton, &kInteractive, gwWgtDrawBarToggle),
    Kind(GW_KIND_SLIDER_V, kPress, &kSizeTrackV, kBody, &kInteractive, gwWgtDrawSliderV, &kHandlersTrack, &kThumbRecordV),
    Kind(GW_KIND_SLIDER_V_2, kPress, &kSizeTrackV, kBody, &kInteractive, gwWgtDrawSliderV, &kHandlersTrack, &kThumbRecordV),
    Kind(GW_KIND_SLIDER_V_3, kPress, &kSizeTrackV, kBody, &kInteractive, gwWgtDrawSliderV, &kHandlersTrack, &kThumbRecordV),
    Kind(GW_KIND_SLIDER_H, kPress, &kSizeTrackH, kBody, &kInteractive, gwWgtDrawSliderH, &kHandlersTrack, &kThumbRecordH),
    Kind(GW_KIND_SLIDER_H_2, kPress, &kSizeTrackH, kBody, &kInteractive, gwWgtDrawSliderH, &kHandlersTrack, &kThumbRecordH),
    Kind(GW_KIND_SLIDER_H_3, kPress, &kSizeTrackH, kBody, &kInteractive, gwWgtDrawSliderH, &kHandlersTrack, &kThumbRecordH),
};

struct KindIndex {
  // Starts out all null, so an identifier without a record in kKinds yields null from gwThemeKind
  // instead of a stray pointer.
  const gwKindDef* byId[GW_KIND_COUNT] = {};
  KindIndex() {
    for (const gwKindDef& k : kKinds) byId[k.kind] = &k;
  }
};
// Must stay below kKinds, whose entries its constructor reads and points into. It may be filled
// only during start-up, so static initialisers in other source files should not rely on look-ups.
const KindIndex kIndex;

// ---- Window colours ------------------------------------------------------------------------

constexpr uint32_t Slot(uint32_t slot, uint32_t r, uint32_t g, uint32_t b) {
  // Packs slot, a fixed 0x04 and blue, green, red from the top bits down: Slot(3, 126, 124, 127)
  // gives 0x347F7C7E. The slot has four bits, so 15 is the largest, and a component above 255
  // would spill into its neighbour.
  return slot << 28 | 0x04000000 | b << 16 | g << 8 | r;
}

// The three lists hold 9, 8 and 15 values, the same numbers gwThemeApply loops over; a change of
// length has to be made in both places. In the palette, slot n sits at index n - 1.
const gwWindowColors kColors = {
    {4, 12, 20, 32, 10, 24, 30, 40, 50},
    {49, 32, 24, 16, 4, 12, 5, 10},
    {Slot(1, 41, 36, 33), Slot(2, 41, 36, 33), Slot(3, 126, 124, 127), Slot(4, 90, 90, 98),
     Slot(5, 90, 90, 98), Slot(6, 90, 90, 98), Slot(7, 90, 90, 98), Slot(8, 90, 90, 98),
     Slot(9, 52, 52, 60), Slot(10, 127, 64, 0), Slot(11, 127, 127, 0), Slot(12, 0, 127, 0),
     Slot(13, 0, 0, 127), Slot(14, 0, 0, 98), Slot(15, 76, 76, 86)},
};

// Refers to the index array instead of copying it, and GW_KIND_COUNT is that array's length, which
// gwThemeKind uses as its bound.
const gwTheme kDefault = {"Default", kIndex.byId, GW_KIND_COUNT, &kColors, gwDrawWindowBackground, gwDrawCaret};

}  // namespace

// ---- Look-up -------------------------------------------------------------------------------

const gwTheme* gwThemeDefault() { return &kDefault; }

// Null has three causes: no theme, an identifier out of range, or one in range that has no record.
// Callers have to test the result before using it.
const gwKindDef* gwThemeKind(const gwTheme* theme, int32_t kind) {
  if (!theme || kind < 0 || kind >= theme->kindCount) return nullptr;
  return theme->kinds[kind];
}

// The window must not be null. Its colours are copied by value, so it can change them later
// without touching the shared theme, and calling this again overwrites such changes.
void gwThemeApply(gwWindow* window) {
  const gwTheme* theme = gwThemeDefault();
  for (int i = 0; i < 9; i++) window->themeColors[i] = static_cast<uint32_t>(theme->colors->schemeOffsets[i]);
  for (int i = 0; i < 8; i++) window->shadeOffsets[i] = theme->colors->shadeOffsets[i];
  for (int i = 0; i < 15; i++) window->palette[i] = theme->colors->palette[i];
  window->clearColor = 0xFF000000;
  window->shadeBase = 0xFF000000;
  // Index 14 is slot 15, the colour 76, 76, 86 packed as 0xF4564C4C: the same red, green and blue
  // as kBody, so panels and the window behind them start from one colour.
  gwWindowSetBackground(window, theme->background, theme->colors->palette[14]);
}
