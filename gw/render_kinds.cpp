// render_kinds.cpp - the draw routine of every kind of the default theme, the flat button
// routine, the widget text calls, and the theme's background and caret routines.
//
// Sections: widget text - small kinds - panels - headers and buttons - value field - sliders -
// window routines.
#include <GL/gl.h>

#include "gw/draw_vertex.h"
#include "gw/render.h"
#include "gw/render_internal.h"
#include "gw/text_draw.h"

namespace {

bool Picking(const gwWgt* w) { return w->window->picking != 0; }

// Guards the pointer arithmetic on text and the use of the font, so the text routines below test
// it before anything else.
bool HasText(const gwWgt* w) {
  return w->text && w->visibleLength > 0 && w->font && w->font->listBase;
}

gwTextBox TextBox(const gwWgt* w) { return {w->x, w->y, w->cellWidth, w->cellHeight, w->textX, w->textY}; }

// The engraved call takes 8-bit channels, unlike gwGLColorPacked, hence the conversion of both
// colours.
void Engraved(gwWgt* w, uint32_t light, uint32_t dark) {
  gwTextDrawEngraved(w->font, w->text + w->scroll, w->visibleLength, w->truncated, TextBox(w), gwWgtAxes(w),
                     gwPackedTo8Bit(light), gwPackedTo8Bit(dark));
}

}  // namespace

// ---- Widget text ---------------------------------------------------------------------------

void gwWgtDrawText(gwWgt* w) {
  if (!HasText(w)) return;
  gwTextDraw(w->font, w->text + w->scroll, w->visibleLength, w->truncated, TextBox(w), gwWgtAxes(w));
}

void gwWgtDrawTextScheme(gwWgt* w) {
  if (!HasText(w)) return;
  // Enabled text is drawn in whatever colour the caller has set; only the engraved form brings its
  // own pair.
  if (w->enabled) return gwWgtDrawText(w);
  Engraved(w, w->window->scheme[7], w->window->scheme[0]);
}

void gwWgtDrawTextShade(gwWgt* w) {
  if (!HasText(w)) return;
  if (w->enabled) return gwWgtDrawText(w);
  // These are the shades of the base set last. After a button or header face that is the base the
  // face chose, which may be color2.
  Engraved(w, w->window->shades[6], w->window->shades[0]);
}

namespace {

// Text in a shade of the widget's colour (set only when enabled).
void ShadeText(gwWgt* w, int shade) {
  if (!HasText(w)) return;
  if (w->enabled) {
    // Sets the base again because a face that is on, or pressed and hot, leaves the shades of
    // color2 in the window.
    gwShadeSetBase(w->window, w->color);
    gwShadeColor(w->window, shade);
  }
  gwWgtDrawTextShade(w);
}

// Text in the widget's text colour.
void ColourText(gwWgt* w, uint32_t colorWord) {
  if (!HasText(w)) return;
  if (w->enabled) gwSetColor(w->window, colorWord);
  gwWgtDrawTextScheme(w);
}

void ButtonText(gwWgt* w, bool toggle) {
  if (w->style & GW_WSTYLE_TEXT_COLORS) {
    // A pressedTextColor of zero counts as not set, and the normal text colour stays.
    ColourText(w, w->pressed && w->pressedTextColor ? w->pressedTextColor : w->textColor);
    return;
  }
  // Only a push button changes its text while pressed; a toggle keeps the contrast shade in both
  // states.
  ShadeText(w, !toggle && w->pressed ? 7 : 8);
}

// A box one pixel taller than the widget's, filled with a packed colour.
void FillTaller(gwWgt* w, uint32_t rgb) {
  gwGLColorPacked(rgb);
  gwDrawRect(w->x, w->y, w->x + w->cellWidth, w->y + w->cellHeight + 1);
}

}  // namespace

// ---- Small kinds ---------------------------------------------------------------------------

void gwWgtDrawToggleBox(gwWgt* w) {
  if (Picking(w)) return gwWgtDrawPick(w);
  gwWindow* win = w->window;
  // The width serves for both directions, so the box is square whatever the widget's height.
  const float side = w->width, x = w->x, y = w->y;
  gwDrawBegin(GL_QUADS);
  gwGLColorPacked(win->scheme[5]);
  gwDrawVertex(x, y);
  gwDrawVertex(x + side, y);
  gwGLColorPacked(win->scheme[3]);
  gwDrawVertex(x + side, y + side);
  gwDrawVertex(x, y + side);
  gwDrawEnd();
  gwSchemeColor(win, w->hot ? 8 : 7);
  // Cut to a whole pixel to keep the bar sharp: a side of 13 gives 6, and the two-pixel bar covers
  // 5 to 7. Pressed, it runs along y, otherwise along x, with two pixels free at each end.
  const float mid = static_cast<float>(static_cast<int>(side / 2));
  if (w->pressed) gwDrawRect(x + mid - 1, y + 2, x + mid + 1, y + side - 2);
  else gwDrawRect(x + 2, y + mid - 1, x + side - 2, y + mid + 1);
}

void gwWgtDrawLabel(gwWgt* w) {
  if (Picking(w)) return gwWgtDrawPick(w);
  ColourText(w, w->textColor);
}

void gwWgtDrawTextBox(gwWgt* w) {
  if (Picking(w)) return gwWgtDrawPick(w);
  // Without text the background is left out too, so an empty text box draws nothing.
  if (!HasText(w)) return;
  FillTaller(w, w->window->scheme[4]);
  ColourText(w, w->textColor);
}

void gwWgtDrawColorLabel(gwWgt* w) {
  if (Picking(w)) return gwWgtDrawPick(w);
  if (!HasText(w)) return;
  // color2 is a full colour word that may name a scheme entry or a shade, so it goes through
  // gwSetColor; FillTaller takes only a packed colour.
  gwSetColor(w->window, w->color2);
  gwDrawRect(w->x, w->y, w->x + w->cellWidth, w->y + w->cellHeight + 1);
  ColourText(w, w->textColor);
}

// ---- Panels --------------------------------------------------------------------------------

#define GW_PICK_OR(w) \
  if (Picking(w)) return gwWgtDrawPick(w)

void gwWgtDrawPanelDark(gwWgt* w) {
  // The macro contains a return: while picking, the plain rectangle is drawn and nothing after
  // this line runs. The routines below rely on the same.
  GW_PICK_OR(w);
  gwDrawBevel(w, GW_FILL_SCHEME_3);
}
void gwWgtDrawPanelFlat(gwWgt* w) {
  GW_PICK_OR(w);
  gwDrawBevelFlat(w, GW_FILL_SCHEME_4_5);
}
void gwWgtDrawFrame(gwWgt* w) {
  GW_PICK_OR(w);
  // Without a fill only the ring is drawn, and that only if the widget has frame bits; otherwise
  // nothing appears.
  gwDrawBevel(w, GW_FILL_NONE);
}
void gwWgtDrawPanelLight(gwWgt* w) {
  GW_PICK_OR(w);
  gwDrawBevelFlat(w, GW_FILL_SCHEME_5_6);
}
void gwWgtDrawPanel(gwWgt* w) {
  GW_PICK_OR(w);
  // The fill argument is either a GW_FILL code or a plain colour, told apart by value in
  // FillColour, so only the RGB bits of the word are passed on.
  gwDrawBevel(w, w->color & GW_COLOR_RGB_MASK);
}
void gwWgtDrawPanelColor(gwWgt* w) {
  GW_PICK_OR(w);
  gwDrawBevelFlat(w, w->color & GW_COLOR_RGB_MASK);
}
void gwWgtDrawPanelHot(gwWgt* w) {
  GW_PICK_OR(w);
  gwDrawBevel(w, (w->hot ? w->color2 : w->color) & GW_COLOR_RGB_MASK);
}
void gwWgtDrawPanelColorHot(gwWgt* w) {
  GW_PICK_OR(w);
  gwDrawBevelFlat(w, (w->hot ? w->color2 : w->color) & GW_COLOR_RGB_MASK);
}

// ---- Headers and buttons -------------------------------------------------------------------

void gwWgtDrawHeaderV(gwWgt* w) {
  GW_PICK_OR(w);
  gwDrawFaceV(w, GW_FACE_NORMAL);
  ShadeText(w, 0);
}

void gwWgtDrawHeaderH(gwWgt* w) {
  GW_PICK_OR(w);
  gwDrawFaceH(w, GW_FACE_NORMAL);
  ShadeText(w, w->pressed ? 7 : 8);
}

void gwWgtDrawButton(gwWgt* w) {
  GW_PICK_OR(w);
  // The mode also decides the base colour: a pressed face uses color2 only while it is hot as
  // well.
  gwDrawFaceV(w, w->pressed ? GW_FACE_PRESSED : GW_FACE_NORMAL);
  ButtonText(w, false);
}

void gwWgtDrawToggle(gwWgt* w) {
  GW_PICK_OR(w);
  // For a toggle, pressed means switched on. The off state is GW_FACE_PLAIN, whose fill does not
  // change when hot, though its edges do.
  gwDrawFaceV(w, w->pressed ? GW_FACE_ON : GW_FACE_PLAIN);
  ButtonText(w, true);
}

void gwWgtDrawBarButton(gwWgt* w) {
  GW_PICK_OR(w);
  gwDrawFaceH(w, w->pressed ? GW_FACE_PRESSED : GW_FACE_NORMAL);
  ButtonText(w, false);
}

void gwWgtDrawBarToggle(gwWgt* w) {
  GW_PICK_OR(w);
  gwDrawFaceH(w, w->pressed ? GW_FACE_ON : GW_FACE_PLAIN);
  ButtonText(w, true);
}

void gwWgtDrawFlatButton(gwWgt* w) {
  // gwDrawFlatFace handles picking itself by leaving out colours and ring, so this branch differs
  // from the normal path only in drawing no text.
  if (Picking(w)) {
    gwDrawFlatFace(w, w->pressed ? GW_FACE_PRESSED : GW_FACE_NORMAL);
    return;
  }
  gwDrawFlatFace(w, w->pressed ? GW_FACE_PRESSED : GW_FACE_NORMAL);
  ShadeText(w, 8);
}

// ---- Value field ---------------------------------------------------------------------------

namespace {

// The selection of a field being edited, from the caret to the anchor along the text line.
void SelectionRect(const gwWgt* w, const gwEditState* e, int axes) {
  // The anchor is held within the text: with a textWidth of 50, an offset of 70 is drawn as 50 and
  // -3 as 0.
  const float anchor = e->anchorOffset < 0 ? 0 : (e->anchorOffset > e->textWidth ? e->textWidth : e->anchorOffset);
  // Offsets count along the text line from its origin; the signs turn them into row coordinates
  // for rows that run left or down.
  const float dir = (axes & kTextAxisXLeft) ? -1.f : 1.f;
  const float up = (axes & kTextAxisYDown) ? -1.f : 1.f;
  gwDrawRect(e->originX + dir * e->caretOffset, e->originY, e->originX + dir * anchor, e->originY + up * e->lineHeight);
  (void)w;
}

}  // namespace

void gwWgtDrawValueField(gwWgt* w) {
  GW_PICK_OR(w);
  gwWindow* win = w->window;
  // A field that is idle and has no frame is just a patch of window background; being hot or
  // pressed gives it the bevel's fill even without a frame.
  if (w->hot || w->pressed || (w->flags & GW_FRAME_MASK))
    gwDrawBevel(w, (w->style & GW_WSTYLE_READ_ONLY) ? GW_FILL_SCHEME_3 : GW_FILL_SCHEME_4_5);
  else
    FillTaller(w, win->scheme[4]);
  if (!HasText(w)) return;
  const gwEditState* e = w->editState;
  // Equal offsets mean a bare caret, which needs no rectangle.
  const bool selection = e && e->active && e->anchorOffset != e->caretOffset;
  const int axes = gwWgtAxes(w);
  // The selection is drawn twice: solid below the text here, then blended over it once the text is
  // in place. The order matters because the second pass works on the pixels already drawn.
  if (selection) {
    gwDrawColorFloats(0.9f, 0, 0.51f);
    SelectionRect(w, e, axes);
  }
  ColourText(w, w->textColor);
  if (selection) {
    gwDrawColorFloats(0.9f, 0, 1);
    glEnable(GL_BLEND);
    // The result is s + d - 2sd per channel, a soft inversion. Over the first rectangle red gives
    // 0.9 + 0.9 - 1.62 = 0.18, while black text takes the source colour unchanged, so text and
    // ground stay apart.
    glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR);
    SelectionRect(w, e, axes);
    // Blending is on for this one rectangle only; left on, it would mix the widgets drawn next
    // with what lies below them.
    glDisable(GL_BLEND);
  }
}

// ---- Sliders -------------------------------------------------------------------------------

void gwWgtDrawSliderV(gwWgt* w) {
  GW_PICK_OR(w);
  gwDrawTrackV(w);
  ShadeText(w, w->pressed ? 7 : 8);
}

void gwWgtDrawSliderH(gwWgt* w) {
  GW_PICK_OR(w);
  gwDrawTrackH(w);
  ShadeText(w, w->pressed ? 7 : 8);
}

namespace {

bool ThumbHot(const gwWgt* w) {
  // A widget without a predecessor is the head of its row and has no track to take the hot look
  // from.
  const gwWgt* track = w->prevInRow ? w->rowHead : nullptr;  // a member's rowHead is its head
  return w->hot || (track && track->hot);
}

// The grip: one line loop of two lines in the thumb's screen frame; vertical lines for a
// horizontal thumb, horizontal ones for a vertical thumb. Drawn as the loop's four lines, each
// in the colour of the corner it ends at (the closing line ends at the first): the loop's
// flat-shaded look under the smooth shading everything is drawn with.
void Grip(gwWgt* w, bool horizontalThumb, int hot) {
  gwWindow* win = w->window;
  gwScreenBox frame(w->x, w->y, w->cellWidth, w->cellHeight, gwWgtAxes(w));
  // The face drawn before may have set color2 as base, so the grip selects the widget's own colour
  // again before reading shades.
  gwShadeSetBase(win, w->color);
  const uint32_t* s = win->shades;
  struct Corner {
    float x, y;
    uint32_t colour;
  };
  Corner loop[4];
  if (horizontalThumb) {
    // In a 12 by 16 thumb the lines stand at 5 and 6 across and run from 5 to 13 down.
    const float m = frame.w / 2, t = frame.h / 4 + 1, b = t + frame.h / 2;
    const uint32_t first = s[hot ? 2 : 1], second = s[hot ? 6 : 5];
    loop[0] = {m - 1, t, first}, loop[1] = {m - 1, b, first}, loop[2] = {m, t, second}, loop[3] = {m, b, second};
  } else {
    // The same layout turned by a quarter, with the two shade pairs exchanged between the first
    // and second line.
    const float m = frame.h / 2, l = frame.w / 4 + 1, r = l + frame.w / 2;
    const uint32_t first = s[hot ? 6 : 5], second = s[hot ? 2 : 1];
    loop[0] = {l, m - 1, first}, loop[1] = {r, m - 1, first}, loop[2] = {l, m, second}, loop[3] = {r, m, second};
  }
  gwDrawBegin(GL_LINES);
  for (int i = 0; i < 4; i++) {
    const Corner &from = loop[i], &to = loop[(i + 1) % 4];
    gwGLColorPacked(to.colour);
    gwDrawVertex(from.x, from.y);
    gwDrawVertex(to.x, to.y);
  }
  gwDrawEnd();
}

}  // namespace

void gwWgtDrawThumbH(gwWgt* w) {
  GW_PICK_OR(w);
  const int hot = ThumbHot(w);
  // A horizontal thumb has a gradient running down the screen, so it passes vertical as true.
  // Pressed, it turns to the plain look and keeps its own colour, unlike the vertical thumb below.
  gwDrawFaceLook(w, w->pressed ? GW_FACE_PLAIN : GW_FACE_NORMAL, hot, true);
  Grip(w, true, hot);
}

void gwWgtDrawThumbV(gwWgt* w) {
  GW_PICK_OR(w);
  const int hot = ThumbHot(w);
  gwDrawFaceLook(w, w->pressed ? GW_FACE_PRESSED : GW_FACE_NORMAL, hot, false);
  Grip(w, false, hot);
}

// ---- Window routines -----------------------------------------------------------------------

void gwDrawWindowBackground(gwWindow* window) {
  // Entry 4 is the window colour itself, so gwWindowSetSchemeColor must have run first. Dividing
  // by 127 maps the full channel to 1.0.
  const uint32_t b = window->scheme[4];
  glClearColor(static_cast<float>(b & 0x7F) / 127, static_cast<float>((b >> 8) & 0x7F) / 127,
               static_cast<float>((b >> 16) & 0x7F) / 127, 1);
  glClear(GL_COLOR_BUFFER_BIT);
}

void gwDrawCaret(gwEditState* e) {
  if (!e) return;
  const bool selection = e->anchorOffset != e->caretOffset;
  // An edit state carries no anchor bits here, so the directions come from the projection in
  // force, which must be that of the edited row.
  const int axes = gwTextAxesFromProjection();
  const float dir = (axes & kTextAxisXLeft) ? -1.f : 1.f;
  const float up = (axes & kTextAxisYDown) ? -1.f : 1.f;
  // With a selection the caret steps back one pixel: at offset 20 it covers 19 to 20 and stays
  // inside a selection that ends there, instead of covering 20 to 21.
  const float x = e->originX + dir * (e->caretOffset - (selection ? 1 : 0));
  const float y = e->originY + up * e->caretYOffset;
  if (selection) gwDrawColorFloats(1, 1, 1);
  else gwDrawColorFloats(1, 1, 0.5f);
  gwDrawRect(x, y, x + dir, y + up * e->lineHeight);
}
