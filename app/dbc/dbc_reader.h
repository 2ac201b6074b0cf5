// dbc_reader.h - DbcLoadFile, DbcLoadText: a DBC file into a DbcDatabase.
//
// The reader reads the file in one go and scans it in place. It reads messages (BO_), signals
// (SG_) with multiplexing, nodes (BU_), comments (CM_), attribute definitions, defaults and
// values (BA_DEF_, BA_DEF_DEF_, BA_), value tables (VAL_TABLE_, VAL_), value types
// (SIG_VALTYPE_), extended multiplexing (SG_MUL_VAL_) and signal groups (SIG_GROUP_); every
// other statement is read past up to its ';'. Numbers may be written as 12, -3, .25, 1e3.
//
// A file it cannot read is refused whole: the call returns null and fills the error, and no
// part of the file is kept. The error's text has the form
//   car.dbc:12:7: expected ':' after the signal name
// (line and column count from 1; the column counts bytes). A file that cannot be opened gives
//   car.dbc: expected a readable file (No such file or directory)
// Doubtful but readable content (a message number above 0x7FF without bit 31, read as a 29-bit
// identifier; a reference to an unknown message) loads with a warning in db->warnings.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/dbc/dbc_database.h"

struct DbcError {
  std::string file;
  int line = 0, column = 0;  // 0 when the file could not be read at all
  std::string expected;      // what the reader expected where it stopped
};

// The error as one line of text (the form above).
std::string DbcErrorText(const DbcError& error);

std::unique_ptr<DbcDatabase> DbcLoadFile(const char* path, DbcError* error);
// The same for text in memory; file names it in errors and warnings.
std::unique_ptr<DbcDatabase> DbcLoadText(std::string_view text, const char* file, DbcError* error);
