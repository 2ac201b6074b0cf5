// ads841.h - the card library's C interface: ten calls, int results, 0 = success.
//
// A port handle is the 16-bit port number that CANPortOpen returns. A message travels as a
// 10-byte image:
//   byte 0     identifier bits 10..3
//   byte 1     bits 7..5 identifier bits 2..0, bit 4 RTR, bits 3..0 data length code
//   bytes 2..9 data bytes 0..7
// Any library with this interface can stand in for ours.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ADS841_MSG_SIZE 10

// Exported from a Windows DLL by its module-definition file (Ads841.def), called with the C
// calling convention (__cdecl) there.
#ifdef _WIN32
#define ADS841_API
#else
#define ADS841_API __attribute__((visibility("default")))
#endif

ADS841_API int CANPortOpen(uint16_t device, uint16_t* port, uint16_t* hostId, uint16_t* presetBaud);
ADS841_API int CANPortClose(uint16_t port);
ADS841_API int CANReset(uint16_t port);
ADS841_API int CANInit(uint16_t port, uint16_t btr0, uint16_t btr1, uint8_t intMask);
ADS841_API int CANSetBaud(uint16_t port, uint16_t btr0, uint16_t btr1);
ADS841_API int CANSetAcp(uint16_t port, uint8_t code, uint8_t mask);
ADS841_API int CANSetOutCtrl(uint16_t port, uint16_t outCtrl);
ADS841_API int CANSetNormal(uint16_t port);
ADS841_API int CANSendMsg(uint16_t port, const uint8_t* msg, uint32_t wait);
// ready is set non-zero when one message was copied into msg.
ADS841_API int CANQueryMsg(uint16_t port, uint8_t* ready, uint8_t* msg);

#ifdef __cplusplus
}
#endif
