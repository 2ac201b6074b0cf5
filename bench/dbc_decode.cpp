// bench_dbc_decode [--megabytes N] [--frames N]: the DBC reader and the signal decoder on a
// generated database of about N MB (default 7): messages with 11- and 29-bit identifiers,
// classic and FD lengths, Intel and Motorola signals, multiplexed messages, comments, value
// tables, attributes. Prints the file's size, the load time (median and best of 11 loads),
// and the decoder's frames per second on one core over random payloads of every message
// (median and best of 5 rounds of N frames, default 5,000,000).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/dbc/dbc_decoder.h"
#include "app/dbc/dbc_reader.h"

namespace {

uint64_t gState = 0x9E3779B97F4A7C15ull;
uint64_t Random() {
  gState ^= gState << 13;
  gState ^= gState >> 7;
  gState ^= gState << 17;
  return gState;
}

// Message number of message index: a third of them, and all beyond the 11-bit range, 29-bit.
uint32_t MessageNumber(int index) {
  bool extended = index % 3 == 0 || index >= int(kDbcStandardIdMax);
  return extended ? (kDbcExtendedFlag | uint32_t(0x100000 + index)) : uint32_t(index + 1);
}

// One message: its signals laid out one after the other, every fourth message multiplexed.
void AppendMessage(std::string* out, int index) {
  int length = index % 5 == 0 ? 64 : 8;
  bool motorola = index % 2 == 1;
  bool mux = index % 4 == 0;
  uint32_t number = MessageNumber(index);
  char line[512];
  snprintf(line, sizeof line, "BO_ %u Message_%d: %d Node_%d\n", number, index, length, index % 7);
  *out += line;
  int bits = length * 8, pos = 0, signal = 0;
  if (mux) {
    snprintf(line, sizeof line, " SG_ Mode_%d M : %d|4@%d+ (1,0) [0|15] \"\" Node_1\n", index, motorola ? 7 : 0,
             motorola ? 0 : 1);
    *out += line;
    pos = 4;
  }
  while (true) {
    int len = int(Random() % 16) + 1;
    if (pos + len > bits) break;
    // pos counts bits in the order the byte order fills them.
    int start = motorola ? pos / 8 * 8 + 7 - pos % 8 : pos;
    char muxText[16] = "";
    if (mux) snprintf(muxText, sizeof muxText, "m%d ", signal % 4);
    snprintf(line, sizeof line,
             " SG_ Signal_%d_%d %s: %d|%d@%d%c (%g,%g) [%g|%g] \"%s\" Node_1,Node_2\n", index, signal, muxText,
             start, len, motorola ? 0 : 1, signal % 3 == 0 ? '-' : '+', signal % 2 ? 0.125 : 1.0,
             signal % 5 ? 0.0 : -40.0, -40.0, 1000.0, signal % 2 ? "km/h" : "");
    *out += line;
    pos += len;
    ++signal;
  }
  *out += "\n";
}

std::string GenerateDatabase(size_t bytes) {
  std::string text =
      "VERSION \"bench\"\n\nNS_ :\n\tCM_\n\tBA_DEF_\n\tVAL_\n\nBS_:\n\nBU_: Node_0 Node_1 Node_2 Node_3 Node_4 Node_5 "
      "Node_6\n\n";
  std::string tail =
      "BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 10000;\nBA_DEF_ SG_ \"GenSigStartValue\" FLOAT 0 1e6;\n"
      "BA_DEF_DEF_ \"GenMsgCycleTime\" 100;\nBA_DEF_DEF_ \"GenSigStartValue\" 0;\n";
  char line[256];
  int n = 0;
  while (text.size() + tail.size() < bytes) {
    AppendMessage(&text, n);
    uint32_t number = MessageNumber(n);
    {
      snprintf(line, sizeof line, "CM_ BO_ %u \"Message %d of the generated database\";\n", number, n);
      tail += line;
      snprintf(line, sizeof line, "CM_ SG_ %u Signal_%d_0 \"The first signal\";\n", number, n);
      tail += line;
      snprintf(line, sizeof line, "BA_ \"GenMsgCycleTime\" BO_ %u %d;\n", number, 10 * (n % 50 + 1));
      tail += line;
      snprintf(line, sizeof line, "BA_ \"GenSigStartValue\" SG_ %u Signal_%d_1 %d;\n", number, n, n % 100);
      tail += line;
      snprintf(line, sizeof line, "VAL_ %u Signal_%d_1 0 \"Off\" 1 \"On\" 2 \"Error\" 3 \"Not available\" ;\n",
               number, n);
      tail += line;
    }
    ++n;
  }
  return text + tail;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  double megabytes = 7;
  long frames = 5000000;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--megabytes") == 0 && i + 1 < argc) {
      megabytes = atof(argv[++i]);
    } else if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      frames = atol(argv[++i]);
    } else {
      fprintf(stderr, "usage: %s [--megabytes N] [--frames N]\n", argv[0]);
      return 2;
    }
  }
  std::string text = GenerateDatabase(size_t(megabytes * 1024 * 1024));
  char path[] = "/tmp/bench_dbc_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size())) return 1;
  close(fd);

  std::vector<double> loads;
  std::unique_ptr<DbcDatabase> db;
  for (int round = 0; round < 11; ++round) {
    db.reset();
    DbcError error;
    auto start = std::chrono::steady_clock::now();
    db = DbcLoadFile(path, &error);
    loads.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!db) {
      fprintf(stderr, "%s\n", DbcErrorText(error).c_str());
      unlink(path);
      return 1;
    }
  }
  unlink(path);

  // Random payloads for every message, in a shuffled order.
  struct Frame {
    uint32_t id;
    bool extended;
    uint8_t length;
    uint8_t data[64];
  };
  std::vector<Frame> pool(db->messages.size());
  for (size_t i = 0; i < pool.size(); ++i) {
    const DbcMessage& m = db->messages[i];
    pool[i] = Frame{m.id, m.extended, m.length, {}};
    for (uint8_t& b : pool[i].data) b = uint8_t(Random());
  }
  for (size_t i = pool.size(); i > 1; --i) std::swap(pool[i - 1], pool[Random() % i]);
  std::vector<DbcValue> values(db->maxSignals);
  std::vector<double> rates;
  long signalsDecoded = 0;
  double sink = 0;
  for (int round = 0; round < 5; ++round) {
    signalsDecoded = 0;
    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < frames; ++i) {
      const Frame& f = pool[size_t(i) % pool.size()];
      const DbcMessage* m;
      int n = DbcDecodeFrame(*db, f.id, f.extended, f.data, f.length, values.data(), &m);
      signalsDecoded += n;
      if (n) sink += values[0].value;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rates.push_back(double(frames) / seconds);
  }
  printf("command: %s --megabytes %g --frames %ld\n", argv[0], megabytes, frames);
  printf("database: %.2f MB, %zu messages, %zu signals, %zu warnings\n", double(text.size()) / (1024 * 1024),
         db->messages.size(), db->signals.size(), db->warnings.size());
  printf("load: median %.2f ms, best %.2f ms (11 loads)\n", Median(loads), *std::min_element(loads.begin(), loads.end()));
  printf("decode: median %.2f M frames/s, best %.2f M frames/s, %.1f signals a frame (5 rounds)\n",
         Median(rates) / 1e6, *std::max_element(rates.begin(), rates.end()) / 1e6,
         double(signalsDecoded) / double(frames));
  if (sink == 12345.678) printf("\n");  // keeps the decoded values alive
  return 0;
}
