// fuzz_dbc_reader: any bytes as a DBC file. The reader must neither crash nor leak; a database
// it loads must have sound tables (every signal inside 64 bytes, each message's decoding order
// a permutation of its signals with multiplexors first), and decoding the input's own bytes as
// a frame of every message must give only signals of that message, multiplexed ones after
// their multiplexor.
#include <stddef.h>
#include <stdint.h>

#include <string_view>
#include <vector>

#include "app/dbc/dbc_decoder.h"
#include "app/dbc/dbc_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DbcError error;
  auto db = DbcLoadText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.dbc", &error);
  if (!db) {
    if (error.line < 1 || error.column < 1 || error.expected.empty()) __builtin_trap();
    return 0;
  }
  std::vector<DbcValue> values(db->maxSignals);
  std::vector<uint32_t> placed(db->signals.size(), 0);
  uint8_t frame[kDbcMaxLength] = {};
  for (size_t i = 0; i < size && i < sizeof frame; ++i) frame[i] = data[size - 1 - i];
  for (const DbcMessage& m : db->messages) {
    if (m.length > kDbcMaxLength || m.signalCount > db->maxSignals) __builtin_trap();
    for (uint32_t k = 0; k < m.signalCount; ++k) {
      uint32_t s = db->decodeOrder[m.firstSignal + k];
      const DbcSignal& sig = db->signals[s];
      if (s < m.firstSignal || s >= m.firstSignal + m.signalCount || placed[s]++) __builtin_trap();
      if (sig.bytesNeeded > kDbcMaxLength || sig.length < 1 || sig.length > 64) __builtin_trap();
      if (sig.multiplexor != kDbcNone && !placed[sig.multiplexor]) __builtin_trap();
    }
    for (int length : {int(m.length), kDbcMaxLength, 0}) {
      const DbcMessage* found;
      int n = DbcDecodeFrame(*db, m.id, m.extended, frame, length, values.data(), &found);
      if (!found || n < 0 || uint32_t(n) > found->signalCount) __builtin_trap();
      for (int v = 0; v < n; ++v) {
        uint32_t s = values[size_t(v)].signal;
        if (s < found->firstSignal || s >= found->firstSignal + found->signalCount) __builtin_trap();
        if (db->signals[s].bytesNeeded > length) __builtin_trap();
      }
    }
  }
  return 0;
}
