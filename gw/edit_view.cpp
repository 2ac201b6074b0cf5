// edit_view.cpp - where things are in a field being edited: the shown part of the text and its
// scrolling, the caret and anchor offsets, the text origin, halfGlyph, selections by word and
// whole text, caret placement by the pointer, drag selection, and the redraw with the caret.
//
// Index: positions | view | selections | pointer | redraw
#include <math.h>

#include "Common/clib/text_helpers.h"
#include "gw/edit_internal.h"
#include "gw/input_internal.h"
#include "gw/redraw.h"
#include "gw/text_measure.h"

const char kGwWordDelimiters[] = " .,:-+*()/";

namespace {

constexpr int kBackScrollChars = 4;  // shown before the caret when scrolling back

const char* Text(const gwWgt* w) { return w->text ? w->text : ""; }

// Advance of count characters from index from.
float Adv(const gwWgt* w, int from, int count) {
  if (count <= 0 || !w->font) return 0;
  return gwTextWidthN(w->font, Text(w) + from, count, 0);
}

// Signed offset of position pos from the first shown character.
float OffsetOf(const gwWgt* w, int pos) {
  return pos >= w->scroll ? Adv(w, w->scroll, pos - w->scroll) : -Adv(w, pos, w->scroll - pos);
}

int Clamp(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }

}  // namespace

// ---- Positions -----------------------------------------------------------------------------

int EdLen(const gwWgt* w) { return xstrLen(w->text); }
int EdMoving(const gwWgt* w) { return w->caretIndex + w->selectionExtent; }
bool EdHasSelection(const gwWgt* w) { return w->selectionExtent != 0; }
int EdSelStart(const gwWgt* w) { return w->selectionExtent < 0 ? EdMoving(w) : w->caretIndex; }
int EdSelEnd(const gwWgt* w) { return w->selectionExtent < 0 ? w->caretIndex : EdMoving(w); }

// ---- View ----------------------------------------------------------------------------------

void EdSync(gwWgt* w) {
  gwEditState* e = w->editState;
  const int len = EdLen(w);
  w->caretIndex = Clamp(w->caretIndex, 0, len);
  w->selectionExtent = Clamp(EdMoving(w), 0, len) - w->caretIndex;
  w->scroll = Clamp(w->scroll, 0, len);
  if (!e) return;
  const float textX = w->textX, textY = w->textY;
  // The text area runs from the caption's left margin to the same margin on the right.
  e->visibleWidth = w->cellWidth - 2 * textX;
  if (e->visibleWidth < 1) e->visibleWidth = 1;
  if (w->font) {
    w->visibleLength = gwTextCountFit(w->font, Text(w) + w->scroll, e->visibleWidth);
    e->lineHeight = w->font->figures.lineHeight;
  } else {
    w->visibleLength = len - w->scroll;
  }
  w->truncated = 0;
  e->textWidth = Adv(w, w->scroll, w->visibleLength);
  e->caretOffset = OffsetOf(w, EdMoving(w));
  e->anchorOffset = OffsetOf(w, w->caretIndex);
  e->caretYOffset = 0;
  // The text origin in the row's coordinates: the left end of the text line's bottom on
  // screen (text positions count from the box's left and bottom corner on screen).
  const float descent = w->font ? w->font->figures.descent : 0;
  e->originX = GwAxisXLeft(w) ? w->x + w->cellWidth - textX : w->x + textX;
  e->originY = GwAxisYUp(w) ? w->y + textY - descent : w->y + w->cellHeight - (textY - descent);
}

void EdShowMoving(gwWgt* w) {
  EdSync(w);
  const int m = EdMoving(w);
  const int len = EdLen(w);
  const float width = w->editState ? w->editState->visibleWidth : 0;
  if (m <= w->scroll && w->scroll > 0) {
    // Back: up to four characters before the caret, at most half of what is shown.
    int before = w->visibleLength / 2;
    if (before > kBackScrollChars) before = kBackScrollChars;
    w->scroll = m - before < 0 ? 0 : m - before;
  } else if (w->font) {
    // Forward: the caret and the character at it fit.
    while (w->scroll < m && Adv(w, w->scroll, m - w->scroll + (m < len ? 1 : 0)) > width) ++w->scroll;
  }
  // Text that got shorter than the field is shown from as early as it fits.
  while (w->font && w->scroll > 0 && Adv(w, w->scroll - 1, len - w->scroll + 1) <= width) --w->scroll;
  EdSync(w);
}

void EdHalfGlyph(gwWgt* w) {
  const char* text = Text(w);
  float advance = 0;
  if (w->font && text[0]) {
    if (w->style & GW_WSTYLE_CARET_FIRST) advance = Adv(w, 0, 1);
    else if (w->style & GW_WSTYLE_CARET_DIGIT) advance = w->font->metrics[uint8_t('1')].advance;
    else advance = gwTextMinAdvance(w->font, text);
  }
  w->halfGlyph = static_cast<int32_t>(lroundf(advance)) / 2;
}

void EdLowerHalfGlyph(gwWgt* w, const char* text, int count) {
  if (!w->font || count <= 0) return;
  for (int i = 0; i < count; ++i) {
    const int half = static_cast<int>(lroundf(w->font->metrics[static_cast<uint8_t>(text[i])].advance)) / 2;
    if (half < w->halfGlyph) w->halfGlyph = half;
  }
}

void EdCaretHome(gwWgt* w) {
  w->caretIndex = w->selectionExtent = w->scroll = 0;
  EdHalfGlyph(w);
  EdSync(w);
}

void EdCaretEnd(gwWgt* w) {
  w->caretIndex = EdLen(w);
  w->selectionExtent = 0;
  EdShowMoving(w);
}

void EdMoveTo(gwWgt* w, int pos, bool extend) {
  pos = Clamp(pos, 0, EdLen(w));
  if (extend) {
    w->selectionExtent = pos - w->caretIndex;
  } else {
    w->caretIndex = pos;
    w->selectionExtent = 0;
  }
  EdShowMoving(w);
}

// ---- Selections ----------------------------------------------------------------------------

void EdSelectAll(gwWgt* w) {
  w->caretIndex = 0;
  w->selectionExtent = EdLen(w);
  EdShowMoving(w);
}

void EdSelectWord(gwWgt* w) {
  const char* text = Text(w);
  int start = EdSelStart(w), end = EdSelEnd(w);
  end += TextWordRight(text + end, kGwWordDelimiters);
  start -= TextWordStart(text + start, start, kGwWordDelimiters);
  w->caretIndex = start;
  w->selectionExtent = end - start;
  EdShowMoving(w);
}

// ---- Pointer -------------------------------------------------------------------------------

namespace {

// The pointer's distance from the text origin to the right on screen.
float PointerOffset(const gwWgt* w) {
  const gwEditState* e = w->editState;
  const float rowX = GwRowX(w, gwTk.input.clientX);
  return GwAxisXLeft(w) ? e->originX - rowX : rowX - e->originX;
}

// The shown character position nearest to an offset inside the text area.
int PositionAt(const gwWgt* w, float offset) {
  const gwEditState* e = w->editState;
  if (offset < 0) offset = 0;
  if (offset > e->textWidth) offset = e->textWidth;
  int index = 0;
  if (w->font) gwTextCaretFromX(w->font, Text(w) + w->scroll, offset, &index);
  if (index > w->visibleLength) index = w->visibleLength;
  return w->scroll + index;
}

}  // namespace

void gwEditPlaceFromPointer(gwWgt* w, bool shift, bool ctrl) {
  EdSync(w);
  const int pos = PositionAt(w, PointerOffset(w));
  if (shift) {
    w->selectionExtent = pos - w->caretIndex;
  } else {
    w->caretIndex = pos;
    w->selectionExtent = 0;
    if (ctrl) return EdSelectWord(w);
  }
  EdShowMoving(w);
}

void gwEditDragSelect(gwWgt* w) {
  gwEditState* e = w->editState;
  if (!e || !e->active) return;
  EdSync(w);
  const float offset = PointerOffset(w);
  const int m = EdMoving(w), len = EdLen(w);
  if (fabsf(offset - e->caretOffset) < static_cast<float>(w->halfGlyph)) return;
  int target = m;
  if (offset >= 0 && offset <= e->textWidth) {
    target = PositionAt(w, offset);
  } else if (offset < 0) {
    if (m > w->scroll) {
      target = m - 1;
    } else {
      // At the left edge: scroll by the characters the pointer's distance covers.
      int k = 0;
      while (w->scroll - k > 0 && Adv(w, w->scroll - k - 1, k + 1) <= -offset) ++k;
      if (k == 0 && w->scroll > 0) k = 1;
      w->scroll -= k;
      target = w->scroll;
    }
  } else {
    const int shownEnd = w->scroll + w->visibleLength;
    if (m < shownEnd) {
      target = m + 1;
    } else {
      int k = 0;
      while (shownEnd + k < len && Adv(w, shownEnd, k + 1) <= offset - e->textWidth) ++k;
      if (k == 0 && shownEnd < len) k = 1;
      target = shownEnd + k;
    }
  }
  if (target == m) return;
  w->selectionExtent = Clamp(target, 0, len) - w->caretIndex;
  EdShowMoving(w);
  gwInputRedraw(w);
}

void gwEditSelectAllAndShow(gwWgt* w) {
  EdSelectAll(w);
  EdRedraw(w);
}

void gwEditSelectWordAndShow(gwWgt* w) {
  EdSelectWord(w);
  EdRedraw(w);
}

// ---- Redraw --------------------------------------------------------------------------------

void EdRedraw(gwWgt* w) {
  gwWindow* window = w->window;
  if (!gwInputMakeCurrent(window)) return;
  if (w->editState && w->editState->active && gwTk.input.focus == w) {
    gwWgtDrawWithCaret(window, w, GW_CARET_ROW);
    gwInputSwap(window);
  } else {
    gwWgtRedraw(w, GW_OP_REFRESH);
  }
}
