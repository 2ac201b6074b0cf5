// window_looks.h - the colour and style words that the monitor's windows share, named once.
// Looks that only one window has stay in its file.
#pragma once

#include <stdint.h>

// Colour words (gw/render.h).
constexpr uint32_t kFieldColor = 0x047F7C7E;   // value fields, status lines, list rows
constexpr uint32_t kLabelColor = 0x041D2317;
constexpr uint32_t kHeaderColor = 0x04625A5A;  // table headers, step arrows
constexpr uint32_t kSwitchColor = 0x04764A32;
constexpr uint32_t kButtonColor = 0x047D7373;
constexpr uint32_t kScrollColor = 0x04514747;
constexpr uint32_t kSecondColor = 0x0F1A1A1A;  // second colour of buttons, switches and fields
constexpr uint32_t kSelectedColor = 0;         // rows and cells of a selection

// Style words (gw/widget.h).
constexpr uint32_t kLabelStyle = 0x440C4;
constexpr uint32_t kEntryStyle = 0x40040C1;     // a value field among labels
constexpr uint32_t kRowEntryStyle = 0x50040C1;  // a value field of a table row
constexpr uint32_t kRowDataStyle = 0x500C0C1;   // a data byte cell of a table row (data_cells.h)
constexpr uint32_t kSwitchStyle = 0x481C3;
constexpr uint32_t kButtonStyle = 0x44184;
constexpr uint32_t kStatusStyle = 3;
