// render_prims.cpp - the drawing primitives of widget routines: flat bevels with corner marks,
// sunken bevels, vertical and horizontal gradient faces, slider tracks, flat button faces,
// the picking form, and the screen-oriented frame the shaded primitives draw in.
//
// The shaded primitives work in a frame where (0, 0) is the box's top-left corner on screen,
// so rows whose axes run left or down need no cases of their own.
#include <GL/gl.h>

#include "gw/draw_vertex.h"
#include "gw/render.h"
#include "gw/render_internal.h"
#include "gw/text_draw.h"

// ---- Frame ---------------------------------------------------------------------------------

int gwWgtAxes(const gwWgt* widget) {
  const uint32_t anchor = widget->flags & GW_ANCHOR_MASK;
  if (!anchor) return gwTextAxesFromProjection();
  // A missing bit is what sets a direction: a row anchored only to the left runs right and,
  // lacking the bottom bit, down.
  return ((anchor & GW_ANCHOR_LEFT) ? 0 : kTextAxisXLeft) | ((anchor & GW_ANCHOR_BOTTOM) ? 0 : kTextAxisYDown);
}

gwScreenBox::gwScreenBox(float x, float y, float cw, float ch, int axes) : w(cw), h(ch) {
  glPushMatrix();
  const bool left = axes & kTextAxisXLeft, down = axes & kTextAxisYDown;
  // Moves the origin to the corner that is top-left on screen. With x = 10 and a width of 30 in a
  // row running left, that corner is at 40, and the scale of -1 below takes u = 30 back to 10.
  glTranslatef(left ? x + cw : x, down ? y : y + ch, 0);
  glScalef(left ? -1.f : 1.f, down ? 1.f : -1.f, 1.f);
}

// Undoes the push of the constructor on each way out of the scope, early returns included. Matrix
// changes made inside the scope must be balanced before it ends.
gwScreenBox::~gwScreenBox() { glPopMatrix(); }

namespace {

struct Rect {
  float u0, v0, u1, v1;
  Rect Inset(float d) const { return {u0 + d, v0 + d, u1 - d, v1 - d}; }
};

void Fill(const Rect& r) { gwDrawRect(r.u0, r.v0, r.u1, r.v1); }

// A quad with its own colour at each corner (top-left, top-right, bottom-right, bottom-left).
void Quad(const Rect& r, uint32_t tl, uint32_t tr, uint32_t br, uint32_t bl) {
  // The blend between corners needs smooth shading; each colour must be set before its vertex.
  gwDrawBegin(GL_QUADS);
  gwGLColorPacked(tl);
  gwDrawVertex(r.u0, r.v0);
  gwGLColorPacked(tr);
  gwDrawVertex(r.u1, r.v0);
  gwGLColorPacked(br);
  gwDrawVertex(r.u1, r.v1);
  gwGLColorPacked(bl);
  gwDrawVertex(r.u0, r.v1);
  gwDrawEnd();
}

// The four edge strips lie inside the rectangle and share their corner pixels, so whichever is
// drawn last owns a corner.
Rect LeftEdge(const Rect& r) { return {r.u0, r.v0, r.u0 + 1, r.v1}; }
Rect TopEdge(const Rect& r) { return {r.u0, r.v0, r.u1, r.v0 + 1}; }
Rect RightEdge(const Rect& r) { return {r.u1 - 1, r.v0, r.u1, r.v1}; }
Rect BottomEdge(const Rect& r) { return {r.u0, r.v1 - 1, r.u1, r.v1}; }

// A one-pixel ring: left and top in one colour, right and bottom in another (flat).
void Ring(const Rect& r, uint32_t lightTopLeft, uint32_t darkBottomRight) {
  gwGLColorPacked(lightTopLeft);
  Fill(LeftEdge(r));
  Fill(TopEdge(r));
  // Drawn second, so the top-right and bottom-left corners take this colour.
  gwGLColorPacked(darkBottomRight);
  Fill(RightEdge(r));
  Fill(BottomEdge(r));
}

bool Framed(const gwWgt* w) { return (w->flags & GW_FRAME_MASK) != 0; }

// The box of the shaded primitives: grown by a pixel on every side without frame sides.
struct Box {
  float x, y, cw, ch;
};
Box ShadedBox(const gwWgt* w) {
  if (Framed(w)) return {w->x, w->y, w->cellWidth, w->cellHeight};
  // The extra pixel makes up for the Inset(1) in gwDrawBevel: without a frame, the inset box is
  // exactly the widget's cell.
  return {w->x - 1, w->y - 1, w->cellWidth + 2, w->cellHeight + 2};
}

// A pressed widget moves one scheme entry up for the paired codes. Other values count as a plain
// colour, so gwDrawBevel handles GW_FILL_NONE before calling.
uint32_t FillColour(gwWindow* win, uint32_t fill, int pressed) {
  switch (fill) {
    case GW_FILL_SCHEME_5_6: return win->scheme[pressed ? 6 : 5];
    case GW_FILL_SCHEME_4_5: return win->scheme[pressed ? 5 : 4];
    case GW_FILL_SCHEME_3: return win->scheme[3];
    default: return fill & GW_COLOR_RGB_MASK;
  }
}

}  // namespace

// ---- Picking form --------------------------------------------------------------------------

void gwWgtDrawPick(gwWgt* w) { gwDrawRect(w->x, w->y, w->x + w->cellWidth, w->y + w->cellHeight); }

// ---- Bevels --------------------------------------------------------------------------------

void gwDrawBevelFlat(gwWgt* w, uint32_t fill) {
  // The fill is one flat colour, so the direction of the axes makes no difference and row
  // coordinates do without a screen frame.
  const Box b = ShadedBox(w);
  gwGLColorPacked(FillColour(w->window, fill, w->pressed));
  gwDrawRect(b.x, b.y, b.x + b.cw, b.y + b.ch);
  // Corner marks on the widget box itself, pixel centres.
  gwDrawColorBytes(255, 0, 0);
  gwDrawBegin(GL_POINTS);
  // Half a pixel in from the edge hits the pixel's centre: a cell at 10 with a width of 30 is
  // marked at 10.5 and 39.5.
  gwDrawVertex(w->x + 0.5f, w->y + 0.5f);
  gwDrawVertex(w->x + w->cellWidth - 0.5f, w->y + 0.5f);
  gwDrawVertex(w->x + w->cellWidth - 0.5f, w->y + w->cellHeight - 0.5f);
  gwDrawVertex(w->x + 0.5f, w->y + w->cellHeight - 0.5f);
  gwDrawEnd();
}

void gwDrawBevel(gwWgt* w, uint32_t fill) {
  gwWindow* win = w->window;
  const Box b = ShadedBox(w);
  gwScreenBox frame(b.x, b.y, b.cw, b.ch, gwWgtAxes(w));
  const Rect box{0, 0, frame.w, frame.h};
  // Runs from 0 to 2, so the ring uses entries 2 down to 0 at the top left and 5 up to 7 at the
  // bottom right, widening the contrast when hot or pressed.
  const int lift = (w->hot ? 1 : 0) + (w->pressed ? 1 : 0);
  if (Framed(w)) Ring(box, win->scheme[2 - lift], win->scheme[5 + lift]);
  if (fill == GW_FILL_NONE) return;
  gwGLColorPacked(FillColour(win, fill, w->pressed));
  Fill(box.Inset(1));
}

// ---- Gradient faces ------------------------------------------------------------------------

void gwDrawFaceLook(gwWgt* w, int mode, int hot, bool vertical) {
  gwWindow* win = w->window;
  const Box b = ShadedBox(w);
  gwScreenBox frame(b.x, b.y, b.cw, b.ch, gwWgtAxes(w));
  Rect face{0, 0, frame.w, frame.h};
  if (Framed(w)) {
    gwSchemeColor(win, vertical ? 0 : 1);
    const Rect box = face;
    Fill(LeftEdge(box));
    Fill(TopEdge(box));
    Fill(RightEdge(box));
    Fill(BottomEdge(box));
    // The outline takes the outermost pixel, and the gradient with its edges moves inside it.
    face = box.Inset(1);
  }
  const bool useSecond = mode == GW_FACE_ON || (mode == GW_FACE_PRESSED && hot);
  // Must come before the shades are read: s points into the window's table, which the next change
  // of base overwrites.
  gwShadeSetBase(win, useSecond ? w->color2 : w->color);
  const uint32_t* s = win->shades;
  const Rect ring = face;
  if (vertical) {
    switch (mode) {
      case GW_FACE_NORMAL:
      case GW_FACE_PLAIN: {
        // Only the normal mode brightens its fill when hot; the plain one keeps shades 4 and 2 but
        // still gets the hot edges below.
        const bool lit = hot && mode == GW_FACE_NORMAL;
        const uint32_t top = s[lit ? 5 : 4], bottom = s[lit ? 3 : 2];
        Quad(face, top, top, bottom, bottom);
        if (hot) {
          Quad(LeftEdge(ring), s[6], s[6], s[6], s[6]);
          Quad(TopEdge(ring), s[6], s[6], s[6], s[6]);
          Quad(BottomEdge(ring), s[2], s[2], s[2], s[2]);
          // Drawn last, so the right edge owns both its corners as it fades from shade 6 down to
          // 2.
          Quad(RightEdge(ring), s[6], s[6], s[2], s[2]);
        }
        break;
      }
      case GW_FACE_PRESSED:
        // The lower corners differ, shade 3 on the right and 4 on the left, which tilts the
        // gradient slightly.
        Quad(face, s[0], s[0], s[3], s[4]);
        Ring(ring, s[1], s[1]);
        break;
      case GW_FACE_ON: {
        // When hot, each shade of this look moves up by one entry, the ring's included.
        const uint32_t top = s[hot ? 3 : 2], bl = s[hot ? 7 : 6], br = s[hot ? 6 : 5];
        Quad(face, top, top, br, bl);
        Ring(ring, s[hot ? 4 : 3], s[hot ? 4 : 3]);
        break;
      }
    }
    return;
  }
  uint32_t left, right;
  bool drawRing = true;
  switch (mode) {
    case GW_FACE_PRESSED: left = s[1], right = s[0]; break;
    case GW_FACE_ON: left = s[hot ? 4 : 3], right = s[hot ? 3 : 2]; break;
    // Draws and returns by itself, because its edges appear only when hot and keep shades 6 and 2
    // even when the fill is lit with 7 and 3. The other modes share the drawing after the switch.
    default: {
      const bool lit = hot && mode == GW_FACE_NORMAL;
      left = s[lit ? 7 : 6], right = s[lit ? 3 : 2];
      Quad(face, left, right, right, left);
      left = s[6], right = s[2];
      drawRing = hot;
      if (!drawRing) return;
      Quad(LeftEdge(ring), left, left, left, left);
      Quad(TopEdge(ring), left, right, right, left);
      Quad(RightEdge(ring), right, right, right, right);
      Quad(BottomEdge(ring), left, right, right, left);
      return;
    }
  }
  // For the pressed and on modes the edges repeat the face's own end colours, so the left and
  // right pixel columns are solid and the gradient runs between them.
  Quad(face, left, right, right, left);
  Quad(LeftEdge(ring), left, left, left, left);
  Quad(TopEdge(ring), left, right, right, left);
  Quad(RightEdge(ring), right, right, right, right);
  Quad(BottomEdge(ring), left, right, right, left);
}

void gwDrawFaceV(gwWgt* w, int mode) { gwDrawFaceLook(w, mode, w->hot, true); }
void gwDrawFaceH(gwWgt* w, int mode) { gwDrawFaceLook(w, mode, w->hot, false); }

// ---- Tracks --------------------------------------------------------------------------------

namespace {

void DrawTrack(gwWgt* w, bool horizontal) {
  gwWindow* win = w->window;
  const Box b = ShadedBox(w);
  gwScreenBox frame(b.x, b.y, b.cw, b.ch, gwWgtAxes(w));
  // Centres the track in the box, cut to whole pixels so its edges stay sharp: a box of 20 and a
  // width of 7 give 6, not 6.5.
  const float ox = static_cast<float>(static_cast<int>((frame.w - w->width) / 2));
  const float oy = static_cast<float>(static_cast<int>((frame.h - w->height) / 2));
  Rect track{ox, oy, ox + w->width, oy + w->height};
  if (Framed(w)) {
    gwSchemeColor(win, 1);
    Fill(LeftEdge(track));
    Fill(TopEdge(track));
    Fill(RightEdge(track));
    Fill(BottomEdge(track));
    track = track.Inset(1);
  }
  gwShadeSetBase(win, w->color);
  const uint32_t a = win->shades[2], z = win->shades[4];
  // The gradient runs across the slider: from top to bottom for a horizontal track, from left to
  // right for a vertical one.
  if (horizontal) Quad(track, a, a, z, z);
  else Quad(track, a, z, z, a);
}

}  // namespace

void gwDrawTrackH(gwWgt* w) { DrawTrack(w, true); }
void gwDrawTrackV(gwWgt* w) { DrawTrack(w, false); }

// ---- Flat face -----------------------------------------------------------------------------

void gwDrawFlatFace(gwWgt* w, int mode) {
  gwWindow* win = w->window;
  // Uses the cell as it is, not ShadedBox, so a flat face never reaches beyond the widget.
  gwScreenBox frame(w->x, w->y, w->cellWidth, w->cellHeight, gwWgtAxes(w));
  const Rect box{0, 0, frame.w, frame.h};
  const bool picking = win->picking != 0;
  const bool pressed = mode == GW_FACE_PRESSED;
  // While picking no colour may be set, so the box is filled in whatever colour is current.
  if (!picking) {
    gwShadeSetBase(win, w->color);
    // Hot gives shade 5 whether pressed or not; otherwise pressed gives 6 and idle 4.
    gwShadeColor(win, pressed ? (w->hot ? 5 : 6) : (w->hot ? 5 : 4));
  }
  Fill(box);
  if (!pressed && !w->hot) return;
  // The ring sets colours, so picking ends with the fill, which already covers the whole cell.
  if (picking) return;
  // Pressed puts the low scheme entry at the top left and the high one at the bottom right; a face
  // that is merely hot has them the other way round.
  if (pressed) Ring(box, win->scheme[w->hot ? 2 : 3], win->scheme[w->hot ? 7 : 8]);
  else Ring(box, win->scheme[8], win->scheme[1]);
}
