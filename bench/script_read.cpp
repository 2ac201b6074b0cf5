// bench_script_read [--lines N]: the script reader's speed on a generated script of N message
// lines (default 100,000) in a mix of the forms the format allows, with loop blocks. Prints
// lines per second (best of five reads) and the peak memory of the process (getrusage).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "app/can/port.h"
#include "app/send/script_file.h"
#include "app/send/send_list.h"

static SendList gSendList;  // the list the scripts are read into

int main(int argc, char** argv) {
  long lines = 100000;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--lines") == 0 && i + 1 < argc) {
      lines = strtol(argv[++i], nullptr, 10);
    } else {
      fprintf(stderr, "usage: %s [--lines N]\n", argv[0]);
      return 2;
    }
  }
  char path[] = "/tmp/bench_script_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return 1;
  FILE* f = fdopen(fd, "w");
  fputs(";script file\nDELAY=00:00:01:000\nLOOP=1\nERROR=2\nWait=0\n\nDATA\n", f);
  for (long i = 0; i < lines; ++i) {
    unsigned id8 = unsigned(i & 0xFF), id3 = unsigned(i % 8);
    switch (i % 8) {
      case 0: fprintf(f, "LOOP %ld\n", i % 5 + 1); break;
      case 7: fputs("END\n", f); break;
      default: break;
    }
    switch (i % 4) {
      case 0: fprintf(f, "U (%X %X 0 8) (01 02 03 04 05 06 07 %02X) 00:00:00:%03ld\r\n", id8, id3, id8, i % 1000); break;
      case 1: fprintf(f, "N %X %X 1 2 AA %02X 250\n", id8, id3, id8); break;
      case 2: fprintf(f, "(%X %X 0 -1) (11 22 33) 1:500\n", id8, id3); break;
      default: fprintf(f, "U %X\n", (id8 << 8) | (id3 << 5)); break;
    }
  }
  fclose(f);

  double best = 1e9;
  int loaded = 0;
  for (int round = 0; round < 5; ++round) {
    CanPort* port = new CanPort{};
    SendListInit(&gSendList);
    auto start = std::chrono::steady_clock::now();
    ScriptRead(path, &gSendList);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds < best) best = seconds;
    loaded = gSendList.liveCount;
    SendListDestroy(&gSendList);
    delete port;
  }
  unlink(path);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  printf("command: %s --lines %ld\n", argv[0], lines);
  printf("message lines: %ld, loaded: %d\n", lines, loaded);
  printf("best read: %.3f s, %.0f lines/s\n", best, double(lines) / best);
  printf("peak memory (max RSS): %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
  return 0;
}
