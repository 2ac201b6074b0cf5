// win32_child.h - a second process for the Windows tests: the test program itself, started
// with TORVIK_WIN32_CHILD=<mode> so that its test Win32Child.Run does that mode's part
// (win32_child_test.cpp) and ends with its exit code.
#pragma once

#include <windows.h>

#include <string>

constexpr char kChildEnv[] = "TORVIK_WIN32_CHILD";

// Starts the child in mode (it inherits the environment: card directory, registry). The process
// handle, or null.
inline HANDLE StartChild(const std::string& mode) {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring line = std::wstring(L"\"") + exe + L"\" --gtest_filter=Win32Child.Run";
  SetEnvironmentVariableA(kChildEnv, mode.c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  const BOOL ok = CreateProcessW(exe, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info);
  SetEnvironmentVariableA(kChildEnv, nullptr);
  if (!ok) return nullptr;
  CloseHandle(info.hThread);
  return info.hProcess;
}

// Waits for the child's end; its exit code, or -1 when it did not end within ms.
inline int ChildExit(HANDLE child, DWORD ms = 30000) {
  if (WaitForSingleObject(child, ms) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(child, &code);
  CloseHandle(child);
  return static_cast<int>(code);
}
