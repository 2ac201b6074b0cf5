// font_sys.h - what fonts need from the owner window and the system, in one place: the
// owner's state (answered from the window record) and a table of the system calls that
// building goes through, which tests replace to make a build fail.
// Leaves out: the calls that cannot fail in a way the toolkit handles (compiling a list).
#pragma once

#include <GL/gl.h>
#include <stdint.h>

#include "gw/glyph_font.h"
#include "plat/gui/font_face.h"
#include "plat/gui/font_xcore.h"

struct gwFont;
struct gwWindow;

// ---- Owner window (gw/font_owner.cpp) ---------------------------------------------------------
// Has the window its system window and a GL context (the design's device context)?
bool gwFontOwnerHasContext(const gwWindow* window);
// May GL work be done for it now (drawing possible, toolkit not shutting down)?
bool gwFontOwnerCanDraw(const gwWindow* window);
// Makes its context current; false when that is impossible.
bool gwFontOwnerMakeCurrent(gwWindow* window);
// The current window of the toolkit (the target of gWgtAdd), or null.
gwWindow* gwFontCurrentWindow();
// The window's font slot.
gwFont** gwFontWindowSlot(gwWindow* window);

// ---- System calls ------------------------------------------------------------------------------
struct gwFontSysCalls {
  GLuint (APIENTRY* genLists)(GLsizei range);  // GL's calling convention
  PlatFontFace* (*faceOpen)(const PlatFontRequest& request);
  bool (*faceCell)(PlatFontFace* face, uint8_t code, PlatGlyphCell* out);
  bool (*xfontLists)(const PlatFontRequest& request, uint32_t listBase, PlatXFontInfo* out);
};
extern gwFontSysCalls gwFontSys;
extern const gwFontSysCalls kGwFontSysDefault;  // the platform's calls
void gwFontSysRestore();                        // gwFontSys = kGwFontSysDefault

// ---- Building (gw/font_build.cpp) ------------------------------------------------------------
bool gwFontBuildBitmap(gwFont* font);
bool gwFontBuildFromGlyphFont(gwFont* font, const gwGlyphFont* glyphs, uint32_t listBase);
bool gwFontBuildOutline(gwFont* font);
// A face name as the font system takes it: at most 31 characters.
constexpr int kFaceNameMax = 31;
struct gwFaceName {
  char text[kFaceNameMax + 1];
};
gwFaceName gwFontFaceName(const char* face);
// The built-in font a source names (1 = the small font), or null for the other sources.
const gwGlyphFont* gwFontGlyphSource(intptr_t source);
