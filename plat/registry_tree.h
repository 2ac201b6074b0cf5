// registry_tree.h - the registry's contents as the layer holds them (registry.cpp), shared with
// the reader of the system's own registry, where there is one (registry_system.cpp).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

enum class ValueType { String, Dword };

struct RegValue {
  std::string name;  // "" is the default value
  ValueType type;
  std::string text;
  uint32_t dword;
};

struct RegNode {
  std::string name;
  std::vector<size_t> children;  // in order of first appearance in the file
  std::vector<RegValue> values;
};

// nodes[0] is HKEY_LOCAL_MACHINE (or, for a key read from the system, that key). Named outside
// this file by the registry's record (plat_state.h), so its parts are too.
struct RegTree {
  std::vector<RegNode> nodes{RegNode{"HKEY_LOCAL_MACHINE", {}, {}}};
};

// The child of node with that name (compared without regard to case), added when missing.
size_t RegTreeAddChild(RegTree& tree, size_t node, const std::string& name);

// Whether the system keeps a registry of its own, which then stands in for the registry file
// unless TORVIK_REGISTRY or platRegistryLoad names one.
bool RegSystemPresent();
// The key at path (backslashes between the parts) below the system's HKEY_LOCAL_MACHINE, read
// whole with its subkeys and their string and dword values, as a tree whose node 0 is the key;
// null when there is no such key (or no system registry).
std::shared_ptr<const RegTree> RegSystemKey(const char* path);
