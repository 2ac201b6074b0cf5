// data_cells.h - the data-byte cells that the receive view and the sender window share: a byte
// shown as two hexadecimal digits (caption centred) or as eight binary digits, most
// significant first (caption left-aligned at 1 pixel). GUI thread only.
#pragma once

#include <stdint.h>

#include "gw/widget.h"

constexpr int kDataCellHexLength = 2;
constexpr int kDataCellBitsLength = 8;
constexpr int kDataCellTextSize = kDataCellBitsLength + 1;

// Switches a data cell between the two displays: maxLength, format and caption placement;
// hexTextX is the caption position the cell had when it was built (hexadecimal).
void DataCellSetMode(gwWgt* cell, int bits, float hexTextX);
// The text of byte in the given display.
void DataCellText(uint8_t byte, int bits, char text[kDataCellTextSize]);
// Writes byte into the cell in the given display.
void DataCellShow(gwWgt* cell, uint8_t byte, int bits);
