// font_outline.cpp - outline fonts: every glyph compiled as flat geometry in em units (one em
// = 1.0), tessellated with GLU, with per-character metrics in em units (units 2: measuring
// and drawing scale them by kOutlineEmScale).
// Leaves out: extrusion (glyphs are flat at z = 0 whatever the extrusion asked for).
#include <GL/gl.h>
#include <GL/glu.h>
#include <string.h>

#include <array>
#include <deque>

#include "Common/clib/common_lib.h"
#include "gw/font.h"
#include "gw/font_sys.h"

namespace {

constexpr int kGlyphCount = 256;

// The tessellator's callback type, as gluTessCallback takes it (GL's calling convention).
template <typename R, typename A, typename B, typename F>
F TessCallbackOf(R (APIENTRY*)(A, B, F));
using TessCallback = decltype(TessCallbackOf(&gluTessCallback));

// Vertices the tessellator makes at crossings live until the glyph is compiled.
using Vertex = std::array<GLdouble, 3>;
struct TessState {
  std::deque<Vertex> extra;  // a deque keeps its elements in place as it grows
  bool failed = false;
};

void APIENTRY TessBegin(GLenum mode) { glBegin(mode); }
void APIENTRY TessVertex(void* vertex) { glVertex3dv(static_cast<const GLdouble*>(vertex)); }
void APIENTRY TessEnd() { glEnd(); }
// Asking for edge flags makes the tessellator emit separate triangles only: Mesa's software
// driver loses memory compiling some long fans and strips into display lists.
void APIENTRY TessEdgeFlag(GLboolean) {}
void APIENTRY TessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* user) {
  TessState* state = static_cast<TessState*>(user);
  state->extra.push_back({coords[0], coords[1], coords[2]});
  *out = state->extra.back().data();
}
void APIENTRY TessError(GLenum, void* user) { static_cast<TessState*>(user)->failed = true; }

// Compiles one glyph: contours (as line loops or tessellated polygons), then the move to the
// next character's origin.
bool CompileGlyph(GLUtesselator* tess, const PlatGlyphOutline& glyph, int format, GLuint list) {
  TessState state;
  // The tessellator keeps pointers to the vertices: give it a stable copy with z = 0.
  std::deque<Vertex> points;
  glNewList(list, GL_COMPILE);
  if (format == 0) {
    for (const PlatOutlineContour& c : glyph.contours) {
      glBegin(GL_LINE_LOOP);
      for (size_t i = 0; i + 1 < c.xy.size(); i += 2) {
        glVertex2d(c.xy[i], c.xy[i + 1]);
      }
      glEnd();
    }
  } else if (!glyph.contours.empty()) {
    glNormal3f(0, 0, 1);
    gluTessBeginPolygon(tess, &state);
    for (const PlatOutlineContour& c : glyph.contours) {
      // The outline repeats its first point at the end; the tessellator wants it once.
      size_t n = c.xy.size();
      if (n >= 4 && c.xy[0] == c.xy[n - 2] && c.xy[1] == c.xy[n - 1]) {
        n -= 2;
      }
      gluTessBeginContour(tess);
      for (size_t i = 0; i + 1 < n; i += 2) {
        points.push_back({c.xy[i], c.xy[i + 1], 0});
        gluTessVertex(tess, points.back().data(), points.back().data());
      }
      gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
  }
  glTranslated(glyph.advance, 0, 0);
  glEndList();
  return !state.failed;
}

void LogFailure() {
  LogMessage("error: wglUseFontOutlines()");
  const int gl = static_cast<int>(glGetError());
  if (gl != GL_NO_ERROR) {
    LogMessage("\t\tcode %d, gl code %d", 0, gl);
  }
}

}  // namespace

bool gwFontBuildOutline(gwFont* font) {
  if (font == nullptr || font->owner == nullptr || font->faceName == nullptr ||
      font->params == nullptr || !gwFontOwnerHasContext(font->owner) ||
      !gwFontOwnerMakeCurrent(font->owner)) {
    return false;
  }
  const gwFaceName name = gwFontFaceName(font->faceName);
  const PlatFontRequest request{name.text, kStockAnsiVar, font->params->height,
                                font->params->width, font->charSet};
  PlatFontFace* face = gwFontSys.faceOpen(request);
  if (face == nullptr) {
    return false;
  }
  const GLuint base = gwFontSys.genLists(kGlyphCount);
  GLUtesselator* tess = base != 0 ? gluNewTess() : nullptr;
  bool ok = tess != nullptr;
  if (ok) {
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<TessCallback>(TessBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<TessCallback>(TessVertex));
    gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<TessCallback>(TessEnd));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG, reinterpret_cast<TessCallback>(TessEdgeFlag));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<TessCallback>(TessCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<TessCallback>(TessError));
  }
  const double deviation = font->params->deviation > 0 ? font->params->deviation : 0;
  float maxAdvance = 0, lineHeight = 0, tallest = 0;
  for (int code = 0; ok && code < kGlyphCount; code++) {
    PlatGlyphOutline g;
    ok = platFontFaceOutline(face, static_cast<uint8_t>(code), deviation, &g) &&
         CompileGlyph(tess, g, font->params->format, base + code);
    const float originY = static_cast<float>(g.originY < 0 ? -g.originY : g.originY);
    const float boxY = static_cast<float>(g.blackBoxY);
    font->metrics[code] = {static_cast<float>(g.advance),
                           static_cast<float>(g.advance - g.blackBoxX - g.originX),
                           static_cast<float>(g.originX),
                           boxY > originY ? boxY : originY,
                           static_cast<float>(g.originY),
                           static_cast<float>(g.originY - g.blackBoxY)};
    maxAdvance = font->metrics[code].advance > maxAdvance ? font->metrics[code].advance : maxAdvance;
    lineHeight = font->metrics[code].height > lineHeight ? font->metrics[code].height : lineHeight;
    tallest = boxY > tallest ? boxY : tallest;
  }
  if (tess != nullptr) {
    gluDeleteTess(tess);
  }
  if (!ok) {
    LogFailure();
    if (base != 0) {
      glDeleteLists(base, kGlyphCount);
    }
    platFontFaceClose(face);
    return false;
  }
  PlatTextMetrics tm{};
  const bool haveTm = platFontFaceTextMetrics(face, &tm);
  font->firstBuilt = 0;
  font->lastBuilt = kGlyphCount - 1;
  font->figures.firstChar = haveTm ? tm.firstChar : 32;
  font->figures.lastChar = haveTm ? tm.lastChar : 255;
  font->figures.maxAdvance = static_cast<float>(haveTm ? tm.maxCharWidth : 0);
  font->figures.topBlank = static_cast<float>(haveTm ? tm.externalLeading : 0);
  font->figures.internalLeading = static_cast<float>(haveTm ? tm.internalLeading : 0);
  font->figures.averageWidth = static_cast<float>(haveTm ? tm.aveCharWidth : 0);
  font->figures.descent = static_cast<float>(haveTm ? tm.descent : 0);
  font->figures.maxAdvance = maxAdvance > font->figures.maxAdvance ? maxAdvance : font->figures.maxAdvance;
  font->figures.lineHeight = lineHeight;
  if (tallest > 0) {
    font->figures.glyphHeight = tallest < lineHeight ? tallest : lineHeight;
  }
  font->figures.perCharExtents = 1;
  font->units = kFontUnitsEm;
  font->rasterShiftY = 0;
  font->listBase = base;
  platFontFaceClose(face);
  return true;
}
