// ids_rows.h - the identifiers window's list of rows: every identifier of every kind the
// statistics hold, ordered by kind (classic 11-bit, 29-bit, FD, FD 29-bit) then identifier, and
// the expected periods a database gives them.
//
// The list follows a copy of the statistics (IdsRowsUpdate): identifiers that came since the
// last update are sorted among themselves and merged in, so that an update costs the new
// identifiers and one pass over the classic ones, not a sort of all of them; a table that was
// reset since is listed afresh. An entry of the hash table without frames (it only carries a
// period set for it) gets its row with its first frame.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <bitset>
#include <vector>

#include "app/can/id_stats.h"
#include "app/dbc/dbc_database.h"

struct IdsRow {
  uint64_t key;    // kind << 32 | identifier: the rows' order
  uint32_t entry;  // classic: the identifier; the others: index into IdStatsTable::others
};

inline uint64_t IdsRowKey(uint32_t id, uint8_t kind) { return (uint64_t)kind << 32 | id; }
inline uint32_t IdsRowId(const IdsRow& row) { return (uint32_t)row.key; }
inline uint8_t IdsRowKind(const IdsRow& row) { return (uint8_t)(row.key >> 32); }
inline bool IdsRowExtended(const IdsRow& row) { return (IdsRowKind(row) & kIdKindExtended) != 0; }
inline bool IdsRowFd(const IdsRow& row) { return (IdsRowKind(row) & kIdKindFd) != 0; }

struct IdsRowList {
  std::vector<IdsRow> rows;  // in order
  // What the rows were listed from: the table's reset count, the hash entries looked at, and
  // those among them still without frames.
  uint32_t resets = 0;
  uint32_t othersSeen = 0;
  std::vector<uint32_t> waiting;
  std::bitset<kIdCount> classic;  // classic identifiers listed
  bool listed = false;            // false: the next update lists afresh
  std::vector<IdsRow> fresh, merged;  // scratch of an update
};

// Empties the list: the next update lists the table afresh (another port's statistics).
void IdsRowsClear(IdsRowList* list);
// Brings the list up to date with the table; returns the rows added (all of them after a reset),
// which are left in list->fresh, in order.
size_t IdsRowsUpdate(IdsRowList* list, const IdStatsTable& table);
// The statistics of a row in the table the list follows.
const IdStat& IdsRowStat(const IdStatsTable& table, const IdsRow& row);

// The expected periods of rows (count of them) from the database's cycle times: a row whose
// message gives one is supervised with it unless a period was set for it (typed in, or from a
// file), which wins; a row that had the database's period and whose message gives none now
// (another database, or none: db null) learns its period again. Applied to table, the port's
// own, under its lock; the rows are looked up by identifier and kind.
void IdsApplyDatabasePeriods(const DbcDatabase* db, const IdsRow* rows, size_t count, IdStatsTable* table);
