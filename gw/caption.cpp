// caption.cpp - placing a widget's caption inside it: margins, growing a captioned widget to
// the text line, sizing, widening or cutting by the caption mode (with "..." when asked), and
// the text position by the alignment bits. Measured with the widget's font (gw/text_measure.h).
#include <math.h>

#include <algorithm>

#include "Common/clib/xstr.h"
#include "gw/font.h"
#include "gw/text_measure.h"
#include "gw/widget.h"

namespace {

float Scale(const gwFont* f) { return f->units == kFontUnitsEm ? kOutlineEmScale : 1.f; }

bool Loaded(const gwFont* f) { return f && f->type != kFontTypeNone; }

}  // namespace

void gwWgtPlaceText(gwWgt* w) {
  const gwFont* f = w->font;
  if (!Loaded(f)) {
    w->textX = w->textDx;
    w->textY = w->textDy;
    w->visibleLength = w->text ? xstrLen(w->text) : 0;
    return;
  }
  const bool noMargins = w->style & GW_WSTYLE_NO_MARGINS;
  const float mx = noMargins ? 0 : w->textDx, my = noMargins ? 0 : w->textDy;
  const float padX = w->cellWidth - w->width, padY = w->cellHeight - w->height;
  const char* text = w->text ? w->text : "";
  const int length = xstrLen(text);
  const bool perGlyph = w->style & (GW_WSTYLE_GLYPH_HEIGHT | GW_WSTYLE_INK_HEIGHT);

  float lineHeight = f->figures.lineHeight * Scale(f);
  float descent = f->figures.descent * Scale(f);
  if (perGlyph && length > 0) {
    lineHeight = (w->style & GW_WSTYLE_GLYPH_HEIGHT) ? gwTextGlyphHeight(f, text, &descent)
                                                     : gwTextInkHeight(f, text, &descent);
  }
  // A widget without a caption (a separator, a strip, a background) keeps the height it was
  // given; an editable one is going to get a caption and is sized for it.
  const bool captioned = w->text || (w->style & GW_WSTYLE_EDITABLE);
  if (captioned && w->height < lineHeight) {
    w->height = lineHeight;
    w->cellHeight = lineHeight + padY;
  }

  float textWidth = gwTextWidth(f, text, perGlyph ? 1 : 0);
  int count = length;
  w->truncated = 0;
  switch (w->style & GW_WSTYLE_TEXT_MODE_MASK) {
    case GW_WSTYLE_TEXT_SIZE:
      w->width = textWidth + mx;
      w->cellWidth = w->width + padX;
      break;
    case GW_WSTYLE_TEXT_WIDEN:
      if (textWidth + mx > w->width) {
        w->width = textWidth + mx;
        w->cellWidth = w->width + padX;
      }
      break;
    case GW_WSTYLE_TEXT_CLIP:
      textWidth = gwTextFit(f, text, w->width - mx, &count, perGlyph ? 1 : 0);
      break;
    case GW_WSTYLE_TEXT_CLIP | GW_WSTYLE_TEXT_ELLIPSIS: {
      const float room = std::max(w->width - mx, gwTextWidth(f, "...", 1) + 1);
      textWidth = gwTextFitEllipsis(f, text, room, &count, perGlyph ? 1 : 0);
      if (count < length) {
        w->truncated = 1;
        textWidth += gwTextWidth(f, "...", 0);
      }
      break;
    }
    default: break;
  }
  w->scroll = 0;
  w->visibleLength = count;

  const float boxW = w->width > 0 ? w->width : w->cellWidth;
  const float boxH = w->height > 0 ? w->height : w->cellHeight;
  const float halfPadX = floorf(padX / 2), halfPadY = floorf(padY / 2);
  float x;
  if (w->style & GW_WSTYLE_ALIGN_CENTRE) x = mx + halfPadX + (boxW - textWidth - mx) / 2;
  else if (w->style & GW_WSTYLE_ALIGN_RIGHT) x = w->cellWidth - halfPadX - textWidth - mx;
  else x = halfPadX + mx;
  if (perGlyph && length > 0) x -= f->metrics[static_cast<unsigned char>(text[0])].leftBearing * Scale(f);
  w->textX = floorf(x);

  const bool glyphOwnDescent = (w->style & GW_WSTYLE_GLYPH_HEIGHT) && f->figures.perCharExtents;
  float y;
  if (w->style & GW_WSTYLE_VALIGN_CENTRE) {
    const float l = roundf(boxH - lineHeight - my);
    y = halfPadY + my + (l > 1 ? ceilf(l / 2) : 1);
    if (glyphOwnDescent) {
      const float lowest = gwTextLowest(f, text);
      if (lowest > 0) y -= lowest;
    } else {
      y += descent;
    }
  } else if (w->style & GW_WSTYLE_VALIGN_FAR) {
    y = boxH - halfPadY - lineHeight - my + (glyphOwnDescent ? 0 : descent);
  } else {
    y = halfPadY + my + descent;
  }
  w->textY = floorf(y);
}
