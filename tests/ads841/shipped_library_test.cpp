// The shipped card library (libAds841.so, beside the test programs) exports the ten calls and
// the documented extension calls, and nothing of the test interface.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

TEST(ShippedLibrary, ExportsTheCardInterfaceAndItsExtensionsOnly) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  ASSERT_GT(n, 0);
  std::string path = std::string(self, size_t(n));
  path = path.substr(0, path.rfind('/') + 1) + "libAds841.so";
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const char* const exported[] = {
      "CANPortOpen", "CANPortClose", "CANReset",   "CANInit",    "CANSetBaud",         "CANSetAcp",
      "CANSetOutCtrl", "CANSetNormal", "CANSendMsg", "CANQueryMsg", "ads841PortCounters", "ads841OpenFailures",
      "ads841QueryMsgTimed", "ads841SkippedFrames",
  };
  for (const char* name : exported) EXPECT_NE(dlsym(library, name), nullptr) << name;
  const char* const testOnly[] = {
      "ads841TestFault", "ads841TestReset", "ads841TestGeneratorStart", "ads841TestInject",
      "ads841TestPortCounters", "ads841TestHoldBusLock", "ads841TestTakeDeliveryTimes",
  };
  for (const char* name : testOnly) EXPECT_EQ(dlsym(library, name), nullptr) << name;
  dlclose(library);
}

}  // namespace
