// fuzz_script_reader: any bytes as a script file. The reader must neither crash nor leak, and
// whatever it loads must be a well-formed list that the writer can save.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "app/send/script_file.h"
#include "app/send/send_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (!file && size) return 0;
  if (!file) file = fmemopen(nullptr, 1, "w+");
  SendList* list = new SendList{};
  SendListInit(list);
  ScriptReadStream(file, "fuzz.s", list);
  fclose(file);

  // Every loop start must be a line at or before its block's end.
  for (SendItem* it = list->head; it; it = it->next) {
    SendItem* start = it->loopStart.load();
    if (!start) continue;
    SendItem* back = it;
    while (back && back != start) back = back->prev;
    if (!back) __builtin_trap();
  }
  FILE* out = fopen("/dev/null", "w");
  if (out) {
    ScriptWriteStream(out, list, "\r\n");
    fclose(out);
  }
  SendListDestroy(list);
  delete list;
  return 0;
}
