// data_cells.cpp - data-byte cells in hexadecimal or bits.
#include "app/windows/data_cells.h"

#include <stdio.h>

#include "gw/value_field.h"

namespace {
constexpr uint32_t kCaptionCentre = GW_WSTYLE_ALIGN_CENTRE;
constexpr float kBitsTextX = 1;
}  // namespace

// Sets no text: DataCellShow, called with the same bits value, writes the digits that match the
// new format and length.
void DataCellSetMode(gwWgt* cell, int bits, float hexTextX) {
  cell->maxLength = bits ? kDataCellBitsLength : kDataCellHexLength;
  cell->format = bits ? GW_VALUE_BITS : GW_VALUE_HEX;
  if (bits) {
    cell->style &= ~kCaptionCentre;
    cell->textX = kBitsTextX;
  } else {
    cell->style |= kCaptionCentre;
    cell->textX = hexTextX;
  }
  // Comes last because style and textX must already hold the new display's values.
  gwWgtPlaceText(cell);
}

void DataCellText(uint8_t byte, int bits, char text[kDataCellTextSize]) {
  if (bits) {
    // The shift runs from 7 down to 0, so 0xA5 gives "10100101".
    for (int k = 0; k < kDataCellBitsLength; ++k) text[k] = (byte >> (kDataCellBitsLength - 1 - k)) & 1 ? '1' : '0';
    text[kDataCellBitsLength] = 0;
  } else {
    // The precision pads with a zero: 5 gives "05", 0 gives "00".
    snprintf(text, kDataCellTextSize, "%.2X", byte);
  }
}

void DataCellShow(gwWgt* cell, uint8_t byte, int bits) {
  char text[kDataCellTextSize];
  DataCellText(byte, bits, text);
  gwWgtSetText(cell, text);
}
