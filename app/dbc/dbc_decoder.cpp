// dbc_decoder.cpp - DbcDecodeMessage, DbcDecodeFrame, and the lookups of a loaded database.
#include "app/dbc/dbc_decoder.h"

#include <string.h>

#include <algorithm>
#include <bit>

namespace {

// Room for the widest load: a signal starting in byte 63 reads the 8 bytes from there plus one.
constexpr int kPaddedLength = kDbcMaxLength + 16;

uint64_t LoadLittle(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

uint64_t LoadBig(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

uint64_t SignalBits(const DbcSignal& s, const uint8_t* data) {
  const uint8_t* p = data + s.firstByte;
  uint64_t v;
  if (s.byteOrder == DBC_INTEL) {
    v = LoadLittle(p) >> s.shift;
    if (s.spansNine) v |= uint64_t(p[8]) << (64 - s.shift);
    if (s.length < 64) v &= (uint64_t(1) << s.length) - 1;
  } else {
    // Big-endian word: the signal's most significant bit is shift bits below the top.
    v = LoadBig(p) << s.shift;
    if (s.spansNine) v |= uint64_t(p[8]) >> (8 - s.shift);
    v >>= 64 - s.length;
  }
  if (s.isSigned && s.valueType == DBC_INTEGER && s.length < 64) {
    uint64_t sign = uint64_t(1) << (s.length - 1);
    v = (v ^ sign) - sign;
  }
  return v;
}

}  // namespace

double DbcPhysicalValue(const DbcSignal& s, uint64_t raw) {
  double x;
  if (s.valueType == DBC_FLOAT) {
    float f;
    uint32_t bits = uint32_t(raw);
    memcpy(&f, &bits, sizeof f);
    x = f;
  } else if (s.valueType == DBC_DOUBLE) {
    memcpy(&x, &raw, sizeof x);
  } else {
    x = s.isSigned ? double(int64_t(raw)) : double(raw);
  }
  return x * s.factor + s.offset;
}

namespace {

std::string_view Label(const DbcDatabase& db, const DbcSignal& s, uint64_t raw) {
  if (!s.labelCount) return {};
  const DbcValueLabel* first = db.labels.data() + s.firstLabel;
  const DbcValueLabel* last = first + s.labelCount;
  int64_t key = int64_t(raw);
  const DbcValueLabel* at =
      std::lower_bound(first, last, key, [](const DbcValueLabel& l, int64_t k) { return l.value < k; });
  return at != last && at->value == key ? at->text : std::string_view{};
}

bool Selected(const DbcDatabase& db, const DbcSignal& s, const bool* muxOn, const uint64_t* muxRaw) {
  const DbcSignal& m = db.signals[s.multiplexor];
  if (!muxOn[m.muxSlot]) return false;
  uint64_t v = muxRaw[m.muxSlot];
  const DbcMuxRange* r = db.ranges.data() + s.firstRange;
  for (uint32_t i = 0; i < s.rangeCount; ++i)
    if (v >= r[i].low && v <= r[i].high) return true;
  return false;
}

}  // namespace

int DbcDecodeMessage(const DbcDatabase& db, const DbcMessage& message, const uint8_t* data, int length,
                     DbcValue* values) {
  if (length < 0) length = 0;
  if (length > kDbcMaxLength) length = kDbcMaxLength;
  uint8_t padded[kPaddedLength];
  if (length) memcpy(padded, data, size_t(length));
  memset(padded + length, 0, sizeof padded - size_t(length));
  bool muxOn[kDbcMaxMultiplexors];
  uint64_t muxRaw[kDbcMaxMultiplexors];

  int count = 0;
  const uint32_t* order = db.decodeOrder.data() + message.firstSignal;
  for (uint32_t i = 0; i < message.signalCount; ++i) {
    const DbcSignal& s = db.signals[order[i]];
    bool present = s.bytesNeeded <= length &&
                   (s.multiplexor == kDbcNone || Selected(db, s, muxOn, muxRaw));
    uint64_t raw = present ? SignalBits(s, padded) : 0;
    if (s.muxSlot != kDbcNone) {
      muxOn[s.muxSlot] = present;
      muxRaw[s.muxSlot] = raw;
    }
    if (!present) continue;
    values[count++] = DbcValue{order[i], raw, DbcPhysicalValue(s, raw), Label(db, s, raw)};
  }
  return count;
}

int DbcDecodeFrame(const DbcDatabase& db, uint32_t id, bool extended, const uint8_t* data, int length,
                   DbcValue* values, const DbcMessage** message) {
  *message = DbcFindMessage(db, id, extended);
  return *message ? DbcDecodeMessage(db, **message, data, length, values) : 0;
}

// ==== Lookups ===============================================================================

const DbcMessage* DbcFindMessage(const DbcDatabase& db, uint32_t id, bool extended) {
  if (db.messageSlots.empty()) return nullptr;
  uint32_t key = id | (extended ? kDbcExtendedFlag : 0);
  for (uint32_t slot = uint32_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 32) & db.messageMask;;
       slot = (slot + 1) & db.messageMask) {
    uint32_t at = db.messageSlots[slot];
    if (!at) return nullptr;
    const DbcMessage& m = db.messages[at - 1];
    if (m.id == id && m.extended == extended) return &m;
  }
}

const DbcSignal* DbcFindSignal(const DbcDatabase& db, const DbcMessage& message, std::string_view name) {
  for (uint32_t i = 0; i < message.signalCount; ++i)
    if (db.signals[message.firstSignal + i].name == name) return &db.signals[message.firstSignal + i];
  return nullptr;
}

const DbcAttrDef* DbcAttribute(const DbcDatabase& db, std::string_view name, DbcObjectKind object,
                               uint32_t target, double* number, std::string_view* text) {
  for (uint32_t d = 0; d < db.attrDefs.size(); ++d) {
    const DbcAttrDef& def = db.attrDefs[d];
    if (def.name != name || def.object != object) continue;
    for (const DbcAttrValue& v : db.attrValues)
      if (v.def == d && v.target == target) {
        if (number) *number = v.number;
        if (text) *text = v.text;
        return &def;
      }
    if (!def.hasDefault) return nullptr;
    if (number) *number = def.defaultNumber;
    if (text) *text = def.defaultText;
    return &def;
  }
  return nullptr;
}
