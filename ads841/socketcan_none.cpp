// socketcan_none.cpp - the "socketcan" backend where the system has no SocketCAN (Windows): the
// device's open fails with a reason the open-failure report shows, so a registry written for
// Linux reads the same and says why its devices do not open.
#include "ads841/backend.h"
#include "ads841/card_errors.h"
#include "ads841/open_failures.h"

namespace {

int NoSocketCanOpen(const DeviceConfig&, void**) {
  OpenFailureExplain(OpenFailureStringValue("Backend", "socketcan") + ": SocketCAN is not available on this system");
  return ADS841_ERR_NO_DEVICE;
}

}  // namespace

extern const CardBackend kSocketCanBackend = {
    "socketcan", NoSocketCanOpen, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};
