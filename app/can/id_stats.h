// id_stats.h - statistics of every identifier on a port, bus load, and cycle-time supervision.
//
// The receive thread feeds each frame into the port's IdStatsTable (IdStatsFrame: O(1), no
// allocation). A classic frame's 11-bit identifier has a fixed entry of its own (ids); every
// other identifier, keyed by identifier and kind (29-bit, FD: the same number in another kind
// is another row), has an entry in a hash table of kIdOthersMax entries (IdStatsFrameOf,
// others in the order they first came). Readers (the identifiers window,
// torvikctl ids) copy the whole table under the lock (CanIdStatsCopy) and compute their figures
// from the copy (IdStatsFigures, IdStatsLoad), so the lock is held only for the copy.
//
// Supervision: an identifier's expected period is learned as the mean of kIdLearnIntervals
// intervals after its first kIdLearnSkip frames (which may come in a burst: a backlog the card
// held before receiving started, a sender catching up) unless one was set (typed in, or read from an expectations file). A frame that comes
// more than 1.5 expected periods after the one before counts as late, one that comes less than
// half a period after it as early; either state holds until a frame comes in time. An identifier
// silent for 3 expected periods is missing until its next frame; the frame that ends the silence
// counts the missing episode instead of a late frame, and is late until a frame comes in time.
//
// Times are microseconds of the frames' clock (the bus time of each frame); IdStatsNow maps the
// caller's monotonic clock onto it, so a silent bus still ages.
//
// An expected period has a source (IdStat::expectedSet): learned, set (typed in, or read from
// an expectations file), or given by the database the windows decode with. A reset keeps the
// set ones, of every kind: the hash table keeps the entries that carry one, with no frames.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>

#include "ads841/ads841_ext.h"
#include "app/can/bus_load.h"
#include "app/can/bus_state.h"

constexpr int kIdCount = 2048;
constexpr int kIdJitterWindow = 16;   // intervals the jitter looks back over
constexpr int kIdLearnSkip = 8;        // frames left out before learning (a start-up backlog)
constexpr int kIdLearnIntervals = 16;  // intervals averaged into a learned expected period
constexpr uint64_t kIdChangeHoldUs = 1000000;  // how long a changed byte stays marked
constexpr uint32_t kIdExpectedMinUs = 1;                 // shortest expected period (the clock's unit)
constexpr uint32_t kIdExpectedMaxUs = 3600u * 1000000u;  // longest expected period (1 h)

enum IdState : uint8_t { kIdOk = 0, kIdLate = 1, kIdEarly = 2, kIdMissing = 3 };
constexpr int kIdStates = 4;
extern const char* const kIdStateNames[kIdStates];  // "ok", "late", "early", "missing"

struct IdStat {
  uint64_t count;
  uint64_t firstUs;        // time of the first frame since the last reset
  uint64_t lastUs;         // time of the latest frame
  uint32_t periodLastUs;   // the latest interval
  uint32_t window[kIdJitterWindow];  // the latest intervals, a ring
  uint8_t windowNext;
  uint8_t windowCount;
  uint8_t dlc;             // data length code as sent (0..15)
  uint8_t rtr;
  uint8_t data[8];         // bytes from min(dlc, 8) on are 0
  uint8_t changedBits[8];  // bits seen changing since the reset (outside the notch)
  uint8_t notch[8];        // bits whose changes are ignored
  uint64_t changedUs[8];   // when each byte last changed outside the notch (0: never)
  uint32_t expectedUs;     // expected period; 0 while it is being learned
  uint64_t learnStartUs;   // learning: the frame the intervals count from
  uint32_t learnFrames;    // learning: frames seen since learning (re)started
  uint8_t expectedSet;     // IdExpectSource of expectedUs
  uint8_t state;           // kIdOk, kIdLate or kIdEarly: the verdict on the latest frame
  uint32_t late, early, missing;  // missing: silences that have ended
};

// Where an expected period came from.
enum IdExpectSource : uint8_t { kIdExpectLearned = 0, kIdExpectSet = 1, kIdExpectDatabase = 2 };

// Kinds of identifiers: classic 11-bit frames have the fixed entries, the others the hash table.
enum IdKind : uint8_t { kIdKindClassic = 0, kIdKindExtended = 1, kIdKindFd = 2, kIdKindFdExtended = 3 };
constexpr int kIdKinds = 4;
constexpr int kIdOthersMax = 12288;    // 29-bit and FD identifiers the table holds
constexpr int kIdOtherSlots = 16384;   // hash slots: a power of two, filled to 3/4 at most
constexpr int kIdFdDataMax = 64;

struct IdOther {
  uint32_t id;
  uint8_t kind;   // IdKind
  uint8_t len;    // data bytes of the latest frame (FD up to 64; a remote frame: asked for)
  uint8_t fdData[kIdFdDataMax];  // the latest frame's bytes (stat.data holds the first 8)
  IdStat stat;
};

struct IdStatsTable {
  IdStat ids[kIdCount];
  BusLoadMeter load;
  uint64_t frames;       // frames since the reset
  uint64_t lastFrameUs;  // frames' clock of the latest frame
  uint64_t lastLocalUs;  // the caller's monotonic clock when it was taken
  uint64_t overrunsBase;  // the card's overrun count when the statistics started (the port's)
  uint64_t othersLost;    // frames of identifiers that found the hash table full
  uint32_t resets;        // resets so far: a reader's list of the entries is stale when it changed
  uint32_t otherCount;    // entries of others in use
  uint16_t slots[kIdOtherSlots];  // hash of (identifier, kind): entry number + 1, 0 free
  IdOther others[kIdOthersMax];   // last: a copy takes only the entries in use
};

// What a reader shows for one identifier at a given time.
struct IdFigures {
  double rateHz;     // 1 / mean period (0 before the second frame)
  double periodMs;   // mean period
  double jitterMs;   // largest deviation of the recent intervals from the mean period
  IdState state;     // kIdMissing when silent for 3 expected periods
  uint32_t missing;  // ended silences plus the current one
};

// Clears the table; expected periods that were set (kIdExpectSet) survive when keepSet is true:
// of the hash table's entries only those that carry one stay, without frames.
void IdStatsReset(IdStatsTable* table, bool keepSet);
// One frame: dlc as sent (0..15), data holding min(dlc, 8) bytes (ignored for a remote frame),
// tUs on the frames' clock, localUs the caller's monotonic clock at the same moment.
void IdStatsFrame(IdStatsTable* table, uint16_t id, bool rtr, uint8_t dlc, const uint8_t* data, uint64_t tUs,
                  uint64_t localUs);
// One frame of any kind but error frames (ignored): a classic 11-bit one as IdStatsFrame, the
// others into the hash table.
void IdStatsFrameOf(IdStatsTable* table, const Ads841Frame& frame, uint64_t localUs);
// The frames' clock at the caller's monotonic time localNowUs.
uint64_t IdStatsNow(const IdStatsTable& table, uint64_t localNowUs);
// The state alone (what IdStatsFigures says), for readers that only count states.
IdState IdStatsState(const IdStat& stat, uint64_t nowUs);
IdFigures IdStatsFigures(const IdStat& stat, uint64_t nowUs);
BusLoadFigures IdStatsLoad(const IdStatsTable& table, uint64_t nowUs, uint32_t bitRate, uint32_t dataBitRate = 0);
// Masks every bit seen changing so far; later changes of those bits are not marked.
void IdStatsNotch(IdStatsTable* table);
// Sets an expected period (0 learns it again from the next frames).
void IdStatsSetExpected(IdStatsTable* table, uint16_t id, uint32_t expectedUs);
// The same for an identifier of any kind, with the period's source (kIdExpectSet or
// kIdExpectDatabase; ignored for 0). An identifier of the hash table gets its entry (no frames
// yet) when it has none. false: an identifier out of its kind's range, or the table is full.
bool IdStatsSetExpectedOf(IdStatsTable* table, uint32_t id, uint8_t kind, uint32_t expectedUs, uint8_t source);
// The statistics of an identifier of any kind, or null when the table has none.
const IdStat* IdStatsFind(const IdStatsTable& table, uint32_t id, uint8_t kind);
// The expected period of ms milliseconds in microseconds; false outside kIdExpectedMinUs ..
// kIdExpectedMaxUs (the range typed periods and the expected-periods file share).
bool IdStatsExpectedFromMs(double ms, uint32_t* us);

// ---- The port's table and its lock -----------------------------------------------------------

// Writers (the receive thread, and a reader's reset, notch or new expected period) hold the
// lock for the whole change.
struct CanIdStats {
  std::mutex lock;
  IdStatsTable table;
  BusState bus{};  // the error frames of the run (bus_state.h)
};

std::unique_ptr<CanIdStats> CanIdStatsCreate();
void CanIdStatsCopy(CanIdStats* stats, IdStatsTable* out);
BusState CanBusStateCopy(CanIdStats* stats);
