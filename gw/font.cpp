// font.cpp - font records: creation and reuse, holding by reference, realisation with
// fallbacks, the window's font choice and the process-wide default font source.
//
//   1. Default font source
//   2. Records: reset, fill, reuse
//   3. Holding
//   4. Realisation and the window's font
//
// Leaves out: building the lists (gw/font_build.cpp) and measuring (gw/text_measure.cpp).
#include "gw/font.h"
#include "gw/text_atlas.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <GL/gl.h>

#include "gw/font_sys.h"
#include "gw/toolkit.h"

namespace {

// Face used when the requested one cannot be built, and the size a named face gets.
const char kFallbackFace[] = "Arial";
constexpr int kFaceHeight = -12;
// Stock fonts tried, in order, when the default source gives no font.
constexpr gwFontSource kStockFallbacks[] = {kStockAnsiVar, kStockSystem, kStockSystemFixed};
// No record lives below this address: smaller values are never read as glyph fonts.
constexpr gwFontSource kLowestRecordAddress = 0x10000;

}  // namespace

// ===== 1. Default font source ===================================================================

namespace {

// Before the toolkit starts: the variable-pitch stock font.

bool IsStock(gwFontSource s) { return s >= kStockOemFixed && s <= kStockDefaultGui; }

}  // namespace

const gwGlyphFont* gwFontGlyphSource(gwFontSource source) {
  if (source == kFontSourceSmall) {
    return gwGlyphFontSmall();
  }
  if (source < kLowestRecordAddress) {
    return nullptr;
  }
  return reinterpret_cast<const gwGlyphFont*>(source);
}

int gwSetDefaultFontSource(gwFontSource source) {
  if (source == kFontSourceRealized) {
    // The system's default: the GUI font on the NT family, which is the only one here.
    gwTk.fontSource = kStockDefaultGui;
  } else if (source == kFontSourceSmall) {
    gwTk.fontSource = reinterpret_cast<gwFontSource>(gwGlyphFontSmall());
  } else if (IsStock(source) || source == kFontSourceFace) {
    gwTk.fontSource = source;
  } else if (source >= kLowestRecordAddress && gwGlyphFontValid(gwFontGlyphSource(source))) {
    gwTk.fontSource = source;
  } else {
    return 0;
  }
  return 1;
}

gwFontSource gwDefaultFontSource() { return gwTk.fontSource; }

// ===== 2. Records ===============================================================================

void gwFontReset(gwFont* font) {
  if (font == nullptr) {
    return;
  }
  const bool inContext = font->listBase != 0 && font->owner != nullptr && gwFontOwnerHasContext(font->owner) &&
                         gwFontOwnerCanDraw(font->owner) && gwFontOwnerMakeCurrent(font->owner);
  if (inContext) {
    glDeleteLists(font->listBase, 256);
  }
  gwTextAtlasFree(font->atlas, inContext);
  font->atlas = nullptr;
  // Lists not deleted here go away with the owner's context; the record forgets them either
  // way, so that it is never taken for built.
  font->listBase = 0;
  free(font->faceName);
  font->faceName = nullptr;
  if (font->params != nullptr) {
    *font->params = gwFontParams{};
  }
  font->type = kFontTypeNone;
  font->source = 0;
  font->owner = nullptr;
}

namespace {

bool HasContext(gwWindow* window) { return window != nullptr && gwFontOwnerHasContext(window); }

// Resets a record (or allocates one) and fills it for a new bitmap or outline font. A record
// allocated here is freed again when the rest fails. Null on allocation failure.
gwFont* Refill(gwWindow* window, gwFont* font, int type, gwFontSource source, const char* face,
               int charSet, bool wantParams) {
  gwFont* fresh = nullptr;
  if (font == nullptr) {
    font = fresh = static_cast<gwFont*>(calloc(1, sizeof(gwFont)));
    if (font == nullptr) {
      return nullptr;
    }
  }
  gwFontReset(font);
  if (!wantParams && font->params != nullptr) {
    free(font->params);
    font->params = nullptr;
  }
  char* name = face != nullptr ? strdup(face) : nullptr;
  if (wantParams && font->params == nullptr) {
    font->params = static_cast<gwFontParams*>(calloc(1, sizeof(gwFontParams)));
  }
  if ((face != nullptr && name == nullptr) || (wantParams && font->params == nullptr)) {
    free(name);
    if (fresh != nullptr) {
      free(fresh->params);
      free(fresh);
    }
    return nullptr;
  }
  font->type = type;
  font->source = source;
  font->charSet = charSet > 255 ? kCharSetCyrillic : charSet;
  font->faceName = name;
  font->owner = window;
  return font;
}

// Builds a bitmap record's lists when its window already has a context.
gwFont* BuildIfPossible(gwFont* font) {
  if (font->listBase == 0 && HasContext(font->owner)) {
    font->type == kFontTypeOutline ? gwFontBuildOutline(font) : gwFontBuildBitmap(font);
  }
  return font;
}

gwFontSource Normalise(gwFontSource source) {
  return source == kFontSourceSmall ? reinterpret_cast<gwFontSource>(gwGlyphFontSmall()) : source;
}

}  // namespace

gwFont* gwFontCreateFromSource(gwWindow* window, gwFont* font, gwFontSource source) {
  source = Normalise(source);
  if (font != nullptr && font->owner == window && font->type == kFontTypeBitmap &&
      font->source == source) {
    return BuildIfPossible(font);
  }
  font = Refill(window, font, kFontTypeBitmap, source, nullptr, kCharSetCyrillic, false);
  return font == nullptr ? nullptr : BuildIfPossible(font);
}

gwFont* gwFontCreateBitmap(gwWindow* window, gwFont* font, gwFontSource source, const char* face,
                           int height, int width, int charSet) {
  if (source == kFontSourceFace && face == nullptr) {
    return nullptr;
  }
  source = Normalise(source);
  if (font != nullptr && font->owner == window && font->type == kFontTypeBitmap &&
      font->source == source && font->charSet == charSet &&
      (source != kFontSourceFace ||
       (font->params != nullptr && font->params->height == height &&
        font->params->width == width && font->faceName != nullptr &&
        strcasecmp(font->faceName, face) == 0))) {
    return BuildIfPossible(font);
  }
  const bool named = source == kFontSourceFace;
  font = Refill(window, font, kFontTypeBitmap, source, face, charSet, named);
  if (font == nullptr) {
    return nullptr;
  }
  if (named) {
    font->params->height = height;
    font->params->width = width;
  }
  return BuildIfPossible(font);
}

gwFont* gwFontCreateOutline(gwWindow* window, gwFont* font, const char* face, int height,
                            int width, int format, float deviation, float extrusion,
                            int charSet) {
  if (face == nullptr) {
    return nullptr;
  }
  font = Refill(window, font, kFontTypeOutline, kFontSourceFace, face, charSet, true);
  if (font == nullptr) {
    return nullptr;
  }
  *font->params = gwFontParams{width, height, deviation, extrusion, format};
  return BuildIfPossible(font);
}

// ===== 3. Holding ===============================================================================

void gwFontRelease(gwFont* font) {
  if (font == nullptr) {
    return;
  }
  if (font->refCount < 2) {
    gwFontReset(font);
    free(font->params);
    free(font);
    return;
  }
  font->refCount--;
}

int gwFontReplace(gwFont** slot, gwFont* font) {
  gwFont* old = *slot;
  if (old == font || (old != nullptr && font != nullptr && old->owner != font->owner)) {
    return 1;
  }
  if (font != nullptr) {
    font->refCount++;
  }
  *slot = font;
  gwFontRelease(old);
  return 0;
}

void gwFontAssign(gwFont** slot, gwFont* font) {
  if (font == nullptr) {
    return;
  }
  if (*slot == nullptr) {
    font->refCount++;
    *slot = font;
    return;
  }
  gwFontReplace(slot, font);
}

void gwFontDrop(gwFont** slot) {
  gwFont* old = *slot;
  *slot = nullptr;
  gwFontRelease(old);
}

// ===== 4. Realisation and the window's font ====================================================

gwFont* gwFontRealize(gwFont* font, int allowFallbacks) {
  if (font == nullptr || font->listBase != 0) {
    return font;
  }
  if (font->type == kFontTypeBitmap) {
    if (!gwFontBuildBitmap(font) && allowFallbacks) {
      font->source = kStockAnsiVar;
      if (!gwFontBuildBitmap(font)) {
        font->source = kStockAnsiFixed;
        gwFontBuildBitmap(font);
      }
    }
  } else if (font->type == kFontTypeOutline) {
    if (font->faceName == nullptr) {
      return nullptr;
    }
    if (!gwFontBuildOutline(font) && allowFallbacks) {
      char* arial = strdup(kFallbackFace);
      if (arial != nullptr) {
        free(font->faceName);
        font->faceName = arial;
        gwFontBuildOutline(font);
      }
    }
  } else {
    return nullptr;
  }
  return font->listBase != 0 ? font : nullptr;
}

namespace {

bool Built(const gwFont* font) { return font != nullptr && font->listBase != 0; }

// Default font source chain for a window without a face name; the window's record is reused.
gwFont* FontFromDefault(gwWindow* window, gwFont* font) {
  if (gwFontGlyphSource(gwTk.fontSource) != nullptr) {
    font = gwFontCreateFromSource(window, font, gwTk.fontSource);
    if (Built(font)) {
      return font;
    }
    // The built-in font cannot be built here: the system default takes over for good.
    gwSetDefaultFontSource(kFontSourceRealized);
  }
  if (IsStock(gwTk.fontSource)) {
    font = gwFontCreateBitmap(window, font, gwTk.fontSource, nullptr, 0, 0, kCharSetCyrillic);
    if (Built(font)) {
      return font;
    }
  } else if (gwTk.fontSource == kFontSourceFace) {
    font = gwFontCreateBitmap(window, font, kFontSourceFace, kFallbackFace, kFaceHeight, 0,
                              kCharSetCyrillic);
    if (Built(font)) {
      return font;
    }
  }
  for (gwFontSource stock : kStockFallbacks) {
    font = gwFontCreateBitmap(window, font, stock, nullptr, 0, 0, kCharSetCyrillic);
    if (Built(font)) {
      return font;
    }
  }
  return font;
}

}  // namespace

gwFont* gwWindowSetFont(gwWindow* window, const char* face, int type) {
  if (window == nullptr) {
    window = gwFontCurrentWindow();
  }
  if (window == nullptr || type < kFontTypeNone || type > kFontTypeOutline ||
      !gwFontOwnerHasContext(window) || !gwFontOwnerCanDraw(window) ||
      !gwFontOwnerMakeCurrent(window)) {
    return nullptr;
  }
  gwFont** slot = gwFontWindowSlot(window);
  gwFont* font = *slot;
  if (type == kFontTypeOutline) {
    font = gwFontCreateOutline(window, font, face, 0, 0, 1, 0, 0, kCharSetCyrillic);
  } else if (face != nullptr) {
    font = gwFontCreateBitmap(window, font, kFontSourceFace, face, kFaceHeight, 0,
                              kCharSetCyrillic);
  } else {
    font = FontFromDefault(window, font);
  }
  if (font == nullptr) {
    return nullptr;
  }
  if (!Built(font)) {
    font = gwFontCreateOutline(window, font, kFallbackFace, 0, 0, 1, 0, 0, kCharSetCyrillic);
    if (!Built(font)) {
      // The window's own record is dropped from its slot, never freed under it.
      if (font == *slot) {
        gwFontDrop(slot);
      } else {
        gwFontRelease(font);
      }
      return nullptr;
    }
  }
  if (font != *slot) {
    gwFont* old = *slot;
    font->refCount++;
    *slot = font;
    gwFontRelease(old);
  }
  return font;
}
