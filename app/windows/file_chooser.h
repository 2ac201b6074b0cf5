// file_chooser.h - the file chooser of Open... and Save As...: a modal window owned by the main
// window, drawn by the toolkit, with the current folder, its list (".." first, then folders,
// then the files of the filter), the filters "Script" (*.s) and "All" (*.*) or those the caller
// names, a name field, OK and Cancel.
//
// The name field starts edited with its text selected: typing replaces the start name. A click
// on a list entry puts a file's name into the field and hands the keys to the list; a double
// click enters a folder or chooses a file. Enter is OK, Escape Cancel; Up, Down, Page Up, Page
// Down, Home and End move through the list (while the name field is edited, it keeps Page Up,
// Page Down, Home and End). OK resolves the field's text against the listed folder
// (chooser_paths.h): a folder is entered, a file is chosen when the mode allows it. Like the
// desktop's own dialogs, a choice makes the file's folder the current directory.
// GUI thread only; one chooser at a time.
#pragma once

#include <stddef.h>

#include "app/windows/chooser_paths.h"
#include "gw/window.h"

enum : int { CHOOSER_OPEN = 0, CHOOSER_SAVE = 1 };

// Size of the callers' name buffer, terminator included.
constexpr size_t kChooserBufferSize = kChooserPathMax + 1;
// A caller's name buffer: the chooser writes names as long as the system's paths into it, so a
// smaller buffer (a text buffer of the application record) cannot be handed over.
using ChooserPathBuffer = char[kChooserBufferSize];

constexpr int kChooserFiltersMax = 3;

struct FileChooserRequest {
  gwWindow* owner;
  const char* title;
  int mode;  // CHOOSER_OPEN: the file must exist; CHOOSER_SAVE: replacing one is asked first
  // The filter switches offered (CHOOSER_FILTER_*, chooser_paths.h), the first one on at the
  // start; none given: "Script" and "All".
  int filters[kChooserFiltersMax] = {};
  int filterCount = 0;
  const char* defaultExtension = ".s";  // added to a typed name without any "."
};

// Shows the chooser in the current directory with pathBuffer's text in the name field and waits
// for the user, serving the other threads' sends meanwhile; the monitor's other windows take no
// input and the main window does not close until it is answered. 1: a file was chosen, its
// full name is in pathBuffer and its folder is the current directory; 0: cancelled (or no
// window could be made), pathBuffer as it was.
int FileChooserRun(const FileChooserRequest& request, ChooserPathBuffer& pathBuffer);

// The steps of FileChooserRun, for tests that drive the window themselves.
struct FileChooser;
FileChooser* FileChooserOpen(const FileChooserRequest& request, const char* startName);
gwWindow* FileChooserWindow(const FileChooser* chooser);
bool FileChooserAnswered(const FileChooser* chooser);
// Frees the window and the record; the result and pathBuffer as FileChooserRun gives them.
int FileChooserClose(FileChooser* chooser, char* pathBuffer);
