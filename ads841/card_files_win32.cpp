// card_files_win32.cpp - the card directory on Windows. The buses and device locks live in the
// session's namespace of named objects (shared_bus_win32.cpp, card_names_win32.cpp), not in
// files: the directory's path only scopes their names, so that programs with the same
// TORVIK_CARD_DIR meet and others do not. Byte locks are not used.
#include "ads841/card_files.h"

#include <stdlib.h>

std::string CardDirectory(std::string* why) {
  if (const char* dir = getenv("TORVIK_CARD_DIR"); dir && *dir) return dir;
  if (const char* local = getenv("LOCALAPPDATA"); local && *local) return std::string(local) + "\\torvik-card";
  *why = "card directory: neither TORVIK_CARD_DIR nor LOCALAPPDATA is set";
  return "";
}
