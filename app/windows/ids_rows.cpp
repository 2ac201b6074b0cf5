// ids_rows.cpp - the identifiers window's list of rows and the database's expected periods.
#include "app/windows/ids_rows.h"

#include <algorithm>

#include "app/dbc/dbc_database.h"

void IdsRowsClear(IdsRowList* list) {
  list->rows.clear();
  list->waiting.clear();
  list->classic.reset();
  list->othersSeen = 0;
  list->listed = false;
}

static bool Before(const IdsRow& a, const IdsRow& b) { return a.key < b.key; }

size_t IdsRowsUpdate(IdsRowList* list, const IdStatsTable& table) {
  if (!list->listed || list->resets != table.resets || table.otherCount < list->othersSeen) {
    IdsRowsClear(list);
    list->listed = true;
    list->resets = table.resets;
  }
  std::vector<IdsRow>& fresh = list->fresh;
  fresh.clear();
  for (uint32_t id = 0; id < (uint32_t)kIdCount; ++id)
    if (table.ids[id].count && !list->classic[id]) {
      list->classic[id] = true;
      fresh.push_back({IdsRowKey(id, kIdKindClassic), id});
    }
  auto take = [&](uint32_t entry) {
    const IdOther& o = table.others[entry];
    if (!o.stat.count) return false;
    fresh.push_back({IdsRowKey(o.id, o.kind), entry});
    return true;
  };
  list->waiting.erase(std::remove_if(list->waiting.begin(), list->waiting.end(), take), list->waiting.end());
  for (; list->othersSeen < table.otherCount; ++list->othersSeen)
    if (!take(list->othersSeen)) list->waiting.push_back(list->othersSeen);
  if (fresh.empty()) return 0;
  std::sort(fresh.begin(), fresh.end(), Before);
  list->merged.resize(list->rows.size() + fresh.size());
  std::merge(list->rows.begin(), list->rows.end(), fresh.begin(), fresh.end(), list->merged.begin(), Before);
  list->rows.swap(list->merged);
  return fresh.size();
}

const IdStat& IdsRowStat(const IdStatsTable& table, const IdsRow& row) {
  return IdsRowKind(row) == kIdKindClassic ? table.ids[row.entry] : table.others[row.entry].stat;
}

void IdsApplyDatabasePeriods(const DbcDatabase* db, const IdsRow* rows, size_t count, IdStatsTable* table) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t id = IdsRowId(rows[i]);
    const uint8_t kind = IdsRowKind(rows[i]);
    const IdStat* s = IdStatsFind(*table, id, kind);
    if (!s || s->expectedSet == kIdExpectSet) continue;
    const DbcMessage* m = db ? DbcFindMessage(*db, id, (kind & kIdKindExtended) != 0) : nullptr;
    const uint64_t us = m ? std::min<uint64_t>(m->cycleTimeMs * 1000ull, kIdExpectedMaxUs) : 0;
    if (us && !(s->expectedSet == kIdExpectDatabase && s->expectedUs == us))
      IdStatsSetExpectedOf(table, id, kind, (uint32_t)us, kIdExpectDatabase);
    else if (!us && s->expectedSet == kIdExpectDatabase)
      IdStatsSetExpectedOf(table, id, kind, 0, kIdExpectDatabase);
  }
}
