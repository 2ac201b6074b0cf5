// registry_system.cpp - keys of the system's registry read into the layer's tree, read only.
#include "plat/registry_tree.h"

#include <windows.h>

#include <vector>

#include "plat/win32/wide.h"

namespace {

// Deeper keys are left out: the program's keys are two levels deep.
constexpr int kMaxDepth = 16;

// A string value's text without the terminators the data may carry.
std::string StringData(const std::vector<BYTE>& data, DWORD size) {
  // The size is in bytes: "ab" stored with its terminator is 6 bytes, so 3 characters, and the
  // loop below cuts it to 2.
  std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return Cp1251FromWide(text);
}

void ReadValues(HKEY key, RegNode& node, DWORD valueCount, DWORD maxName, DWORD maxData) {
  // The longest name is reported without its terminator, hence the extra character.
  std::vector<wchar_t> name(maxName + 1);
  std::vector<BYTE> data(maxData + sizeof(wchar_t));
  for (DWORD i = 0; i < valueCount; ++i) {
    DWORD nameSize = static_cast<DWORD>(name.size());
    DWORD dataSize = static_cast<DWORD>(data.size());
    DWORD type = 0;
    // A value that has outgrown the buffers since the sizes were queried fails here and is
    // skipped, not cut short.
    if (RegEnumValueW(key, i, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize) != ERROR_SUCCESS)
      continue;
    RegValue value{Cp1251FromWide(std::wstring_view(name.data(), nameSize)), ValueType::String, "", 0};
    // Expandable strings keep their %NAME% parts as written.
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
      value.text = StringData(data, dataSize);
    } else if (type == REG_DWORD && dataSize == sizeof(DWORD)) {
      value.type = ValueType::Dword;
      memcpy(&value.dword, data.data(), sizeof(DWORD));
    } else {
      continue;  // binary and multi-string values are not read, as in the file
    }
    node.values.push_back(std::move(value));
  }
}

// Reads a key depth first: its values, then each subkey into a new child node. The node is passed
// as an index and looked up only for ReadValues, before children are added.
void ReadKey(HKEY key, RegTree& tree, size_t node, int depth) {
  DWORD subkeys = 0, maxSubkey = 0, values = 0, maxValueName = 0, maxValueData = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &maxSubkey, nullptr, &values, &maxValueName,
                       &maxValueData, nullptr, nullptr) != ERROR_SUCCESS)
    return;
  ReadValues(key, tree.nodes[node], values, maxValueName, maxValueData);
  // A key at depth 16 still gets its values, but its subkeys are left out.
  if (depth >= kMaxDepth) return;
  std::vector<wchar_t> name(maxSubkey + 1);
  for (DWORD i = 0; i < subkeys; ++i) {
    DWORD nameSize = static_cast<DWORD>(name.size());
    if (RegEnumKeyExW(key, i, name.data(), &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) continue;
    HKEY child;
    if (RegOpenKeyExW(key, name.data(), 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
    const size_t childNode = RegTreeAddChild(tree, node, Cp1251FromWide(std::wstring_view(name.data(), nameSize)));
    ReadKey(child, tree, childNode, depth + 1);
    RegCloseKey(child);
  }
}

}  // namespace

bool RegSystemPresent() { return true; }

// The path is relative to HKEY_LOCAL_MACHINE. The tree is a snapshot, so later registry changes do
// not show in it; null means the key could not be opened.
std::shared_ptr<const RegTree> RegSystemKey(const char* path) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, WideFromCp1251(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return nullptr;
  auto tree = std::make_shared<RegTree>();
  const char* last = strrchr(path, '\\');
  // The root node takes the last part of the path: "A\B" gives "B", and a path without a backslash
  // is used whole.
  tree->nodes[0].name = last ? last + 1 : path;
  ReadKey(key, *tree, 0, 0);
  RegCloseKey(key);
  return tree;
}
