// registry.cpp - the read-only registry over a registry export file.
//
//   1. Text decoding: UTF-16LE and UTF-8 (with byte order mark) to code page 1251
//   2. The key tree and name comparison
//   3. Parser of the export format
//   4. The loaded registry: file search, load, reload
//   5. Key and value calls
//
// The registry is an immutable tree shared by pointer: a load builds a new tree and swaps it in,
// and every open key holds the tree it was opened in, so readers on any thread never see a tree
// change under them.
#include "plat/registry.h"

#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Common/clib/clib_sys.h"
#include "Common/clib/common_lib.h"
#include "plat/cp1251.h"
#include "plat/plat_state.h"
#include "plat/registry_tree.h"

namespace {

const char kRegistryEnv[] = "TORVIK_REGISTRY";
const char kRegistryBesideProgram[] = "data/registry.reg";
// Where an installed program's default file lies, relative to the program's folder.
const char kRegistryInstalled[] = "../share/torvik/registry.reg";
const char kRegistrySystemFile[] = "/etc/torvik/registry.reg";
const char kHeaderRegedit4[] = "REGEDIT4";
const char kHeaderVersion5[] = "Windows Registry Editor Version 5.00";
const char kRootName[] = "HKEY_LOCAL_MACHINE";
const char kUnmappable = '?';

// ---- 1. Text decoding ----------------------------------------------------------------------

// One UTF-16 unit as a code page 1251 byte; '?' where the code page has none.
char Cp1251FromUnit(uint32_t unit) {
  if (unit == 0) return 0;
  const uint8_t byte = Cp1251FromUnicode(unit);
  return byte ? static_cast<char>(byte) : kUnmappable;
}

std::string DecodeUtf16Le(const std::string& bytes, size_t from) {
  std::string out;
  out.reserve((bytes.size() - from) / 2);
  for (size_t i = from; i + 1 < bytes.size(); i += 2) {
    uint32_t unit = static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8);
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      // Any surrogate pair lies outside code page 1251: one replacement per pair.
      if (unit <= 0xDBFF && i + 3 < bytes.size()) i += 2;
      out += kUnmappable;
      continue;
    }
    out += Cp1251FromUnit(unit);
  }
  return out;
}

// The file's bytes as code page 1251 text; without a byte order mark the bytes are taken as
// they are.
std::string DecodeFileText(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
      static_cast<uint8_t>(bytes[1]) == 0xFE)
    return DecodeUtf16Le(bytes, 2);
  if (bytes.size() >= 3 && static_cast<uint8_t>(bytes[0]) == 0xEF &&
      static_cast<uint8_t>(bytes[1]) == 0xBB && static_cast<uint8_t>(bytes[2]) == 0xBF)
    return Cp1251FromUtf8(std::string_view(bytes).substr(3));
  return bytes;
}

}  // namespace

// ---- 2. The key tree and name comparison ---------------------------------------------------

namespace {

// Lower case of a code page 1251 byte: ASCII letters and the Cyrillic alphabet (А..Я, Ё).
uint8_t FoldCase(uint8_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDF)) return static_cast<uint8_t>(c + 32);
  if (c == 0xA8) return 0xB8;
  return c;
}

bool SameName(const std::string& a, const char* b, size_t bLen) {
  if (a.size() != bLen) return false;
  for (size_t i = 0; i < bLen; ++i) {
    if (FoldCase(static_cast<uint8_t>(a[i])) != FoldCase(static_cast<uint8_t>(b[i]))) return false;
  }
  return true;
}

size_t FindChild(const RegTree& tree, size_t node, const char* name, size_t len) {
  for (size_t child : tree.nodes[node].children) {
    if (SameName(tree.nodes[child].name, name, len)) return child;
  }
  return SIZE_MAX;
}

size_t AddChild(RegTree& tree, size_t node, const std::string& name) {
  size_t found = FindChild(tree, node, name.data(), name.size());
  if (found != SIZE_MAX) return found;
  tree.nodes.push_back(RegNode{name, {}, {}});
  size_t index = tree.nodes.size() - 1;
  tree.nodes[node].children.push_back(index);
  return index;
}

}  // namespace

size_t RegTreeAddChild(RegTree& tree, size_t node, const std::string& name) { return AddChild(tree, node, name); }

namespace {

RegValue* FindValue(std::vector<RegValue>& values, const std::string& name) {
  for (RegValue& v : values) {
    if (SameName(v.name, name.data(), name.size())) return &v;
  }
  return nullptr;
}

const RegValue* FindValue(const std::vector<RegValue>& values, const char* name) {
  if (!name) name = "";
  size_t len = strlen(name);
  for (const RegValue& v : values) {
    if (SameName(v.name, name, len)) return &v;
  }
  return nullptr;
}

// ---- 3. Parser of the export format --------------------------------------------------------

struct ParseError {
  int line;
  const char* reason;
};

struct LineReader {
  const std::string& text;
  size_t pos = 0;
  int number = 0;

  bool Next(std::string& line) {
    if (pos >= text.size()) return false;
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    line.assign(text, pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pos = end + 1;
    ++number;
    return true;
  }
};

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// A quoted string at s[pos] (the opening quote) with the escapes \\ and \"; any other backslash
// stays as written. pos ends after the closing quote. False when the quote is not closed.
bool ParseQuoted(const std::string& s, size_t& pos, std::string& out) {
  out.clear();
  for (size_t i = pos + 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      pos = i + 1;
      return true;
    }
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) c = s[++i];
    out += c;
  }
  return false;
}

bool ParseDword(const std::string& digits, uint32_t& value) {
  if (digits.empty() || digits.size() > 8) return false;
  value = 0;
  for (char c : digits) {
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
          : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    value = (value << 4) | static_cast<uint32_t>(d);
  }
  return true;
}

bool StartsWithNoCase(const std::string& s, size_t pos, const char* prefix) {
  size_t len = strlen(prefix);
  return s.size() - pos >= len && SameName(s.substr(pos, len), prefix, len);
}

// A key line "[path]" or "[-path]". Sets *current to the key's node, or SIZE_MAX for keys whose
// values are not kept (deletions and other roots).
bool ParseKeyLine(RegTree& tree, const std::string& line, size_t* current) {
  size_t close = line.rfind(']');
  if (close == std::string::npos || close < 1) return false;
  if (!Trim(line.substr(close + 1)).empty()) return false;
  std::string path = line.substr(1, close - 1);
  *current = SIZE_MAX;
  if (!path.empty() && path[0] == '-') return true;
  size_t sep = path.find('\\');
  std::string root = path.substr(0, sep);
  if (root.empty()) return false;
  if (!SameName(root, kRootName, strlen(kRootName))) return true;
  size_t node = 0;
  while (sep != std::string::npos) {
    size_t next = path.find('\\', sep + 1);
    std::string part = path.substr(sep + 1, next == std::string::npos ? std::string::npos
                                                                       : next - sep - 1);
    if (!part.empty()) node = AddChild(tree, node, part);
    sep = next;
  }
  *current = node;
  return true;
}

// A value line: "Name"=... or @=... ; hex data may go on over lines that end with a backslash.
bool ParseValueLine(RegTree& tree, size_t current, std::string line, LineReader& reader,
                    const char** reason) {
  std::string name;
  size_t pos = 0;
  if (line[0] == '@') {
    pos = 1;
  } else if (!ParseQuoted(line, pos, name)) {
    *reason = "unterminated value name";
    return false;
  }
  pos = line.find_first_not_of(" \t", pos);
  if (pos == std::string::npos || line[pos] != '=') {
    *reason = "'=' expected after the value name";
    return false;
  }
  pos = line.find_first_not_of(" \t", pos + 1);
  if (pos == std::string::npos) {
    *reason = "value data missing";
    return false;
  }
  RegValue value{name, ValueType::String, {}, 0};
  if (line[pos] == '"') {
    if (!ParseQuoted(line, pos, value.text) || !Trim(line.substr(pos)).empty()) {
      *reason = "bad string value";
      return false;
    }
  } else if (StartsWithNoCase(line, pos, "dword:")) {
    value.type = ValueType::Dword;
    if (!ParseDword(Trim(line.substr(pos + 6)), value.dword)) {
      *reason = "bad dword value";
      return false;
    }
  } else if (StartsWithNoCase(line, pos, "hex")) {
    // Binary and multi-string data: read over, continuation lines included.
    std::string rest = Trim(line);
    while (!rest.empty() && rest.back() == '\\') {
      if (!reader.Next(line)) break;
      rest = Trim(line);
    }
    return true;
  } else if (line[pos] == '-' && Trim(line.substr(pos + 1)).empty()) {
    if (current != SIZE_MAX) {
      std::vector<RegValue>& values = tree.nodes[current].values;
      for (size_t i = 0; i < values.size(); ++i) {
        if (SameName(values[i].name, name.data(), name.size())) {
          values.erase(values.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
      }
    }
    return true;
  } else {
    *reason = "unknown value type";
    return false;
  }
  if (current == SIZE_MAX) return true;
  RegValue* existing = FindValue(tree.nodes[current].values, name);
  if (existing)
    *existing = value;
  else
    tree.nodes[current].values.push_back(value);
  return true;
}

bool ParseRegistryText(const std::string& text, RegTree& tree, ParseError& error) {
  LineReader reader{text};
  std::string line;
  bool header = false;
  bool inKey = false;
  size_t current = SIZE_MAX;
  while (reader.Next(line)) {
    std::string trimmed = Trim(line);
    if (trimmed.empty()) continue;
    if (!header) {
      if (trimmed != kHeaderRegedit4 && trimmed != kHeaderVersion5) {
        error = {reader.number, "not a registry export file (header line missing)"};
        return false;
      }
      header = true;
      continue;
    }
    const char* reason = nullptr;
    switch (trimmed[0]) {
      case ';':
        break;
      case '[':
        if (!ParseKeyLine(tree, trimmed, &current)) {
          error = {reader.number, "bad key line"};
          return false;
        }
        inKey = true;
        break;
      case '"':
      case '@':
        if (!inKey) {
          error = {reader.number, "value outside a key"};
          return false;
        }
        if (!ParseValueLine(tree, current, trimmed, reader, &reason)) {
          error = {reader.number, reason};
          return false;
        }
        break;
      default:
        error = {reader.number, "unexpected line"};
        return false;
    }
  }
  if (!header) {
    error = {0, "empty file"};
    return false;
  }
  return true;
}

// ---- 4. The loaded registry ----------------------------------------------------------------

bool FileExists(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// The file named by TORVIK_REGISTRY, else the first of the files beside the program.
std::string DefaultRegistryPath() {
  const char* env = getenv(kRegistryEnv);
  if (env && *env) return env;
  char exe[PATH_MAX];
  if (size_t n = clibSys.moduleFileName(nullptr, exe, sizeof exe)) {
    std::string dir(exe, n);
    size_t slash = dir.find_last_of("/\\");
    for (const char* relative : {kRegistryBesideProgram, kRegistryInstalled}) {
      std::string path = dir.substr(0, slash + 1) + relative;
      if (FileExists(path)) return path;
    }
  }
  return kRegistrySystemFile;
}

// The system's own registry serves when no file is asked for.
bool UsesSystemRegistry(const RegistryState& state) {
  const char* env = getenv(kRegistryEnv);
  return state.requested.empty() && !(env && *env) && RegSystemPresent();
}

// Reads and parses path; the tree is empty when anything fails. A file that cannot be parsed is
// logged once, here. A missing file is not: it reads as a registry without the device key,
// which its reader reports in its own words.
std::shared_ptr<const RegTree> ReadRegistryFile(const std::string& path, bool* ok) {
  auto tree = std::make_shared<RegTree>();
  *ok = false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return tree;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ParseError error{0, nullptr};
  if (!ParseRegistryText(DecodeFileText(bytes), *tree, error)) {
    LogMessage("Registry file [%s] line %d: %s: read as empty", path.c_str(), error.line,
               error.reason);
    return std::make_shared<RegTree>();
  }
  *ok = true;
  return tree;
}

int LoadLocked(RegistryState& state) {
  state.system = UsesSystemRegistry(state);
  if (state.system) {
    state.tree = std::make_shared<RegTree>();
    return 1;
  }
  std::string path = state.requested.empty() ? DefaultRegistryPath() : state.requested;
  bool ok = false;
  state.tree = ReadRegistryFile(path, &ok);
  return ok ? 1 : 0;
}

// The tree a key at path (below HKEY_LOCAL_MACHINE) is looked up in, and the path left to
// look up there: the loaded file's whole tree, or the system's key read on its own.
std::shared_ptr<const RegTree> CurrentTree(const char** path) {
  RegistryState& state = Plat().registry;
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.tree) LoadLocked(state);
  if (!state.system) return state.tree;
  std::shared_ptr<const RegTree> key = RegSystemKey(*path);
  *path = "";
  return key;
}

}  // namespace

// ---- 5. Key and value calls ----------------------------------------------------------------

struct PlatRegKey {
  std::shared_ptr<const RegTree> tree;
  size_t node;
};

int platRegistryLoad(const char* path) {
  RegistryState& state = Plat().registry;
  std::lock_guard<std::mutex> guard(state.lock);
  state.requested = path ? path : "";
  return LoadLocked(state);
}

int platRegistryReload() {
  RegistryState& state = Plat().registry;
  std::lock_guard<std::mutex> guard(state.lock);
  return LoadLocked(state);
}

int platRegOpenKey(const PlatRegKey* parent, const char* path, PlatRegKey** key) {
  if (!key) return PLAT_REG_INVALID_HANDLE;
  *key = nullptr;
  const char* p = path ? path : "";
  std::shared_ptr<const RegTree> tree = parent ? parent->tree : CurrentTree(&p);
  if (!tree) return PLAT_REG_NOT_FOUND;
  size_t node = parent ? parent->node : 0;
  while (*p) {
    const char* sep = strchr(p, '\\');
    size_t len = sep ? static_cast<size_t>(sep - p) : strlen(p);
    if (len > 0) {
      node = FindChild(*tree, node, p, len);
      if (node == SIZE_MAX) return PLAT_REG_NOT_FOUND;
    }
    p += len;
    if (*p) ++p;
  }
  *key = new PlatRegKey{std::move(tree), node};
  return PLAT_REG_OK;
}

void platRegCloseKey(PlatRegKey* key) { delete key; }

// Copies text into out when it fits with its terminator; otherwise out holds "".
static int CopyBounded(const std::string& text, char* out, size_t size) {
  if (out && size > 0) out[0] = '\0';
  if (!out || text.size() + 1 > size) return PLAT_REG_MORE_DATA;
  memcpy(out, text.c_str(), text.size() + 1);
  return PLAT_REG_OK;
}

int platRegEnumKey(const PlatRegKey* key, uint32_t index, char* name, size_t size) {
  if (!key) return PLAT_REG_INVALID_HANDLE;
  const std::vector<size_t>& children = key->tree->nodes[key->node].children;
  if (index >= children.size()) {
    if (name && size > 0) name[0] = '\0';
    return PLAT_REG_NO_MORE_ITEMS;
  }
  return CopyBounded(key->tree->nodes[children[index]].name, name, size);
}

int platRegQueryString(const PlatRegKey* key, const char* valueName, char* out, size_t size,
                       size_t* needed) {
  if (!key) return PLAT_REG_INVALID_HANDLE;
  if (out && size > 0) out[0] = '\0';
  const RegValue* value = FindValue(key->tree->nodes[key->node].values, valueName);
  if (!value) return PLAT_REG_NOT_FOUND;
  if (value->type != ValueType::String) return PLAT_REG_WRONG_TYPE;
  if (needed) *needed = value->text.size() + 1;
  return CopyBounded(value->text, out, size);
}

int platRegQueryDword(const PlatRegKey* key, const char* valueName, uint32_t* out) {
  if (!key) return PLAT_REG_INVALID_HANDLE;
  const RegValue* value = FindValue(key->tree->nodes[key->node].values, valueName);
  if (!value) return PLAT_REG_NOT_FOUND;
  if (value->type != ValueType::Dword) return PLAT_REG_WRONG_TYPE;
  if (out) *out = value->dword;
  return PLAT_REG_OK;
}
