// card_names_win32.cpp - held names as named mutexes of the session. Only a name's existence
// counts (a mutex is never waited for here), so the thread that took it does not matter; the
// system removes the name with the last handle, which a process that ends closes in any case.
#include "ads841/card_names.h"

#include <stdio.h>
#include <windows.h>

#include "ads841/card_errors.h"
#include "ads841/card_files.h"

namespace {

// 64-bit FNV-1a over the path folded to lower case (the file system ignores case).
uint64_t PathHash(const std::string& path) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char c : path) h = (h ^ static_cast<unsigned char>(tolower(c == '/' ? '\\' : c))) * 0x100000001B3ull;
  return h;
}

std::wstring ObjectName(const std::string& name) {
  std::wstring wide = L"Local\\";
  for (unsigned char c : name) wide += c == '\\' ? L'/' : static_cast<wchar_t>(c);
  return wide;
}

}  // namespace

std::string CardNamePrefix(std::string* why) {
  const std::string dir = CardDirectory(why);
  if (dir.empty()) return "";
  char prefix[64];
  snprintf(prefix, sizeof prefix, "torvik-card-%016llx/", static_cast<unsigned long long>(PathHash(dir)));
  return prefix;
}

int CardNameClaim(const std::string& name, bool, const char* heldText, CardName* held, std::string* why) {
  *held = kNoCardName;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, ObjectName(name).c_str());
  if (!mutex) {
    *why = "device lock: system error " + std::to_string(GetLastError());
    return ADS841_ERR_IO;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    *why = heldText;
    return ADS841_ERR_BUSY;
  }
  *held = reinterpret_cast<CardName>(mutex);
  return 0;
}

bool CardNameMarked(const std::string& name) {
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, ObjectName(name).c_str());
  if (!mutex) return GetLastError() != ERROR_FILE_NOT_FOUND;
  CloseHandle(mutex);
  return true;
}

void CardNameRelease(CardName held) {
  if (held != kNoCardName) CloseHandle(reinterpret_cast<HANDLE>(held));
}
