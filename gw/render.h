// render.h - drawing widgets: the window's colour scheme and shade set, the palette, the
// shaded primitives, the draw routine of every kind of the default theme with its normal,
// hot, pressed or on and disabled looks, the picking form every routine has, the widget text
// calls, and the theme's window background and caret routines.
//
// Every draw routine takes the widget; while its window renders for hit testing (picking set)
// a routine only fills the widget's box and sets no colour. Shaded primitives mirror
// themselves in rows whose axes run left or down, so light edges stay top and left on screen.
// GUI thread, with the window's context current.
#pragma once

#include <stdint.h>

#include "gw/edit_state.h"
#include "gw/widget.h"

// ---- Colours -------------------------------------------------------------------------------
// Packed shades are 0x00BBGGRR with 0..127 per channel (glColor3b).
void gwWindowSetSchemeColor(gwWindow* window, uint32_t colorWord);
void gwShadeSetBase(gwWindow* window, uint32_t colorWord);
// Palette 15 words select scheme shade (bits 24-27, above 10 = 4); others select that shade of
// the shade set based on the word's colour.
void gwSetColor(gwWindow* window, uint32_t colorWord);
uint32_t gwColorAdjust(uint32_t base, uint32_t relative);
uint32_t gwWindowPaletteWord(gwWindow* window, int slot);
uint32_t gwWindowResolveColor(gwWindow* window, uint32_t colorWord);
// Selects a scheme shade / a shade of the current shade set.
void gwSchemeColor(gwWindow* window, int shade);
void gwShadeColor(gwWindow* window, int shade);

// ---- Primitives ----------------------------------------------------------------------------
enum : int { GW_FACE_NORMAL = 0, GW_FACE_PLAIN = 1, GW_FACE_PRESSED = 2, GW_FACE_ON = 3 };
// Fills: a colour word, or one of these scheme choices.
enum : uint32_t {
  GW_FILL_NONE = 0xFFFFFFFF,
  GW_FILL_SCHEME_5_6 = 0xFFFFFFFE,  // scheme 5 (6 when pressed)
  GW_FILL_SCHEME_4_5 = 0xFFFFFFFD,  // scheme 4 (5 when pressed)
  GW_FILL_SCHEME_3 = 0xFFFFFFFC,
};
void gwDrawBevelFlat(gwWgt* widget, uint32_t fill);
void gwDrawBevel(gwWgt* widget, uint32_t fill);
void gwDrawFaceV(gwWgt* widget, int mode);
void gwDrawFaceH(gwWgt* widget, int mode);
void gwDrawTrackH(gwWgt* widget);
void gwDrawTrackV(gwWgt* widget);
void gwDrawFlatFace(gwWgt* widget, int mode);
// The picking form: fills the widget's box.
void gwWgtDrawPick(gwWgt* widget);

// ---- Kind draw routines --------------------------------------------------------------------
void gwWgtDrawToggleBox(gwWgt* widget);
void gwWgtDrawLabel(gwWgt* widget);
void gwWgtDrawTextBox(gwWgt* widget);
void gwWgtDrawColorLabel(gwWgt* widget);
void gwWgtDrawValueField(gwWgt* widget);
void gwWgtDrawPanelDark(gwWgt* widget);
void gwWgtDrawPanelFlat(gwWgt* widget);
void gwWgtDrawHeaderV(gwWgt* widget);
void gwWgtDrawHeaderH(gwWgt* widget);
void gwWgtDrawFrame(gwWgt* widget);
void gwWgtDrawPanelLight(gwWgt* widget);
void gwWgtDrawPanel(gwWgt* widget);
void gwWgtDrawPanelColor(gwWgt* widget);
void gwWgtDrawPanelHot(gwWgt* widget);
void gwWgtDrawPanelColorHot(gwWgt* widget);
void gwWgtDrawButton(gwWgt* widget);
void gwWgtDrawToggle(gwWgt* widget);
void gwWgtDrawBarButton(gwWgt* widget);
void gwWgtDrawBarToggle(gwWgt* widget);
void gwWgtDrawSliderV(gwWgt* widget);
void gwWgtDrawThumbV(gwWgt* widget);
void gwWgtDrawSliderH(gwWgt* widget);
void gwWgtDrawThumbH(gwWgt* widget);
// Installed by application code on single widgets in place of their kind's routine.
void gwWgtDrawFlatButton(gwWgt* widget);

// ---- Widget text ---------------------------------------------------------------------------
// The widget's visible text at its text position; the caller sets the colour first.
void gwWgtDrawText(gwWgt* widget);
// Disabled widgets: engraved in the window scheme's shades 7 and 0.
void gwWgtDrawTextScheme(gwWgt* widget);
// Disabled widgets: engraved in the current shade set's shades 6 and 0.
void gwWgtDrawTextShade(gwWgt* widget);

// ---- Window routines of the theme ----------------------------------------------------------
void gwDrawWindowBackground(gwWindow* window);
void gwDrawCaret(gwEditState* state);
