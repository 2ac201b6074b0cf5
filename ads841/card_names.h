// card_names.h - names that a process holds in the system's namespace while it lives, scoped
// by the user and the card directory: the device locks (device_lock.h) stand on them. The
// system frees a name when its holder goes, however it ends, and a name cannot be removed from
// under its holder.
//
// On Linux a name is a socket bound in the abstract namespace (a stream socket for a claim, a
// datagram socket for a mark, which another process can probe by connecting); on Windows a
// named mutex of the session, probed by opening it.
#pragma once

#include <stdint.h>

#include <string>

// A held name (a descriptor or a handle), kNoCardName when none.
using CardName = intptr_t;
constexpr CardName kNoCardName = -1;

// The names' prefix for the card directory (so that two spellings of one directory meet), or ""
// with *why set.
std::string CardNamePrefix(std::string* why);
// Takes name (a mark when mark is set). 0 with *held; ADS841_ERR_BUSY with *why = heldText when
// another holder has it; ADS841_ERR_IO with the system's reason.
int CardNameClaim(const std::string& name, bool mark, const char* heldText, CardName* held, std::string* why);
// True when some process holds the mark name (or when that cannot be told).
bool CardNameMarked(const std::string& name);
// Gives a held name up (nothing for kNoCardName).
void CardNameRelease(CardName held);
