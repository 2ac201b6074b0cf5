// text_atlas.cpp - glyph bitmaps packed into one alpha texture and drawn as textured quads.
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

namespace {

constexpr int kCodes = 256;
constexpr int kGrid = 16;               // glyph cells per texture row and column
constexpr float kPlaceEpsilon = 0.0001f;
const char kEllipsis[] = "...";

struct Glyph {
  std::vector<uint8_t> alpha;  // width x height, bottom row first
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
  g.width = width;
  g.height = height;
  g.alpha.assign(static_cast<size_t>(width) * height, 0);
  const int stride = (width + 7) / 8;
  for (int r = 0; r < height; r++)
    for (int c = 0; c < width; c++)
      if (bits[r * stride + c / 8] & (0x80 >> (c % 8))) {
        g.alpha[static_cast<size_t>(r) * width + c] = 255;
        g.ink = true;
      }
}

bool gwTextAtlasFinish(gwTextAtlas* atlas) {
  if (!atlas) return false;
  int cellW = 1, cellH = 1;
  for (const Glyph& g : atlas->glyphs) {
    if (!g.ink) continue;
    cellW = g.width > cellW ? g.width : cellW;
    cellH = g.height > cellH ? g.height : cellH;
  }
  const int texW = PowerOfTwo(cellW * kGrid), texH = PowerOfTwo(cellH * kGrid);
  std::vector<uint8_t> image(static_cast<size_t>(texW) * texH, 0);
  for (int code = 0; code < kCodes; code++) {
    Glyph& g = atlas->glyphs[code];
    if (!g.ink) continue;
    const int x0 = (code % kGrid) * cellW, y0 = (code / kGrid) * cellH;
    for (int r = 0; r < g.height; r++)
      for (int c = 0; c < g.width; c++)
        image[static_cast<size_t>(y0 + r) * texW + x0 + c] = g.alpha[static_cast<size_t>(r) * g.width + c];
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
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, texW, texH, 0, GL_ALPHA, GL_UNSIGNED_BYTE, image.data());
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
        const float px = floorf(x + kPlaceEpsilon - g.xorig), py = floorf(y + kPlaceEpsilon - g.yorig);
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

  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(viewport[0], viewport[0] + viewport[2], viewport[1], viewport[1] + viewport[3], -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glBindTexture(GL_TEXTURE_2D, atlas->texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.5f);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, 4 * sizeof(float), v.data());
  glVertexPointer(2, GL_FLOAT, 4 * sizeof(float), v.data() + 2);
  glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(v.size() / 4));
  glPopClientAttrib();
  glPopAttrib();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}
