// card_files.h - the files that the card library shares between the processes of one user: the
// directory that holds them, opening a file in it, and byte locks on such a file.
//
// Directory: TORVIK_CARD_DIR, else $XDG_RUNTIME_DIR/torvik-card, else
// /dev/shm/torvik-card-<uid> (/tmp when there is no /dev/shm). It is created with mode 0700 and
// used only while it belongs to the user and nobody else may enter it; its files are created
// 0600 and used only under the same rule, so no other user reads or injects frames.
//
// Byte locks are open-file-description locks (F_OFD_SETLK): the kernel drops them when the last
// descriptor of the open goes, so a process that dies, even by SIGKILL, holds none. Two opens in
// one process are two holders; one open shared by fork() is one.
#pragma once

#include <sys/types.h>

#include <string>

// The card directory, created and checked as above; "" with *why set when it cannot be used.
std::string CardDirectory(std::string* why);
// Opens (creating it 0600) the file name of the card directory for reading and writing, close
// on exec. The descriptor, or -1 with *why set.
int CardFileOpen(const char* name, std::string* path, std::string* why);

// Takes (exclusive) or releases the lock on byte at of fd. Take: 0, or EAGAIN when another open
// holds it (wait false) or another errno. Release cannot fail on a valid descriptor.
int CardByteLock(int fd, off_t at, bool wait);
void CardByteUnlock(int fd, off_t at);
// True when another open holds the lock on byte at of fd.
bool CardByteHeld(int fd, off_t at);
