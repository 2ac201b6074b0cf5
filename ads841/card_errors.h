// card_errors.h - the non-zero results of the card library's calls. Callers need only zero or
// non-zero; the distinct values tell tests and logs why a call failed.
#pragma once

enum : int {
  ADS841_ERR_NO_DEVICE = 1,      // no such device registered, or its registry entry is unusable
  ADS841_ERR_BUSY = 2,           // the device or its card port is open already
  ADS841_ERR_NOT_OPEN = 3,       // no open port with that number (closed, or never opened)
  ADS841_ERR_STATE = 4,          // the controller is not in a state for this call
  ADS841_ERR_NO_ACK = 5,         // nobody on the bus acknowledged the frame
  ADS841_ERR_ARGUMENT = 6,       // null pointer or value out of range
  ADS841_ERR_IO = 7,             // the operating system refused (socket calls)
  ADS841_ERR_TIMING = 8,         // bus timing does not match the interface's bit rate
  ADS841_ERR_TX_FULL = 9,        // transmit queue full
  ADS841_ERR_INJECTED = 10,      // failure injected by a test
  ADS841_ERR_LINK_DOWN = 11,     // the network interface is down
};
