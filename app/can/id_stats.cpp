// id_stats.cpp - per-identifier statistics, supervision verdicts and the figures readers show.
//
//   Feeding      IdStatsReset, IdStatsFrame, IdStatsNotch, IdStatsSetExpected(Of), IdStatsExpectedFromMs
//   Reading      IdStatsFind, IdStatsNow, IdStatsState, IdStatsFigures, IdStatsLoad
//   Port table   CanIdStatsCreate, CanIdStatsCopy
#include "app/can/id_stats.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

const char* const kIdStateNames[kIdStates] = {"ok", "late", "early", "missing"};

// A frame later than kLateNum / kLateDen expected periods is late, one earlier than
// kEarlyNum / kEarlyDen early; kMissingPeriods silent periods make an identifier missing.
constexpr uint64_t kLateNum = 3, kLateDen = 2;
constexpr uint64_t kEarlyNum = 1, kEarlyDen = 2;
constexpr uint64_t kMissingPeriods = 3;

// =============================================================================================
// Feeding
// =============================================================================================

static IdOther* OtherEntry(IdStatsTable* table, uint32_t id, uint8_t kind);

// Clears an entry, keeping a period that was set when keepSet is true; true when it kept one.
static bool ClearStat(IdStat* s, bool keepSet) {
  const uint32_t expected = keepSet && s->expectedSet == kIdExpectSet ? s->expectedUs : 0;
  memset(s, 0, sizeof(*s));
  s->expectedUs = expected;
  s->expectedSet = expected ? kIdExpectSet : kIdExpectLearned;
  return expected != 0;
}

void IdStatsReset(IdStatsTable* table, bool keepSet) {
  for (IdStat& s : table->ids) ClearStat(&s, keepSet);
  // The entries that keep a period move to the front (in the order they were made) and are
  // hashed again.
  const uint32_t count = table->otherCount;
  table->otherCount = 0;
  memset(table->slots, 0, sizeof(table->slots));
  for (uint32_t i = 0; i < count; ++i) {
    IdOther& o = table->others[i];
    if (!ClearStat(&o.stat, keepSet)) continue;
    const IdStat kept = o.stat;
    IdOther* entry = OtherEntry(table, o.id, o.kind);
    entry->stat = kept;
  }
  BusLoadReset(&table->load);
  table->othersLost = 0;
  ++table->resets;
  table->frames = 0;
  table->lastFrameUs = 0;
  table->lastLocalUs = 0;
  table->overrunsBase = 0;
}

static bool Silent(const IdStat& s, uint64_t gapUs) { return s.expectedUs && gapUs > kMissingPeriods * s.expectedUs; }

// The verdict on an interval against the expected period.
static void Supervise(IdStat* s, uint64_t intervalUs) {
  if (!s->expectedUs) return;
  if (Silent(*s, intervalUs)) {
    // Counted as the missing spell it ends, not as a late frame; the frame itself is late.
    ++s->missing;
    s->state = kIdLate;
  } else if (intervalUs * kLateDen > s->expectedUs * kLateNum) {
    ++s->late;
    s->state = kIdLate;
  } else if (intervalUs * kEarlyDen < s->expectedUs * kEarlyNum) {
    ++s->early;
    s->state = kIdEarly;
  } else {
    s->state = kIdOk;
  }
}

// Counts the frames while learning: the skipped ones, then the intervals to average.
static void Learn(IdStat* s, uint64_t tUs) {
  uint32_t n = s->learnFrames++;
  if (n == kIdLearnSkip) s->learnStartUs = tUs;
  if (n != kIdLearnSkip + kIdLearnIntervals) return;
  uint64_t learned = (tUs - s->learnStartUs) / kIdLearnIntervals;
  s->expectedUs = learned < 1 ? 1 : learned > kIdExpectedMaxUs ? kIdExpectedMaxUs : (uint32_t)learned;
}

static void MarkChanges(IdStat* s, const uint8_t* data, int bytes, uint64_t tUs) {
  for (int i = 0; i < 8; ++i) {
    uint8_t now = i < bytes ? data[i] : 0;
    uint8_t changed = (uint8_t)((s->data[i] ^ now) & ~s->notch[i]);
    if (changed && s->count) {
      s->changedBits[i] |= changed;
      s->changedUs[i] = tUs;
    }
    s->data[i] = now;
  }
}

// One frame of an identifier's entry; bytes of data (up to 8) are compared.
static void StatFrame(IdStat* s, bool rtr, uint8_t dlc, const uint8_t* data, int bytes, uint64_t tUs) {
  if (s->count) {
    uint64_t interval = tUs > s->lastUs ? tUs - s->lastUs : 0;
    uint32_t clipped = interval > UINT32_MAX ? UINT32_MAX : (uint32_t)interval;
    s->periodLastUs = clipped;
    s->window[s->windowNext] = clipped;
    s->windowNext = (uint8_t)((s->windowNext + 1) % kIdJitterWindow);
    if (s->windowCount < kIdJitterWindow) ++s->windowCount;
    Supervise(s, interval);
  } else {
    s->firstUs = tUs;
  }
  if (!s->expectedUs) Learn(s, tUs);
  MarkChanges(s, data, bytes, tUs);
  s->dlc = dlc & 0x0F;
  s->rtr = rtr ? 1 : 0;
  s->lastUs = tUs;
  ++s->count;
}

static void TableFrame(IdStatsTable* table, uint64_t tUs, CanWireLength length, uint64_t localUs) {
  BusLoadAdd(&table->load, tUs, length);
  ++table->frames;
  table->lastFrameUs = tUs;
  table->lastLocalUs = localUs;
}

void IdStatsFrame(IdStatsTable* table, uint16_t id, bool rtr, uint8_t dlc, const uint8_t* data, uint64_t tUs,
                  uint64_t localUs) {
  StatFrame(&table->ids[id & (kIdCount - 1)], rtr, dlc, data, rtr ? 0 : (dlc > 8 ? 8 : dlc), tUs);
  TableFrame(table, tUs, CanWireLength{CanFrameWireBits(id, rtr, dlc, data), 0}, localUs);
}

// The hash slot of (id, kind): the one holding its entry, or the free one where it goes.
static uint32_t OtherSlot(const IdStatsTable& table, uint32_t id, uint8_t kind) {
  const uint32_t key = id << 2 | kind;
  // Fibonacci hashing spreads the neighbouring identifiers a bus has over the slots.
  uint32_t at = (uint32_t)((key * 0x9E3779B97F4A7C15ull) >> 50) & (kIdOtherSlots - 1);
  for (;; at = (at + 1) & (kIdOtherSlots - 1)) {
    const uint16_t entry = table.slots[at];
    if (!entry) return at;
    const IdOther& o = table.others[entry - 1];
    if (o.id == id && o.kind == kind) return at;
  }
}

// The entry of (id, kind), made when new; null when the table is full.
static IdOther* OtherEntry(IdStatsTable* table, uint32_t id, uint8_t kind) {
  const uint32_t at = OtherSlot(*table, id, kind);
  if (table->slots[at]) return &table->others[table->slots[at] - 1];
  if (table->otherCount == kIdOthersMax) return nullptr;
  IdOther* o = &table->others[table->otherCount++];
  memset(o, 0, sizeof(*o));
  o->id = id;
  o->kind = kind;
  table->slots[at] = (uint16_t)table->otherCount;
  return o;
}

void IdStatsFrameOf(IdStatsTable* table, const Ads841Frame& f, uint64_t localUs) {
  if (f.flags & ADS841_FRAME_ERROR) return;
  const bool rtr = (f.flags & ADS841_FRAME_REMOTE) != 0;
  const uint8_t kind = (uint8_t)(((f.flags & ADS841_FRAME_EXTENDED) ? kIdKindExtended : 0) |
                                 ((f.flags & ADS841_FRAME_FD) ? kIdKindFd : 0));
  if (kind == 0) {
    const uint8_t dlc = f.len8Dlc ? f.len8Dlc : f.len;
    IdStatsFrame(table, (uint16_t)f.id, rtr, dlc, f.data, f.timeUs, localUs);
    return;
  }
  IdOther* o = OtherEntry(table, f.id, kind);
  if (!o) {
    ++table->othersLost;
  } else {
    const uint8_t dlc = (kind & kIdKindFd) ? Ads841FdDlc(f.len) : f.len;
    const int bytes = rtr ? 0 : (f.len > 8 ? 8 : f.len);
    StatFrame(&o->stat, rtr, dlc, f.data, bytes, f.timeUs);
    o->len = f.len;
    memcpy(o->fdData, f.data, sizeof o->fdData);
  }
  TableFrame(table, f.timeUs, CanWireBits(f), localUs);
}

static void Notch(IdStat& s) {
  for (int i = 0; i < 8; ++i) {
    s.notch[i] |= s.changedBits[i];
    s.changedUs[i] = 0;
  }
}

void IdStatsNotch(IdStatsTable* table) {
  for (IdStat& s : table->ids) Notch(s);
  for (uint32_t i = 0; i < table->otherCount; ++i) Notch(table->others[i].stat);
}

static void SetExpected(IdStat* s, uint32_t expectedUs, uint8_t source) {
  s->expectedSet = expectedUs ? source : (uint8_t)kIdExpectLearned;
  s->expectedUs = expectedUs;
  // Learning again starts from the next frame, which the intervals count from.
  s->learnFrames = kIdLearnSkip;
  s->state = kIdOk;
}

void IdStatsSetExpected(IdStatsTable* table, uint16_t id, uint32_t expectedUs) {
  SetExpected(&table->ids[id & (kIdCount - 1)], expectedUs, kIdExpectSet);
}

bool IdStatsSetExpectedOf(IdStatsTable* table, uint32_t id, uint8_t kind, uint32_t expectedUs, uint8_t source) {
  const uint32_t max = (kind & kIdKindExtended) ? ADS841_ID_EXTENDED_MAX : kIdCount - 1;
  if (id > max || kind >= kIdKinds) return false;
  IdStat* s = kind == kIdKindClassic ? &table->ids[id] : nullptr;
  if (!s) {
    IdOther* o = OtherEntry(table, id, kind);
    if (!o) return false;
    s = &o->stat;
  }
  SetExpected(s, expectedUs, source);
  return true;
}

bool IdStatsExpectedFromMs(double ms, uint32_t* us) {
  const double micro = ms * 1000.0;
  if (!(micro >= kIdExpectedMinUs && micro <= kIdExpectedMaxUs)) return false;
  *us = (uint32_t)llround(micro);
  return true;
}

// =============================================================================================
// Reading
// =============================================================================================

const IdStat* IdStatsFind(const IdStatsTable& table, uint32_t id, uint8_t kind) {
  if (kind == kIdKindClassic) return id < (uint32_t)kIdCount ? &table.ids[id] : nullptr;
  const uint16_t entry = table.slots[OtherSlot(table, id, kind)];
  return entry ? &table.others[entry - 1].stat : nullptr;
}

uint64_t IdStatsNow(const IdStatsTable& table, uint64_t localNowUs) {
  if (!table.frames || localNowUs < table.lastLocalUs) return table.lastFrameUs;
  return table.lastFrameUs + (localNowUs - table.lastLocalUs);
}

IdState IdStatsState(const IdStat& s, uint64_t nowUs) {
  if (s.count && nowUs > s.lastUs && Silent(s, nowUs - s.lastUs)) return kIdMissing;
  return (IdState)s.state;
}

IdFigures IdStatsFigures(const IdStat& s, uint64_t nowUs) {
  IdFigures f{0, 0, 0, IdStatsState(s, nowUs), s.missing};
  if (f.state == kIdMissing) ++f.missing;
  if (s.count >= 2) {
    double meanUs = (double)(s.lastUs - s.firstUs) / (double)(s.count - 1);
    f.periodMs = meanUs / 1000.0;
    f.rateHz = meanUs > 0 ? 1e6 / meanUs : 0;
    double worst = 0;
    for (int i = 0; i < s.windowCount; ++i) {
      double d = (double)s.window[i] - meanUs;
      if (d < 0) d = -d;
      if (d > worst) worst = d;
    }
    f.jitterMs = worst / 1000.0;
  }
  return f;
}

BusLoadFigures IdStatsLoad(const IdStatsTable& table, uint64_t nowUs, uint32_t bitRate, uint32_t dataBitRate) {
  return BusLoadRead(table.load, nowUs, bitRate, dataBitRate);
}

// =============================================================================================
// Port table
// =============================================================================================

std::unique_ptr<CanIdStats> CanIdStatsCreate() {
  std::unique_ptr<CanIdStats> stats(new CanIdStats);
  IdStatsReset(&stats->table, false);
  return stats;
}

void CanIdStatsCopy(CanIdStats* stats, IdStatsTable* out) {
  std::lock_guard<std::mutex> guard(stats->lock);
  const size_t used = offsetof(IdStatsTable, others) + stats->table.otherCount * sizeof(IdOther);
  memcpy((void*)out, (const void*)&stats->table, used);
}

BusState CanBusStateCopy(CanIdStats* stats) {
  std::lock_guard<std::mutex> guard(stats->lock);
  return stats->bus;
}
