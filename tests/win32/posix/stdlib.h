// stdlib.h - for the tests built for Windows: the POSIX environment and temporary-directory
// calls the portable tests use (setenv, unsetenv, mkdtemp), over the C runtime's own.
#pragma once

#include_next <stdlib.h>

#ifdef __cplusplus
#include <direct.h>
#include <errno.h>
#include <string.h>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name)) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}
inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }
inline char* mkdtemp(char* pattern) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[260];
    strncpy(name, pattern, sizeof name - 1);
    name[sizeof name - 1] = 0;
    if (!_mktemp(name)) return nullptr;
    if (_mkdir(name) == 0) {
      strcpy(pattern, name);
      return pattern;
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}
#endif
