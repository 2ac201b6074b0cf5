// A script saved and read again by the full Windows path the file chooser gives ("C:\...\x.s",
// backslashes, a drive letter): the temporary file goes beside the target, the bytes are the
// writer's (CR LF line ends, as on every system), and a second save replaces the first.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app/send/script_file.h"
#include "app/send/send_list.h"
// After the program's headers, whose names some of its macros would take.
#include <windows.h>

namespace {

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ScriptSaveWin32, ByAFullWindowsPath) {
  char temp[MAX_PATH];
  ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
  const std::string dir = std::string(temp) + "torvik-save-" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
  const std::string source = dir + "\\sample.s", target = dir + "\\copy.s";
  ASSERT_EQ(dir.find('/'), std::string::npos) << "the system's own spelling";
  ASSERT_TRUE(CopyFileA(TORVIK_FIXTURES "/script_sample.s", source.c_str(), FALSE));
  SendList list{};
  SendListInit(&list);
  ASSERT_NE(ScriptRead(source.c_str(), &list), 0);  // loaded (with the two bad lines named)
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(ScriptWrite(target.c_str(), &list), 1) << pass << ": " << ScriptFailure();
    EXPECT_EQ(Bytes(target), Bytes(TORVIK_FIXTURES "/script_sample_saved.s")) << pass;
  }
  SendListDestroy(&list);
  // Nothing but the source, the copy and its backup is left beside them.
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  int files = 0;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      ++files;
      DeleteFileA((dir + "\\" + found.cFileName).c_str());
    }
  } while (FindNextFileA(find, &found));
  FindClose(find);
  RemoveDirectoryA(dir.c_str());
  EXPECT_LE(files, 3);
}

}  // namespace
