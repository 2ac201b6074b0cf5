// bit_timing.h - the bit rate that a pair of bus timing register values gives the card's
// controller. Used by the SocketCAN backend (checking an interface's rate) and by the monitor's
// bus-load figures.
#pragma once

#include <stdint.h>

// The card's controller is an SJA1000 with a 16 MHz crystal. Bus timing register 0 holds the
// baud rate prescaler (bits 5..0, BRP); register 1 the two time segments (bits 3..0 TSEG1,
// bits 6..4 TSEG2). One time quantum is 2 * (BRP + 1) / 16 MHz and a bit lasts
// 1 + (TSEG1 + 1) + (TSEG2 + 1) quanta. The monitor's baud table pairs give exactly its rates,
// e.g. 0x01/0x1C: 4 us per bit, 250 kbit/s; 0x00/0x14: 1 Mbit/s.
inline uint32_t Sja1000BitRate(uint16_t btr0, uint16_t btr1) {
  const uint32_t crystalHz = 16000000;
  uint32_t brp = (btr0 & 0x3Fu) + 1;
  uint32_t quanta = 1 + ((btr1 & 0x0Fu) + 1) + (((btr1 >> 4) & 0x07u) + 1);
  return crystalHz / (2 * brp * quanta);
}
