// process.cpp - detached program start with CreateProcess: the new process gets no handle of
// ours and its own handles are closed at once, so nothing waits for it or keeps it.
#include "plat/process.h"

#include <stdlib.h>
#include <windows.h>

#include <string>

#include "plat/win32/wide.h"

namespace {

// One argument quoted as the C runtime of the started program splits its command line.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    line.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    line += c;
  }
  line.append(slashes * 2, L'\\');
  line += L'"';
}

}  // namespace

int platSpawnDetached(const char* const argv[]) {
  std::wstring line;
  for (const char* const* arg = argv; *arg; ++arg) AppendQuoted(line, WideFromCp1251(*arg));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // The application name stays null: the system searches the program as a command line does.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                      &startup, &info))
    return 0;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return 1;
}

// The viewer's title is Notepad's own: the file's name, " - Notepad".
int platStartTextViewer(const char*, const char* file) {
  if (const char* command = getenv("TORVIK_LOG_VIEWER"); command && *command) {
    const char* argv[] = {command, file, nullptr};
    return platSpawnDetached(argv);
  }
  const char* argv[] = {"notepad.exe", file, nullptr};
  return platSpawnDetached(argv);
}
