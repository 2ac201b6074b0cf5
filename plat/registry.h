// registry.h - the read-only registry: keys and values of HKEY_LOCAL_MACHINE read from a
// registry export file ("REGEDIT4" or "Windows Registry Editor Version 5.00"; 8-bit text, or
// UTF-16LE or UTF-8 with a byte order mark; text is handed out in code page 1251).
//
// The file is the one named by TORVIK_REGISTRY, else data/registry.reg beside the program, else
// ../share/torvik/registry.reg from the program's folder (an installed program), else
// /etc/torvik/registry.reg; it is read at the first use (or by platRegistryLoad). A file that
// cannot be parsed is logged once and reads as an empty registry; a missing file reads as an
// empty registry without a log line (the caller reports the missing key).
//
// On Windows the system's own registry takes the place of that search: unless TORVIK_REGISTRY
// or platRegistryLoad names a file, each key opened below HKEY_LOCAL_MACHINE is read from the
// system's registry at its opening (read only, with its subkeys and values), and keys opened
// below it keep what was read then.
//
// Results keep the numbers of the system calls this stands in for, so callers read them the
// same way: 0 success, PLAT_REG_MORE_DATA when a buffer is too small, and so on.
//
// Left out: writing, value types other than strings and dwords (binary and multi-string values
// are read over and ignored), roots other than HKEY_LOCAL_MACHINE, security.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum : int {
  PLAT_REG_OK = 0,
  PLAT_REG_NOT_FOUND = 2,        // no such key or value
  PLAT_REG_INVALID_HANDLE = 6,   // null key
  PLAT_REG_WRONG_TYPE = 13,      // the value exists with another type
  PLAT_REG_MORE_DATA = 234,      // the output buffer is too small; it holds an empty string
  PLAT_REG_NO_MORE_ITEMS = 259,  // enumeration index past the last subkey
};

// An open key. It keeps the registry contents it was opened in alive, so a reload while keys
// are open never invalidates them. Free with platRegCloseKey.
struct PlatRegKey;

// Reads the registry from path, or from the default search when path is null or empty.
// Returns 1 when a file was read and parsed; otherwise the registry is empty and 0 is returned.
// Keys opened before stay valid and keep the contents they were opened in.
int platRegistryLoad(const char* path);

// Reads the file of the last platRegistryLoad again (the default search when there was none).
int platRegistryReload();

// Opens the key at path below parent (null parent: HKEY_LOCAL_MACHINE). Path components are
// separated by backslashes; names compare without regard to case. An empty path opens parent
// itself. *key is set to null on failure.
int platRegOpenKey(const PlatRegKey* parent, const char* path, PlatRegKey** key);
void platRegCloseKey(PlatRegKey* key);

// Name of the subkey number index (0-based, in file order) into name (size counts the
// terminating zero).
int platRegEnumKey(const PlatRegKey* key, uint32_t index, char* name, size_t size);

// String value (null or "" names the default value "@") into out; size counts the terminating
// zero. *needed (optional) receives the size the value needs, terminator included.
int platRegQueryString(const PlatRegKey* key, const char* valueName, char* out, size_t size,
                       size_t* needed);
int platRegQueryDword(const PlatRegKey* key, const char* valueName, uint32_t* value);
