// text_measure.cpp - text measurement by table look-up in the font's per-character metrics.
// Leaves out: any call into the font system (everything was measured when the font was built).
#include "gw/text_measure.h"

#include <string.h>

namespace {

const char kEllipsis[] = "...";

// One character's metrics in pixels.
struct Glyph {
  // Holds values already scaled by At, so code that works on a Glyph needs no units of its own.
  // The values font->figures supplies do not pass through here and must be multiplied by Scale
  // where they are used.
  float advance, right, left, height, top, bottom;
};

float Scale(const gwFont* font) { return font->units == kFontUnitsEm ? kOutlineEmScale : 1.0f; }

// Does no bounds check: the caller keeps i below Length, which also rules out a null font. The
// cast to unsigned char matters because a plain char may be signed, and a byte such as 0xE9 would
// then index before the start of the table.
Glyph At(const gwFont* font, const char* text, int i) {
  const gwGlyphMetrics& m = font->metrics[static_cast<unsigned char>(text[i])];
  const float s = Scale(font);
  return {m.advance * s, m.rightBearing * s, m.leftBearing * s,
          m.height * s,  m.top * s,          m.bottom * s};
}

// Gives 0 for a null font as well as null text, so the test for n == 0 in the public functions
// must stay ahead of their first use of font.
int Length(const gwFont* font, const char* text) {
  return font == nullptr || text == nullptr ? 0 : static_cast<int>(strlen(text));
}

float NotNegative(float v) { return v < 0 ? 0 : v; }

// Sum of the advances of the first count characters, trimmed when asked.
float Width(const gwFont* font, const char* text, int count, int trim) {
  if (count <= 0) {
    return 0;
  }
  float sum = 0;
  for (int i = 0; i < count; i++) {
    sum += At(font, text, i).advance;
  }
  // Needs count of at least 1, which the early return ensures. With advances 8 and 8, a left
  // bearing of 1 and a right bearing of 2, the width drops from 16 to 13.
  if (trim) {
    sum -= At(font, text, 0).left + At(font, text, count - 1).right;
  }
  // Bearings can add up to more than the advances, for instance with a lone space, so the result
  // is held at zero.
  return NotNegative(sum);
}

// Highest top and lowest bottom of the text (per-character extents only).
void Extents(const gwFont* font, const char* text, int n, float* top, float* bottom,
             float* tallest) {
  *top = At(font, text, 0).top;
  *bottom = At(font, text, 0).bottom;
  *tallest = 0;
  for (int i = 0; i < n; i++) {
    const Glyph g = At(font, text, i);
    *top = g.top > *top ? g.top : *top;
    *bottom = g.bottom < *bottom ? g.bottom : *bottom;
    *tallest = g.top - g.bottom > *tallest ? g.top - g.bottom : *tallest;
  }
}

void SetOut(float* out, float v) {
  if (out != nullptr) {
    *out = v;
  }
}

void SetOut(int* out, int v) {
  if (out != nullptr) {
    *out = v;
  }
}

}  // namespace

float gwTextAdvance(const gwFont* font, const char* text) {
  return Width(font, text, Length(font, text), 0);
}

float gwTextWidth(const gwFont* font, const char* text, int trim) {
  return Width(font, text, Length(font, text), trim);
}

// A count beyond the end of the text is cut to its length; a negative one gives 0 through Width.
float gwTextWidthN(const gwFont* font, const char* text, int count, int trim) {
  const int n = Length(font, text);
  return Width(font, text, count < n ? count : n, trim);
}

// With per-character extents this is the span of the whole run: glyphs reaching from 0 to 9 and
// from -3 to 7 give 9 - (-3) = 12 and a descent of 3. Without them it is the largest recorded
// height in the text, with the descent of the font as a whole.
float gwTextInkHeight(const gwFont* font, const char* text, float* descent) {
  const int n = Length(font, text);
  SetOut(descent, 0);
  if (n == 0) {
    return 0;
  }
  if (!font->figures.perCharExtents) {
    float tallest = 0;
    for (int i = 0; i < n; i++) {
      const float h = At(font, text, i).height;
      tallest = h > tallest ? h : tallest;
    }
    SetOut(descent, font->figures.descent * Scale(font));
    return tallest;
  }
  float top, bottom, tallest;
  Extents(font, text, n, &top, &bottom, &tallest);
  SetOut(descent, bottom < 0 ? -bottom : 0);
  return top - bottom;
}

// Differs from gwTextInkHeight in taking the tallest single glyph: extents 0 to 9 and -3 to 7 give
// 10 here, not 12. Without per-character extents the result does not depend on the text at all, as
// long as it is not empty.
float gwTextGlyphHeight(const gwFont* font, const char* text, float* descent) {
  const int n = Length(font, text);
  SetOut(descent, 0);
  if (n == 0) {
    return 0;
  }
  if (!font->figures.perCharExtents) {
    SetOut(descent, font->figures.descent * Scale(font));
    return font->figures.glyphHeight * Scale(font);
  }
  float top, bottom, tallest;
  Extents(font, text, n, &top, &bottom, &tallest);
  SetOut(descent, bottom < 0 ? -bottom : 0);
  return tallest;
}

// Keeps its sign, unlike the descent outputs: negative below the baseline, positive when all the
// ink floats above it.
float gwTextLowest(const gwFont* font, const char* text) {
  const int n = Length(font, text);
  if (n == 0 || !font->figures.perCharExtents) {
    return 0;
  }
  float top, bottom, tallest;
  Extents(font, text, n, &top, &bottom, &tallest);
  return bottom;
}

float gwTextMinAdvance(const gwFont* font, const char* text) {
  const int n = Length(font, text);
  if (n == 0) {
    return 0;
  }
  float least = font->figures.maxAdvance * Scale(font);
  for (int i = 0; i < n; i++) {
    const float a = At(font, text, i).advance;
    least = a < least ? a : least;
  }
  return least;
}

// Each character is split at its centre. With advances 8 and 6 the centres are 4 and 11: x = 3
// gives index 0 at 0, x = 4 or 5 gives index 1 at 8, and x = 12 runs off the end and gives index 2
// at 14.
float gwTextCaretFromX(const gwFont* font, const char* text, float x, int* index) {
  const int n = Length(font, text);
  SetOut(index, 0);
  if (n == 0 || x <= 0) {
    return 0;
  }
  float left = 0;
  for (int i = 0; i < n; i++) {
    const float advance = At(font, text, i).advance;
    const float centre = left + advance / 2;
    if (x == centre) {
      SetOut(index, i + 1);
      return left + advance;
    }
    if (centre > x) {
      SetOut(index, i);
      return left;
    }
    left += advance;
  }
  SetOut(index, n);
  return left;
}

// Strict, unlike the untrimmed gwTextFit: a character that overshoots the width by any amount is
// not counted.
int gwTextCountFit(const gwFont* font, const char* text, float width) {
  const int n = Length(font, text);
  float sum = 0;
  for (int i = 0; i < n; i++) {
    sum += At(font, text, i).advance;
    if (sum > width) {
      return i;
    }
  }
  return n;
}

float gwTextFit(const gwFont* font, const char* text, float width, int* count, int trim) {
  const int n = Length(font, text);
  SetOut(count, 0);
  if (n == 0) {
    return 0;
  }
  if (!trim) {
    // The character that reaches the width stays when it overshoots by at most a pixel.
    float sum = 0;
    int i = 0;
    while (i < n) {
      sum += At(font, text, i++).advance;
      if (sum >= width) {
        // With advances of 7 and a width of 20, the third character brings the sum to 21, which is
        // within the pixel and stays. At width 19 it is taken off again, leaving 2 characters and
        // 14 pixels.
        if (sum > width + 1) {
          sum -= At(font, text, --i).advance;
        }
        break;
      }
    }
    SetOut(count, i);
    return NotNegative(sum);
  }
  float sum = -At(font, text, 0).left;
  float fitted = 0;
  for (int i = 0; i < n; i++) {
    const Glyph g = At(font, text, i);
    sum += g.advance;
    // The right bearing is left out only for the candidate last character, while sum keeps it for
    // those that follow. With advances 8 and both bearings 1, the prefixes measure 6 and 14, so
    // width 13 fits one character.
    if (sum - g.right > width) {
      SetOut(count, i);
      return NotNegative(fitted);
    }
    fitted = sum - g.right;
  }
  SetOut(count, n);
  return NotNegative(fitted);
}

// The returned width is that of the prefix alone, without the ellipsis. A count of 0 with width 0
// can mean empty text, no room for the dots, or no character fitting beside them.
float gwTextFitEllipsis(const gwFont* font, const char* text, float width, int* count,
                        int trim) {
  const int n = Length(font, text);
  SetOut(count, 0);
  if (n == 0) {
    return 0;
  }
  const float whole = Width(font, text, n, trim);
  if (whole <= width) {
    SetOut(count, n);
    return whole;
  }
  // The ellipsis counts with its ink only, trimmed or not.
  const float room = width - Width(font, kEllipsis, sizeof kEllipsis - 1, 1);
  if (room <= 0) {
    return 0;
  }
  // Tries the longest prefix first. Five advances of 8 in a width of 30, with dots 8 wide, leave
  // room for 22: prefixes of 32 and 24 fail, 16 passes, and count becomes 2.
  for (int k = n - 1; k >= 1; k--) {
    // Only the last character's bearing comes off a prefix: the ellipsis follows it.
    float prefix = Width(font, text, k, 0);
    if (trim) {
      prefix = NotNegative(prefix - At(font, text, k - 1).right);
    }
    if (prefix <= room) {
      SetOut(count, k);
      return prefix;
    }
  }
  return 0;
}
