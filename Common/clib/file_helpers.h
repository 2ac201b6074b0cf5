// file_helpers.h - files the user names, file backups, temporary files, the program's base
// name, bounded formatting.
//
// Paths use '/'. Name buffers hold kClibPathMax characters with the terminator. Every function
// gives its failure value instead of raising. Closing a window by its title belongs to the
// window layer, not here.
#pragma once

#include <stddef.h>
#include <sys/stat.h>
#include <sys/types.h>

constexpr size_t kClibPathMax = 260;

// Why a file the user named was refused: it is a folder, a FIFO, a device or a socket.
inline constexpr char kNotRegularFile[] = "not a regular file";

// What a name the user gave stands for. 1: a regular file (info filled in); 0: nothing that can
// be seen (missing, or not reachable: the open or the save then says why); -1: anything else,
// with *why = kNotRegularFile. Never blocks.
int UserFileCheck(const char* path, struct stat* info, const char** why);

// Opens a file the user named, as open(2) with flags and mode (O_RDONLY; or O_WRONLY with
// O_CREAT and O_TRUNC for a file written anew), close-on-exec. Only a regular file is opened, or
// a new one created, and the open never waits: a FIFO would wait for its other end, a device
// for its hardware, and that would hang the window thread or a command deaf to its signals.
// A file is emptied (O_TRUNC) only once it is known to be regular. The descriptor, blocking
// again; or -1 with errno set and *why the reason: kNotRegularFile or the system's text.
int UserFileOpen(const char* path, int flags, mode_t mode, const char** why);

// Renames name to name + ".bak", deleting an older backup first. length 0 or less: measured.
// 1 = done, or not needed (names longer than 255 characters are not backed up); 0 = the rename
// failed, for example because the file does not exist.
int FileBackup(const char* name, int length);

// Creates a new empty file with a unique name and writes that name into name (kClibPathMax
// characters). In: a name whose base name gives the prefix (its first 3 characters); otherwise
// prefix is used. The file goes into the directory of directoryHint when that has a directory
// part, else into the system's temporary directory ($TMPDIR, else /tmp). 1 / 0.
int MakeTempFileName(char* name, const char* directoryHint, const char* prefix);

// 1 if name is a file that can be opened for reading.
int FileExists(const char* name);

// The module's file name without directory and extension, inside buffer (kClibPathMax
// characters; the directory stays in front of it); module null = the program. With count
// above 1 the count (at most 100) is appended. Null when the name is unknown or has no
// directory part.
char* ModuleBaseName(char* buffer, const void* module, int count);

// printf into buffer with at most size characters, always terminated. The number of characters
// written; size - 1 when the text was cut; 0 without a buffer.
int FormatBounded(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
