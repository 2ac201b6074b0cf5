// chooser_paths.h - what the file chooser knows of the file system, without any window: a
// folder listed through a filter in the order the chooser shows it, a typed name resolved
// against the listed folder (default extension, absolute and relative paths, folders), and the
// code page 1251 text drawn for a name.
//
// Names are kept as the file system's bytes; only the shown text is converted, so that a name
// the toolkit cannot draw can still be chosen.
// Leaves out: hidden entries (names beginning with "."): they are not listed, but a typed name
// reaches them.
#pragma once

#include <limits.h>
#include <stddef.h>

#include <string>
#include <string_view>
#include <vector>

// Longest chosen name: the system's longest path. Each part of it may have as many bytes as
// the file system takes; where it takes fewer, the open or save that follows says so.
constexpr size_t kChooserPathMax = PATH_MAX - 1;

// The filters: "Script" (*.s), "All" (*.*), for traces "Log" (*.log) and "ASC" (*.asc), and
// "DBC" (*.dbc) for databases, "CSV" (*.csv) for exported values.
enum : int {
  CHOOSER_FILTER_SCRIPT = 0,
  CHOOSER_FILTER_ALL = 1,
  CHOOSER_FILTER_LOG = 2,
  CHOOSER_FILTER_ASC = 3,
  CHOOSER_FILTER_DBC = 4,
  CHOOSER_FILTER_CSV = 5,
};
constexpr int kChooserFilterCount = 6;
// The caption of a filter's switch and the name ending it lists (null: every file).
struct ChooserFilterInfo {
  const char* caption;
  const char* suffix;
};
extern const ChooserFilterInfo kChooserFilters[kChooserFilterCount];

struct ChooserEntry {
  std::string name;   // the entry's bytes as the file system has them
  std::string shown;  // its code page 1251 text ('?' for what that cannot show)
  bool folder;
};

// Lists directory: ".." first (at a root instead the other roots, on Windows the other drives,
// "D:\\"), then the folders, then the files that pass
// the filter, each group by name with case ignored and numbers by their value ("f2" before
// "f10"). false with *error set when the folder cannot be read; *entries is then left as it was.
bool ChooserList(const std::string& directory, int filter, std::vector<ChooserEntry>* entries, std::string* error);

// Does a file name pass the filter? The endings ignore case: a script named X.S is listed too.
bool ChooserFilterPasses(std::string_view name, int filter);

// The text drawn for a name's bytes: UTF-8 turned into code page 1251; bytes that are no UTF-8
// and characters the code page lacks become '?'.
std::string ChooserShown(std::string_view bytes);

// What a typed name stands for.
enum : int {
  CHOOSE_EMPTY = 0,   // nothing typed
  CHOOSE_FILE,        // path: the full name of a file (existing or not) in an existing folder
  CHOOSE_FOLDER,      // path: an existing folder to list
  CHOOSE_NO_FOLDER,   // path: the folder part, which does not exist
  CHOOSE_TOO_LONG,    // path: the full name, longer than kChooserPathMax
};
struct ChooserTarget {
  int kind;
  std::string path;
};

// Resolves typed bytes against directory (an absolute path): an absolute path stands alone, a
// relative one is taken from directory (plat/path_rules.h: on Windows "C:/x", "C:\\x", "\\x");
// "." and ".." parts and doubled separators are folded, ".." at a root stays there, and the
// separators become the system's own ('\\' on Windows, as its current directory is written). A
// file name without any "." gets the default extension, ".s" unless the caller names another, unless a file of just that name
// exists (one listed by the "All" filter is chosen as it is); a caller may name another default.
ChooserTarget ChooserResolve(const std::string& directory, const std::string& typed,
                             const char* defaultExtension = ".s");

// The folder part of an absolute path (the root itself for a name at a root: "/", "C:\\").
std::string ChooserFolderOf(const std::string& path);
