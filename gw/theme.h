// theme.h - the toolkit theme: its kind table (one gwKindDef per widget kind, found by kind
// id), its window colours (scheme offsets, shade-set offsets, palette) and its window
// routines (background, caret). One theme, "Default".
#pragma once

#include <stdint.h>

#include "gw/edit_state.h"
#include "gw/widget.h"

struct gwWindowColors {
  int32_t schemeOffsets[9];  // k0..k8
  int32_t shadeOffsets[8];   // o0..o7
  uint32_t palette[15];      // slots 1..15
};

struct gwTheme {
  const char* name;
  const gwKindDef* const* kinds;  // kind records by id (null where a kind has none)
  int32_t kindCount;              // ids 0 .. kindCount - 1
  const gwWindowColors* colors;
  gwWindowFn background;
  gwCaretFn caret;
};

const gwTheme* gwThemeDefault();
// The theme's record of a kind, or null.
const gwKindDef* gwThemeKind(const gwTheme* theme, int32_t kind);

// Window set-up from the theme: offsets and palette copied, scheme and shade-set bases unset,
// background painter installed with the palette's window colour (slot 15).
void gwThemeApply(gwWindow* window);
