// script_file.h - script files: a send list with its run settings as line-oriented text.
//
// ScriptRead loads a file into a port's send list (the list and the settings; the list waits as the
// pending list while a run is active), ScriptWrite saves the list and settings through a
// temporary file that replaces the target only once it is completely written and synced: the
// target holds the old or the new content at every instant, also across a crash. A target
// that is a symbolic link is followed; the previous content goes to the real file's name +
// ".bak". Problems found while reading go to the program log as lines beginning with "$".
//
// Leaves out: the file dialogs and the remembered paths (main window).
#pragma once

#include <stdint.h>
#include <stdio.h>

struct SendChain;
struct SendList;

// ScriptRead results.
enum : int {
  SCRIPT_READ_NOTHING = 0,    // nothing loaded: list and settings unchanged
  SCRIPT_READ_PENDING = 1,    // a run was active: the list waits for its end; settings applied
  SCRIPT_READ_INSTALLED = 2,  // list replaced, settings applied
};

constexpr int kScriptLineMax = 1023;  // characters of a line before its end; longer lines are skipped
constexpr int kScriptMaxLines = 268435456;

int ScriptRead(const char* path, SendList* list);
// As ScriptRead, from an open stream; path names the file in the messages.
int ScriptReadStream(FILE* file, const char* path, SendList* list);

// Installs a list read from a file: asks a run to stop and waits for it; the chain then
// replaces the port's list (SCRIPT_READ_INSTALLED), or waits as the pending list while the run
// is still active (SCRIPT_READ_PENDING). The list takes the chain's lines.
int ScriptInstallList(SendList* list, SendChain* chain);

// 1 written; 0 failed (reported), with the target and its backup as they were. A target that
// exists but is no regular file (a directory, a device) is refused. The new file keeps the old
// one's permission bits; a new file gets 0666 less the umask.
int ScriptWrite(const char* path, SendList* list);
// Writes the list and settings as ScriptWrite lays them out, with the given line end ("\r\n"
// in files). Holds the list lock during the walk. 1 = everything written.
int ScriptWriteStream(FILE* file, SendList* list, const char* lineEnd);

// Why the last ScriptRead or ScriptWrite of this thread that failed did so: the system's
// reason, or what was wrong with the file ("" before any failure). The callers show it.
const char* ScriptFailure();
// Records a failure reason for ScriptFailure (printf format).
void ScriptFailureSet(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The file system calls of the writer, replaceable by tests; 0 = done unless said.
struct ScriptFileSysCalls {
  size_t (*write)(const void* data, size_t size, FILE* file);  // bytes written
  int (*sync)(FILE* file);  // flush and sync to the disk
  int (*setMode)(FILE* file, unsigned mode);  // permission bits of an open file
  int (*rename)(const char* from, const char* to);
  int (*syncDirectory)(const char* directory);  // makes the names in it durable
};
extern ScriptFileSysCalls scriptFileSys;
extern const ScriptFileSysCalls kScriptFileSysDefault;  // the real calls
void ScriptFileSysRestore();                            // scriptFileSys = kScriptFileSysDefault
