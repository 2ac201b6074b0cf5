// setup_window.h - the card setup window ("SETUP CARD"): one panel per port slot, stacked, with
// the port's device and controller settings (baud rate, acceptance code and mask, interrupt
// mask, output control), and one status line. Entries change the slot's port and the fields
// then show the port's current settings again, so a change the card refused shows the old value.
//
// Created on the first SETUP press, afterwards only hidden and shown. GUI thread only; every
// change stops the port's threads (receiving is restarted from the main window).
#pragma once

#include "gw/widget.h"

// Slots of a setup panel's widget array.
enum : int {
  SETUP_SLOT_DEVICE = 0,
  SETUP_SLOT_CARD_PORT = 1,
  SETUP_SLOT_INT_MASK = 2,
  SETUP_SLOT_BAUD_DOWN = 3,
  SETUP_SLOT_BAUD_UP = 4,
  SETUP_SLOT_BAUD = 5,
  SETUP_SLOT_CODE_LOW = 6,
  SETUP_SLOT_CODE_HIGH = 7,
  SETUP_SLOT_CODE_HEX = 8,
  SETUP_SLOT_MASK_LOW = 9,
  SETUP_SLOT_MASK_HIGH = 10,
  SETUP_SLOT_MASK_HEX = 11,
  SETUP_SLOT_OUT_CTRL = 12,
  SETUP_SLOTS = 13,
};

extern const gwPanelDesc kSetupPanelDesc;

// The SETUP button's action: creates the window, or hides it, or refreshes and shows it again.
void SetupWindowToggle(gwWgt* widget, void* userData);
// Runs the update of every port slot's panel whose window can be drawn, then draws the window
// and swaps (on REINIT, and before the window is shown again).
void SetupWindowRefresh();
