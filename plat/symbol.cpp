// symbol.cpp - the run-time lookup over the dynamic linker's global scope.
#include "plat/symbol.h"

#include <dlfcn.h>

void* platGlobalSymbol(const char* name) { return dlsym(RTLD_DEFAULT, name); }
