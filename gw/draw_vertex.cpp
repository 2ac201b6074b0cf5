// draw_vertex.cpp - the one vertex form: the drawing colour in its given form, vertices with
// colour and texture coordinate, rectangles, and the context's drawing state.
#include "gw/draw_vertex.h"

#include <GL/gl.h>

#include <vector>

#include "gw/toolkit.h"

namespace {

// A solid shape's texture coordinate: texel (0, 0) under nearest filtering whatever the size.
constexpr float kWhiteU = 0, kWhiteV = 0;

// The pick pass's primitive: its mode and its vertices' positions (x, y pairs).
struct PickArrays {
  bool on = false;
  GLenum mode = GL_QUADS;
  std::vector<float> xy;
};
PickArrays gPickArrays;

// The drawing colour as GL's current colour (four components, so every vertex has the same form).
void SendColour() {
  const gwDrawColour& c = gwTk.drawColour;
  switch (c.form) {
    case gwDrawColour::HalfBytes: glColor4b(c.b[0], c.b[1], c.b[2], 127); break;
    case gwDrawColour::Bytes: glColor4ub(c.ub[0], c.ub[1], c.ub[2], 255); break;
    case gwDrawColour::Floats: glColor4f(c.f[0], c.f[1], c.f[2], 1); break;
  }
}

template <typename T>
void SetColour(gwDrawColour::Form form, T (&channels)[3], T r, T g, T b) {
  gwTk.drawColour.form = form;
  channels[0] = r;
  channels[1] = g;
  channels[2] = b;
  SendColour();
}

}  // namespace

void gwDrawColorHalfBytes(uint32_t packed) {
  SetColour(gwDrawColour::HalfBytes, gwTk.drawColour.b, static_cast<int8_t>(packed & 0x7F),
            static_cast<int8_t>((packed >> 8) & 0x7F), static_cast<int8_t>((packed >> 16) & 0x7F));
}

void gwDrawColorBytes(uint8_t r, uint8_t g, uint8_t b) { SetColour(gwDrawColour::Bytes, gwTk.drawColour.ub, r, g, b); }

void gwDrawColorFloats(float r, float g, float b) { SetColour(gwDrawColour::Floats, gwTk.drawColour.f, r, g, b); }

void gwDrawPickArrays(bool on) { gPickArrays.on = on; }

void gwDrawBegin(unsigned mode) {
  if (!gPickArrays.on) {
    glBegin(mode);
    return;
  }
  gPickArrays.mode = mode;
  gPickArrays.xy.clear();
}

void gwDrawEnd() {
  if (!gPickArrays.on) {
    glEnd();
    return;
  }
  if (gPickArrays.xy.empty()) return;
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, gPickArrays.xy.data());
  glDrawArrays(gPickArrays.mode, 0, static_cast<GLsizei>(gPickArrays.xy.size() / 2));
  glPopClientAttrib();
}

void gwDrawTexVertex(float u, float v, float x, float y) {
  if (gPickArrays.on) {
    gPickArrays.xy.push_back(x);
    gPickArrays.xy.push_back(y);
    return;
  }
  SendColour();
  glTexCoord2f(u, v);
  glVertex2f(x, y);
}

void gwDrawVertex(float x, float y) { gwDrawTexVertex(kWhiteU, kWhiteV, x, y); }

void gwDrawTexCoordWhite() { glTexCoord2f(kWhiteU, kWhiteV); }

void gwDrawRect(float x0, float y0, float x1, float y1) {
  gwDrawBegin(GL_QUADS);
  gwDrawVertex(x0, y0);
  gwDrawVertex(x1, y0);
  gwDrawVertex(x1, y1);
  gwDrawVertex(x0, y1);
  gwDrawEnd();
}

void gwDrawStateInit() {
  glShadeModel(GL_SMOOTH);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.5f);
  // The white texture takes the sampling of the text atlases, so both share one pipeline.
  GLuint white = 0;
  glGenTextures(1, &white);
  glBindTexture(GL_TEXTURE_2D, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  const GLuint texel = 0xFFFFFFFFu;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &texel);
  glEnable(GL_TEXTURE_2D);
  gwDrawTexCoordWhite();
}
