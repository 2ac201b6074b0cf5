// text_draw.cpp - text runs through glCallLists: raster-position placement for bitmap fonts,
// a mirrored, scaled frame for outline fonts.
// Leaves out: anything that measures (gw/text_measure.cpp).
#include "gw/text_draw.h"

#include <GL/gl.h>

#include "gw/draw_vertex.h"
#include "gw/text_atlas.h"
#include "gw/toolkit.h"

namespace {


const GLubyte kEllipsis[] = {'.', '.', '.'};

void SetColour(uint32_t rgb) {
  gwDrawColorBytes(static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb >> 16));
}

void CallText(const char* text, int count, int ellipsis) {
  glCallLists(count, GL_UNSIGNED_BYTE, text);
  if (ellipsis) {
    glCallLists(3, GL_UNSIGNED_BYTE, kEllipsis);
  }
}

// Bitmap fonts: the raster position starts at the row origin, which always lies on the
// viewport, and is moved from there by a bitmap without pixels; a position set this way stays
// valid when the text starts outside the viewport. (shiftX, shiftY) are window pixels.
void DrawBitmapRun(const gwFont* font, const char* text, int count, int ellipsis,
                   const gwTextBox& box, int axes, float shiftX, float shiftY) {
  const float dx = (axes & kTextAxisXLeft) ? box.textX - box.x - box.cellWidth : box.x + box.textX;
  const float dy = (axes & kTextAxisYDown) ? box.textY - box.y - box.cellHeight : box.y + box.textY;
  glRasterPos2f(0, 0);
  glBitmap(0, 0, 0, 0, dx + shiftX, dy + shiftY + font->rasterShiftY, nullptr);
  CallText(text, count, ellipsis);
}

// Outline fonts: glyphs are geometry in em units; the frame is moved to the text origin and
// mirrored back along each axis that runs left or down, so the text reads normally.
void DrawOutlineRun(const char* text, int count, int ellipsis, const gwTextBox& box, int axes) {
  const float tx = (axes & kTextAxisXLeft) ? box.x + box.cellWidth - box.textX : box.x + box.textX;
  const float ty = (axes & kTextAxisYDown) ? box.y + box.cellHeight - box.textY : box.y + box.textY;
  glTranslatef(tx, ty, 0);
  if (axes & kTextAxisXLeft) {
    glRotatef(180, 0, 1, 0);
  }
  if (axes & kTextAxisYDown) {
    glRotatef(180, 1, 0, 0);
  }
  glScalef(kOutlineEmScale, kOutlineEmScale, kOutlineEmScale);
  CallText(text, count, ellipsis);
}

// The window position of the row origin, where glRasterPos2f(0, 0) puts the raster position
// (the modelview matrix of a run is the identity).
void RowOriginInWindow(float* x, float* y) {
  GLfloat m[16];
  GLint vp[4];
  glGetFloatv(GL_PROJECTION_MATRIX, m);
  glGetIntegerv(GL_VIEWPORT, vp);
  *x = m[12] / m[15] * (static_cast<float>(vp[2]) * 0.5f) + (static_cast<float>(vp[0]) + static_cast<float>(vp[2]) * 0.5f);
  *y = m[13] / m[15] * (static_cast<float>(vp[3]) * 0.5f) + (static_cast<float>(vp[1]) + static_cast<float>(vp[3]) * 0.5f);
}

// Bitmap text from the font's atlas: the same placement as DrawBitmapRun, computed here.
void DrawAtlasRun(const gwFont* font, const char* text, int count, int ellipsis, const gwTextBox& box,
                  int axes, float shiftX, float shiftY) {
  float x, y;
  RowOriginInWindow(&x, &y);
  x += ((axes & kTextAxisXLeft) ? box.textX - box.x - box.cellWidth : box.x + box.textX) + shiftX;
  y += ((axes & kTextAxisYDown) ? box.textY - box.y - box.cellHeight : box.y + box.textY) + shiftY +
       font->rasterShiftY;
  gwTextAtlasDraw(font->atlas, text, count, ellipsis, x, y);
}

bool UseAtlas(const gwFont* font) {
  return gwTk.textPath == kTextPathAuto && font->atlas != nullptr && font->units == kFontUnitsPixels;
}

bool Drawable(const gwFont* font, const char* text, int count, int ellipsis) {
  return font != nullptr && font->listBase != 0 && text != nullptr && (count > 0 || ellipsis);
}

// Saves list base and modelview matrix around a run and starts from the row's frame. The
// lists draw untextured: their bitmaps and outlines give no texture coordinates of their own.
struct RunScope {
  explicit RunScope(const gwFont* font) {
    glPushAttrib(GL_LIST_BIT | GL_ENABLE_BIT);
    glDisable(GL_TEXTURE_2D);
    glListBase(font->listBase);
    glPushMatrix();
    glLoadIdentity();
  }
  ~RunScope() {
    glPopMatrix();
    glPopAttrib();
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
};

}  // namespace

int gwTextSetPath(int path) {
  const int previous = gwTk.textPath;
  gwTk.textPath = path;
  return previous;
}

int gwTextAxesFromProjection() {
  GLfloat m[16];
  glGetFloatv(GL_PROJECTION_MATRIX, m);
  return (m[0] < 0 ? kTextAxisXLeft : 0) | (m[5] < 0 ? kTextAxisYDown : 0);
}

void gwTextDraw(const gwFont* font, const char* text, int count, int ellipsis,
                const gwTextBox& box, int axes) {
  if (!Drawable(font, text, count, ellipsis)) {
    return;
  }
  if (UseAtlas(font)) {
    DrawAtlasRun(font, text, count, ellipsis, box, axes, 0, 0);
    return;
  }
  RunScope scope(font);
  if (font->units == kFontUnitsEm) {
    DrawOutlineRun(text, count, ellipsis, box, axes);
  } else {
    DrawBitmapRun(font, text, count, ellipsis, box, axes, 0, 0);
  }
}

void gwTextDrawEngraved(const gwFont* font, const char* text, int count, int ellipsis,
                        const gwTextBox& box, int axes, uint32_t light, uint32_t dark) {
  if (!Drawable(font, text, count, ellipsis)) {
    return;
  }
  if (UseAtlas(font)) {
    SetColour(light);
    DrawAtlasRun(font, text, count, ellipsis, box, axes, 1, -1);
    SetColour(dark);
    DrawAtlasRun(font, text, count, ellipsis, box, axes, 0, 0);
    return;
  }
  RunScope scope(font);
  if (font->units == kFontUnitsEm) {
    SetColour(dark);
    DrawOutlineRun(text, count, ellipsis, box, axes);
    return;
  }
  // The raster colour is taken when the position is set: colour first, then position.
  SetColour(light);
  DrawBitmapRun(font, text, count, ellipsis, box, axes, 1, -1);
  SetColour(dark);
  DrawBitmapRun(font, text, count, ellipsis, box, axes, 0, 0);
}
