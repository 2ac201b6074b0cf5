// dbc_decode_json DBC: decodes frames from standard input through the database and prints one
// JSON object a frame, for comparing this decoder with an independent one
// (dbc_crosscheck.py). Input lines: "ID KIND DATA", ID in hex, KIND "s" (11-bit) or "x"
// (29-bit), DATA the bytes in hex ("-" for none). Output:
//   {"message": "Name", "signals": {"Sig": 12.5, ...}, "labels": {"Sig": "text", ...}}
// or {"message": null} when the database has no such message. Exit 1 when the database does
// not load (the reader's error on standard error), 2 for bad usage or input.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/dbc/dbc_decoder.h"
#include "app/dbc/dbc_reader.h"

namespace {

void PrintString(std::string_view text) {
  putchar('"');
  for (char c : text) {
    if (c == '"' || c == '\\') printf("\\%c", c);
    else if (static_cast<unsigned char>(c) < 0x20) printf("\\u%04x", c);
    else putchar(c);
  }
  putchar('"');
}

void PrintNumber(double v) {
  if (isnan(v)) fputs("NaN", stdout);
  else if (isinf(v)) fputs(v > 0 ? "Infinity" : "-Infinity", stdout);
  else printf("%.17g", v);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s DBC < frames\n", argv[0]);
    return 2;
  }
  DbcError error;
  auto db = DbcLoadFile(argv[1], &error);
  if (!db) {
    fprintf(stderr, "%s\n", DbcErrorText(error).c_str());
    return 1;
  }
  std::vector<DbcValue> values(db->maxSignals);
  char line[512], kind[4], hex[200];
  unsigned id;
  while (fgets(line, sizeof line, stdin)) {
    if (sscanf(line, "%x %3s %199s", &id, kind, hex) != 3) return 2;
    uint8_t data[kDbcMaxLength];
    int length = 0;
    for (const char* p = hex; p[0] != '-' && p[0] && p[1] && length < kDbcMaxLength; p += 2) {
      char byte[3] = {p[0], p[1], 0};
      data[length++] = uint8_t(strtoul(byte, nullptr, 16));
    }
    const DbcMessage* m;
    int n = DbcDecodeFrame(*db, id, kind[0] == 'x', data, length, values.data(), &m);
    if (!m) {
      puts("{\"message\": null}");
      continue;
    }
    fputs("{\"message\": ", stdout);
    PrintString(m->name);
    fputs(", \"signals\": {", stdout);
    for (int i = 0; i < n; ++i) {
      if (i) fputs(", ", stdout);
      PrintString(db->signals[values[size_t(i)].signal].name);
      fputs(": ", stdout);
      PrintNumber(values[size_t(i)].value);
    }
    fputs("}, \"labels\": {", stdout);
    bool first = true;
    for (int i = 0; i < n; ++i) {
      if (values[size_t(i)].label.empty()) continue;
      if (!first) fputs(", ", stdout);
      first = false;
      PrintString(db->signals[values[size_t(i)].signal].name);
      fputs(": ", stdout);
      PrintString(values[size_t(i)].label);
    }
    puts("}}");
  }
  return 0;
}
