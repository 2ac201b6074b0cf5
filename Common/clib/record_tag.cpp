// record_tag.cpp - the set of live tagged records and the tag test.

#include "Common/clib/record_tag.h"

#include <string.h>

#include "Common/clib/live_set.h"

namespace {
CLIB_LIVE_SET(TaggedRecords)
}  // namespace

void TagSet(void* record, uint32_t tag) {
  if (!record) return;
  memcpy(record, &tag, sizeof tag);
  TaggedRecords().Add(record);
}

void TagClear(void* record) {
  if (!record) return;
  TaggedRecords().Remove(record);
  const uint32_t none = 0;
  memcpy(record, &none, sizeof none);
}

int TagMatch(const void* record, uint32_t tag) {
  if (!record || !TaggedRecords().Has(record)) return 0;
  uint32_t word;
  memcpy(&word, record, sizeof word);
  return word == tag ? 1 : 0;
}
