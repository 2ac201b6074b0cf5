// text_atlas.cpp - glyph bitmaps packed into one texture (white, the ink in alpha) and drawn as
// textured quads.
//
// Placement follows glBitmap: a glyph's lower-left pixel is floor(raster x + epsilon - xorig),
// floor(raster y + epsilon - yorig) (the GL implementation truncates with a small epsilon), and
// the raster position then moves by the advance. Quads have whole-pixel corners and texels map
// one to one with nearest filtering; the alpha test keeps exactly the set bits.
#include "gw/text_atlas.h"

#include <GL/gl.h>
#include <math.h>

#include <new>
#include <vector>

#include "gw/draw_vertex.h"

namespace {

constexpr int kCodes = 256;
constexpr int kGrid = 16;               // glyph cells per texture row and column
constexpr float kPlaceEpsilon = 0.0001f;
const char kEllipsis[] = "...";

struct Glyph {
  std::vector<uint8_t> alpha;  // the ink's box: width x height, bottom row first
  int left = 0, bottom = 0;    // the box's place in the glyph's bitmap
  int width = 0, height = 0;
  float xorig = 0, yorig = 0, advance = 0;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  bool ink = false;
};

// Vertex data of one run, kept between calls so that drawing allocates nothing once it has grown.
std::vector<float>& RunBuffer() {
  static std::vector<float> buffer;
  return buffer;
}

int PowerOfTwo(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

struct gwTextAtlas {
  Glyph glyphs[kCodes];
  GLuint texture = 0;
  bool ready = false;
};

gwTextAtlas* gwTextAtlasCreate() { return new (std::nothrow) gwTextAtlas; }

void gwTextAtlasAddGlyph(gwTextAtlas* atlas, int code, int width, int height, float xorig, float yorig,
                         float advance, const uint8_t* bits) {
  if (!atlas || code < 0 || code >= kCodes) return;
  Glyph& g = atlas->glyphs[code];
  g = Glyph{};
  g.xorig = xorig;
  g.yorig = yorig;
  g.advance = advance;
  if (width <= 0 || height <= 0 || !bits) return;
  // Only the ink's bounding box becomes a quad: fewer fragments, the same pixels.
  const int stride = (width + 7) / 8;
  auto set = [&](int r, int c) { return (bits[r * stride + c / 8] & (0x80 >> (c % 8))) != 0; };
  int c0 = width, c1 = -1, r0 = height, r1 = -1;
  for (int r = 0; r < height; r++)
    for (int c = 0; c < width; c++)
      if (set(r, c)) {
        c0 = c < c0 ? c : c0, c1 = c > c1 ? c : c1;
        r0 = r < r0 ? r : r0, r1 = r > r1 ? r : r1;
      }
  if (c1 < 0) return;
  g.ink = true;
  g.left = c0;
  g.bottom = r0;
  g.width = c1 - c0 + 1;
  g.height = r1 - r0 + 1;
  g.alpha.assign(static_cast<size_t>(g.width) * g.height, 0);
  for (int r = 0; r < g.height; r++)
    for (int c = 0; c < g.width; c++)
      if (set(r0 + r, c0 + c)) g.alpha[static_cast<size_t>(r) * g.width + c] = 255;
}

bool gwTextAtlasFinish(gwTextAtlas* atlas) {
  if (!atlas) return false;
  int cellW = 1, cellH = 1;
  for (const Glyph& g : atlas->glyphs) {
    if (!g.ink) continue;
    cellW = g.width > cellW ? g.width : cellW;
    cellH = g.height > cellH ? g.height : cellH;
  }
  // Column 0 is kept free of glyphs: its first texel is the opaque white that solid shapes
  // sample (gw/draw_vertex.h), so they need no other texture while this one is bound.
  const int texW = PowerOfTwo(cellW * kGrid + 1), texH = PowerOfTwo(cellH * kGrid);
  std::vector<uint32_t> image(static_cast<size_t>(texW) * texH, 0);
  image[0] = 0xFFFFFFFFu;
  for (int code = 0; code < kCodes; code++) {
    Glyph& g = atlas->glyphs[code];
    if (!g.ink) continue;
    const int x0 = 1 + (code % kGrid) * cellW, y0 = (code / kGrid) * cellH;
    for (int r = 0; r < g.height; r++)
      for (int c = 0; c < g.width; c++)
        image[static_cast<size_t>(y0 + r) * texW + x0 + c] = g.alpha[static_cast<size_t>(r) * g.width + c] ? 0xFFFFFFFFu : 0x00FFFFFFu;
    g.u0 = static_cast<float>(x0) / texW;
    g.u1 = static_cast<float>(x0 + g.width) / texW;
    g.v0 = static_cast<float>(y0) / texH;
    g.v1 = static_cast<float>(y0 + g.height) / texH;
    g.alpha.clear();
    g.alpha.shrink_to_fit();
  }
  glGenTextures(1, &atlas->texture);
  if (atlas->texture == 0) return false;
  glPushAttrib(GL_TEXTURE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glBindTexture(GL_TEXTURE_2D, atlas->texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texW, texH, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  const bool ok = glGetError() == GL_NO_ERROR;
  glPopClientAttrib();
  glPopAttrib();
  atlas->ready = ok;
  return ok;
}

void gwTextAtlasFree(gwTextAtlas* atlas, bool deleteTexture) {
  if (!atlas) return;
  if (deleteTexture && atlas->texture) glDeleteTextures(1, &atlas->texture);
  delete atlas;
}

void gwTextAtlasDraw(const gwTextAtlas* atlas, const char* text, int count, int ellipsis, float x, float y) {
  if (!atlas || !atlas->ready) return;
  std::vector<float>& v = RunBuffer();
  v.clear();
  auto run = [&](const char* s, int n) {
    for (int i = 0; i < n; i++) {
      const Glyph& g = atlas->glyphs[static_cast<unsigned char>(s[i])];
      if (g.ink) {
        const float px = floorf(x + kPlaceEpsilon - g.xorig) + static_cast<float>(g.left);
        const float py = floorf(y + kPlaceEpsilon - g.yorig) + static_cast<float>(g.bottom);
        const float qx = px + static_cast<float>(g.width), qy = py + static_cast<float>(g.height);
        const float quad[16] = {g.u0, g.v0, px, py, g.u1, g.v0, qx, py, g.u1, g.v1, qx, qy, g.u0, g.v1, px, qy};
        v.insert(v.end(), quad, quad + 16);
      }
      x += g.advance;
    }
  };
  run(text, count);
  if (ellipsis) run(kEllipsis, 3);
  if (v.empty()) return;

  // The quads are given in window pixels: a window projection for the run, the caller's
  // matrices and state restored after it.
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(viewport[0], viewport[0] + viewport[2], viewport[1], viewport[1] + viewport[3], -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  GLint boundTexture, alphaFunc;
  GLfloat alphaRef;
  // The atlas stays bound after the run: changing textures between draws is what costs most
  // in a software renderer, and solid shapes draw from this texture's white texel as well.
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
  glGetIntegerv(GL_ALPHA_TEST_FUNC, &alphaFunc);
  glGetFloatv(GL_ALPHA_TEST_REF, &alphaRef);
  const GLboolean texturing = glIsEnabled(GL_TEXTURE_2D), alphaTest = glIsEnabled(GL_ALPHA_TEST);
  if (static_cast<GLuint>(boundTexture) != atlas->texture) glBindTexture(GL_TEXTURE_2D, atlas->texture);
  if (!texturing) glEnable(GL_TEXTURE_2D);
  if (!alphaTest) glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.5f);
  // The toolkit's one vertex form, so text shares the pipeline of everything else drawn.
  gwDrawBegin(GL_QUADS);
  for (size_t i = 0; i < v.size(); i += 4) gwDrawTexVertex(v[i], v[i + 1], v[i + 2], v[i + 3]);
  gwDrawEnd();
  glAlphaFunc(static_cast<GLenum>(alphaFunc), alphaRef);
  if (!alphaTest) glDisable(GL_ALPHA_TEST);
  if (!texturing) glDisable(GL_TEXTURE_2D);
  gwDrawTexCoordWhite();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}
