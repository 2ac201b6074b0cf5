// widget_internal.h - the steps of widget creation that the widget files share and tests call
// one by one: the working record a descriptor becomes, merging a kind record into it, size and
// cell from a size record, and the insertion masks. Not for other modules.
#pragma once

#include <stdint.h>

#include "gw/widget.h"

// The working record of gWgtAdd: the normalised descriptor and what kind records add to it.
struct gwWgtBuild {
  gwWgtDesc desc;
  gwInputBlock input;
  int32_t cursorCode, pressedCursorCode;
  gwWgtFilterFn filter;
  gwWgtUpdateFn updateHook;
};

// Normalises desc into build for window (null: toggle box of kind 2). false for a bad
// descriptor.
bool gwWgtNormalise(gwWindow* window, const gwWgtDesc* desc, uint32_t addFlags, gwWgtBuild* build);
// Merges a kind record into build; parent gives the size of -5 defaults. false: the record
// has no draw routine anywhere.
bool gwWgtMergeKind(gwWindow* window, const gwKindDef* kind, const gwWgt* parent, gwWgtBuild* build);
// Size and cell of build from a size record (also the caption alignment defaults and the
// kind's offset).
void gwWgtSizeFromKind(const gwKindSize* size, const gwWgt* parent, gwWgtDesc* desc);

// The OR-mask and clear-mask that gWgtAdd applies to placement flags: the window's insertion
// state, or the toolkit's pair without one.
void gwWgtMasks(gwWindow* window, uint32_t* orMask, uint32_t* clearMask);
gwInsertion* gwWgtInsertion(gwWindow* window);

// Frees a widget (and nothing else of its row); see gw/widget.h for what release does.
void gwWgtFree(gwWgt* widget);
// Moves a widget, and the members of its row when it is a row head, by (dx, dy).
void gwWgtShift(gwWgt* widget, float dx, float dy);

// Creates one widget from a finished working record (gwWgtCreate of the design).
gwWgt* gwWgtCreate(gwWindow* window, gwWgt* parent, const gwWgtBuild& build, uint32_t addFlags);
void gwSetCurrentFont(gwFont* font);
