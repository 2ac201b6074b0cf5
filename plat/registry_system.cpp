// registry_system.cpp - POSIX systems keep no registry of their own: the registry file is the
// registry.
#include "plat/registry_tree.h"

bool RegSystemPresent() { return false; }

std::shared_ptr<const RegTree> RegSystemKey(const char*) { return nullptr; }
