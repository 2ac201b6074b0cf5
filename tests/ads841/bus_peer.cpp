// bus_peer - another process on the simulated card, for the card library's cross-process tests.
// It loads the registry given and uses the card directory of its environment (TORVIK_CARD_DIR,
// inherited from the test).
//
//   bus_peer REGISTRY hold BUS                      takes the bus lock, prints "held", waits
//   bus_peer REGISTRY open DEVICE                   opens and sets up the device (250 kbit/s,
//                                                   every identifier), prints "open", waits
//   bus_peer REGISTRY opened DEVICE                 opens the device without setting it up,
//                                                   prints "opened", waits
//   bus_peer REGISTRY probe DEVICE N                opens the device and closes it at once, N
//                                                   times a millisecond apart (as enumerations
//                                                   do), prints "probed P busy B" (B: opens
//                                                   that failed)
//   bus_peer REGISTRY send DEVICE BTR ID[:N][f] ... opens the device with timing BTR (btr0 in
//                                                   the high byte), sends N frames (default 1)
//                                                   of each identifier with the frame's number
//                                                   in its data, prints "sent S failed F"; with
//                                                   f FD frames of 64 bytes with BRS, extended
//                                                   where the identifier is beyond 11 bits
// A waiting peer ends when it is killed.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "ads841/ads841.h"
#include "ads841/ads841_ext.h"
#include "ads841/ads841_test.h"
#include "ads841/msg_image.h"

namespace {

int Usage() {
  fprintf(stderr,
          "usage: bus_peer REGISTRY hold BUS | open DEVICE | opened DEVICE | probe DEVICE N | send DEVICE BTR "
          "ID[:N]...\n");
  return 2;
}

int WaitToBeKilled(const char* word) {
  printf("%s\n", word);
  fflush(stdout);
  for (;;) pause();
}

// Opens device with the monitor's set-up sequence; its card port, or -1.
int OpenDevice(unsigned long device, uint16_t btr0, uint16_t btr1) {
  uint16_t port = 0, host = 0, baud = 0;
  if (CANPortOpen(uint16_t(device), &port, &host, &baud) != 0) return -1;
  bool ok = CANInit(port, btr0, btr1, 0xFF) == 0 && CANSetNormal(port) == 0 &&
            CANSetBaud(port, btr0, btr1) == 0 && CANSetAcp(port, 0x00, 0xFF) == 0 &&
            CANSetOutCtrl(port, 0xFA) == 0 && CANSetNormal(port) == 0;
  return ok ? port : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  ads841TestReset(argv[1]);
  const char* command = argv[2];
  unsigned long device = strtoul(argv[3], nullptr, 0);
  if (strcmp(command, "hold") == 0) {
    if (ads841TestHoldBusLock(argv[3]) != 0) return 1;
    return WaitToBeKilled("held");
  }
  if (strcmp(command, "open") == 0) {
    if (OpenDevice(device, 0x01, 0x1C) < 0) return 1;
    return WaitToBeKilled("open");
  }
  uint16_t port = 0, host = 0, baud = 0;
  if (strcmp(command, "opened") == 0) {
    if (CANPortOpen(uint16_t(device), &port, &host, &baud) != 0) return 1;
    return WaitToBeKilled("opened");
  }
  if (strcmp(command, "probe") == 0 && argc == 5) {
    unsigned long times = strtoul(argv[4], nullptr, 0), probed = 0, busy = 0;
    for (unsigned long n = 0; n < times; ++n) {
      if (CANPortOpen(uint16_t(device), &port, &host, &baud) != 0) {
        ++busy;
        continue;
      }
      CANPortClose(port);
      ++probed;
      usleep(1000);
    }
    printf("probed %lu busy %lu\n", probed, busy);
    return 0;
  }
  if (strcmp(command, "send") != 0 || argc < 5) return Usage();
  unsigned long btr = strtoul(argv[4], nullptr, 0);
  int sender = OpenDevice(device, uint16_t(btr >> 8), uint16_t(btr & 0xFF));
  if (sender < 0) return 1;
  unsigned long sent = 0, failed = 0;
  for (int i = 5; i < argc; ++i) {
    char* end = nullptr;
    unsigned long id = strtoul(argv[i], &end, 0);
    unsigned long count = *end == ':' ? strtoul(end + 1, &end, 0) : 1;
    bool fd = *end == 'f';
    for (unsigned long n = 0; n < count && fd; ++n) {
      Ads841Frame f{};
      f.id = uint32_t(id);
      f.flags = ADS841_FRAME_FD | ADS841_FRAME_BRS | (id > ADS841_ID_STANDARD_MAX ? ADS841_FRAME_EXTENDED : 0);
      f.len = ADS841_FRAME_DATA_MAX;
      for (int b = 0; b < 8; ++b) f.data[b] = uint8_t(n >> (8 * b));
      f.data[ADS841_FRAME_DATA_MAX - 1] = 0xFD;
      (ads841SendFrame(uint16_t(sender), &f, 0) == 0 ? sent : failed)++;
    }
    for (unsigned long n = 0; n < count && !fd; ++n) {
      MsgFields m{uint16_t(id), false, 8, {}};
      for (int b = 0; b < 8; ++b) m.data[b] = uint8_t(n >> (8 * b));
      uint8_t msg[ADS841_MSG_SIZE];
      MsgImagePack(m, msg);
      (CANSendMsg(uint16_t(sender), msg, 0) == 0 ? sent : failed)++;
    }
  }
  printf("sent %lu failed %lu\n", sent, failed);
  return 0;
}
