// symbol.h - a function of the loaded libraries looked up by name at run time, for calls that
// a library may or may not offer (the card library's extension calls).
#pragma once

// The address of the exported function name in any module of the process (the program and
// the libraries it loaded), or null when none exports it.
void* platGlobalSymbol(const char* name);
