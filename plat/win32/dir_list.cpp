// dir_list.cpp - directory entries over FindFirstFileW, names converted to UTF-8.
#include "plat/dir_list.h"

#include <errno.h>
#include <windows.h>

#include "plat/win32/wide.h"

static std::string Utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? size_t(n - 1) : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

bool platListDirectory(const std::string& directory, std::vector<PlatDirEntry>* entries, int* error) {
  std::wstring pattern = WideFromCp1251(directory);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    *error = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
    return false;
  }
  entries->clear();
  do {
    const std::string name = Utf8(found.cFileName);
    if (name == "." || name == "..") continue;
    entries->push_back(PlatDirEntry{name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(find, &found));
  FindClose(find);
  *error = 0;
  return true;
}
