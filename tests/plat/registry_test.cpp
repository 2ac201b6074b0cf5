// Tests of the registry file reader: both file headers, names without regard to case, file
// order, escapes, bounded buffers, malformed and missing files.
#include "plat/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/plat/log_capture.h"

namespace {

const char kService[] = "SYSTEM\\CurrentControlSet\\Services\\ADSDAQ";

std::string Fixture(const char* name) { return std::string(TORVIK_FIXTURES) + "/" + name; }

// An open key that closes itself.
struct Key {
  PlatRegKey* key = nullptr;
  int result;
  explicit Key(const char* path, const PlatRegKey* parent = nullptr)
      : result(platRegOpenKey(parent, path, &key)) {}
  ~Key() { platRegCloseKey(key); }
};

std::string QueryString(const PlatRegKey* key, const char* name, int* result = nullptr) {
  char buf[256];
  int r = platRegQueryString(key, name, buf, sizeof(buf), nullptr);
  if (result) *result = r;
  return r == PLAT_REG_OK ? buf : "<" + std::to_string(r) + ">";
}

class RegistryTest : public ::testing::Test {
 protected:
  void TearDown() override { platRegistryLoad(Fixture("registry_none.reg").c_str()); }
  LogCapture log;
};

TEST_F(RegistryTest, Regedit4ValuesAndEscapes) {
  ASSERT_EQ(platRegistryLoad(Fixture("registry_regedit4.reg").c_str()), 1);
  Key dev(std::string(kService).append("\\Device000").c_str());
  ASSERT_EQ(dev.result, PLAT_REG_OK);
  struct {
    const char* name;
    const char* text;
  } strings[] = {
      {"DeviceName", "PCL-841 \"port\" 1"},
      {"Path", "C:\\cards\\pcl"},
      {"Loose", "a\\b"},               // an unknown escape stays as written
      {"After", "after blob"},         // a hex value over three lines does not disturb the next
      {"DEVICENAME", "PCL-841 \"port\" 1"},
  };
  for (const auto& s : strings) EXPECT_EQ(QueryString(dev.key, s.name), s.text) << s.name;
  uint32_t port = 0;
  // The key appears twice (second time in other case): the later dword wins.
  EXPECT_EQ(platRegQueryDword(dev.key, "port", &port), PLAT_REG_OK);
  EXPECT_EQ(port, 0xBu);
  int r;
  QueryString(dev.key, "Dropped", &r);
  EXPECT_EQ(r, PLAT_REG_NOT_FOUND);
  QueryString(dev.key, "Blob", &r);
  EXPECT_EQ(r, PLAT_REG_NOT_FOUND);
  QueryString(dev.key, "Port", &r);
  EXPECT_EQ(r, PLAT_REG_WRONG_TYPE);
  EXPECT_EQ(platRegQueryDword(dev.key, "DeviceName", &port), PLAT_REG_WRONG_TYPE);

  Key details(std::string(kService).append("\\details").c_str());
  ASSERT_EQ(details.result, PLAT_REG_OK);
  EXPECT_EQ(QueryString(details.key, nullptr), "default value");
  EXPECT_EQ(QueryString(details.key, ""), "default value");
  EXPECT_EQ(log.Text(), "");
}

TEST_F(RegistryTest, KeysOfOtherRootsAndDeletionsAreNotKept) {
  ASSERT_EQ(platRegistryLoad(Fixture("registry_regedit4.reg").c_str()), 1);
  for (const char* path : {"Software\\Other", "SYSTEM\\Gone", "HKEY_CURRENT_USER\\Software"}) {
    Key k(path);
    EXPECT_EQ(k.result, PLAT_REG_NOT_FOUND) << path;
    EXPECT_EQ(k.key, nullptr);
  }
}

TEST_F(RegistryTest, SubkeysInFileOrderWithBoundedNames) {
  ASSERT_EQ(platRegistryLoad(Fixture("registry_regedit4.reg").c_str()), 1);
  Key service("system\\CURRENTCONTROLSET\\services\\adsdaq");
  ASSERT_EQ(service.result, PLAT_REG_OK);
  char name[80];
  std::string names;
  uint32_t i = 0;
  for (; platRegEnumKey(service.key, i, name, sizeof(name)) == PLAT_REG_OK; ++i)
    names += std::string(name) + ";";
  EXPECT_EQ(names, "Device002;Details;Device000;");
  EXPECT_EQ(platRegEnumKey(service.key, i, name, sizeof(name)), PLAT_REG_NO_MORE_ITEMS);

  char small[9];  // "Device002" needs 10 with its terminator
  EXPECT_EQ(platRegEnumKey(service.key, 0, small, sizeof(small)), PLAT_REG_MORE_DATA);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(platRegEnumKey(service.key, 1, small, sizeof(small)), PLAT_REG_OK);  // "Details"

  // Intermediate keys exist without a line of their own, and a key opens relative to another.
  Key system("SYSTEM");
  ASSERT_EQ(system.result, PLAT_REG_OK);
  Key rel("currentcontrolset\\Services\\ADSDAQ\\Device002", system.key);
  ASSERT_EQ(rel.result, PLAT_REG_OK);
  EXPECT_EQ(QueryString(rel.key, "DeviceName"), "second in file");
}

TEST_F(RegistryTest, StringFitsOnlyWithItsTerminator) {
  ASSERT_EQ(platRegistryLoad(Fixture("registry_regedit4.reg").c_str()), 1);
  Key dev(std::string(kService).append("\\Device002").c_str());
  const std::string text = "second in file";
  char buf[64];
  size_t needed = 0;
  EXPECT_EQ(platRegQueryString(dev.key, "DeviceName", buf, text.size() + 1, &needed), PLAT_REG_OK);
  EXPECT_EQ(buf, text);
  EXPECT_EQ(needed, text.size() + 1);
  EXPECT_EQ(platRegQueryString(dev.key, "DeviceName", buf, text.size(), &needed),
            PLAT_REG_MORE_DATA);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(needed, text.size() + 1);
}

TEST_F(RegistryTest, Version5Utf16IsReadAsCodePage1251) {
  ASSERT_EQ(platRegistryLoad(Fixture("registry_v5_utf16.reg").c_str()), 1);
  Key dev(std::string(kService).append("\\DEVICE001").c_str());
  ASSERT_EQ(dev.result, PLAT_REG_OK);
  EXPECT_EQ(QueryString(dev.key, "DeviceName"), "\xCF\xEE\xF0\xF2 2 \xB8\xA8 \x88");
  EXPECT_EQ(QueryString(dev.key, "Wide"), "?");
  uint32_t v = 0;
  EXPECT_EQ(platRegQueryDword(dev.key, "Port", &v), PLAT_REG_OK);
  EXPECT_EQ(v, 2u);
  EXPECT_EQ(platRegQueryDword(dev.key, "HostID", &v), PLAT_REG_OK);  // after a continued hex(7)
  EXPECT_EQ(v, 7u);
}

TEST_F(RegistryTest, UnreadableFilesGiveAnEmptyRegistry) {
  struct Case {
    const char* fixture;
    const char* logged;  // the one line expected, "" for none
  } cases[] = {
      {"registry_malformed.reg", "line 5: bad dword value"},
      {"registry_none.reg", ""},
  };
  for (const Case& c : cases) {
    LogCapture caseLog;
    EXPECT_EQ(platRegistryLoad(Fixture(c.fixture).c_str()), 0) << c.fixture;
    Key service(kService);
    EXPECT_EQ(service.result, PLAT_REG_NOT_FOUND) << c.fixture;
    Key root("");
    char name[80];
    EXPECT_EQ(platRegEnumKey(root.key, 0, name, sizeof(name)), PLAT_REG_NO_MORE_ITEMS);
    std::string text = caseLog.Text();
    if (*c.logged) {
      EXPECT_NE(text.find(c.logged), std::string::npos) << text;
      EXPECT_EQ(text.find('\n'), text.size() - 1) << "logged more than once: " << text;
    } else {
      EXPECT_EQ(text, "");
    }
  }
}

TEST_F(RegistryTest, OpenKeysSurviveAReload) {
  ASSERT_EQ(platRegistryLoad(Fixture("registry_regedit4.reg").c_str()), 1);
  Key dev(std::string(kService).append("\\Device002").c_str());
  ASSERT_EQ(platRegistryLoad(Fixture("registry_v5_utf16.reg").c_str()), 1);
  EXPECT_EQ(QueryString(dev.key, "DeviceName"), "second in file");
  Key gone(std::string(kService).append("\\Device002").c_str());
  EXPECT_EQ(gone.result, PLAT_REG_NOT_FOUND);
}

// Readers on several threads while the file is reloaded: every read sees one whole file.
TEST_F(RegistryTest, ReadersRunWhileTheRegistryIsReloaded) {
  const std::string files[] = {Fixture("registry_regedit4.reg"), Fixture("registry_v5_utf16.reg")};
  ASSERT_EQ(platRegistryLoad(files[0].c_str()), 1);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!done.load()) {
        Key service(kService);
        if (service.result != PLAT_REG_OK) {
          ++torn;
          continue;
        }
        char name[80];
        // The first file has three devices, the second one; nothing in between.
        uint32_t n = 0;
        while (platRegEnumKey(service.key, n, name, sizeof(name)) == PLAT_REG_OK) ++n;
        if (n != 3 && n != 1) ++torn;
      }
    });
  }
  for (int i = 0; i < 200; ++i) platRegistryLoad(files[i % 2].c_str());
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(torn.load(), 0);
}

TEST_F(RegistryTest, EnvironmentNamesTheDefaultFile) {
  setenv("TORVIK_REGISTRY", Fixture("registry_v5_utf16.reg").c_str(), 1);
  EXPECT_EQ(platRegistryLoad(nullptr), 1);
  unsetenv("TORVIK_REGISTRY");
  Key dev(std::string(kService).append("\\Device001").c_str());
  EXPECT_EQ(dev.result, PLAT_REG_OK);
  EXPECT_EQ(platRegOpenKey(nullptr, kService, nullptr), PLAT_REG_INVALID_HANDLE);
  EXPECT_EQ(platRegEnumKey(nullptr, 0, nullptr, 0), PLAT_REG_INVALID_HANDLE);
}

}  // namespace
