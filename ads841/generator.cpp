// generator.cpp - description parser, frame contents and the pacing thread of the bus's
// traffic source.
#include "ads841/generator.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ads841/msg_image.h"
#include "plat/clock.h"

namespace {

const uint32_t kMaxRate = 1000000;
const size_t kMaxDataDigits = 2 * ADS841_FRAME_DATA_MAX;
const size_t kMaxIds = 16384;  // identifiers in turn: a 29-bit bus of 10,000 and more
const uint64_t kRandomSeed = 0x9E3779B97F4A7C15ull;

// ---- Description parser --------------------------------------------------------------------

bool ParseNumber(const std::string& text, uint64_t max, uint64_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = strtoull(text.c_str(), &end, 0);
  if (errno || *end || text[0] == '-' || v > max) return false;
  *out = v;
  return true;
}

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t end = text.find(sep, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Identifiers are read up to the extended range; the standard range is checked once ext is known.
bool ParseIds(const std::string& text, std::vector<uint32_t>* ids) {
  ids->clear();
  for (const std::string& item : Split(text, ',')) {
    size_t dash = item.find('-');
    uint64_t lo = 0, hi = 0;
    if (!ParseNumber(Trim(item.substr(0, dash)), ADS841_ID_EXTENDED_MAX, &lo)) return false;
    hi = lo;
    if (dash != std::string::npos &&
        !ParseNumber(Trim(item.substr(dash + 1)), ADS841_ID_EXTENDED_MAX, &hi))
      return false;
    if (hi < lo || ids->size() + (hi - lo + 1) > kMaxIds) return false;
    for (uint64_t id = lo; id <= hi; ++id) ids->push_back(static_cast<uint32_t>(id));
  }
  return !ids->empty();
}

bool ParseData(const std::string& text, GeneratorSettings* settings) {
  if (text == "counter") {
    settings->data = GeneratorData::Counter;
  } else if (text == "random") {
    settings->data = GeneratorData::Random;
  } else {
    if (text.empty() || text.size() > kMaxDataDigits || text.size() % 2) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
      uint64_t byte = 0;
      if (!ParseNumber("0x" + text.substr(i, 2), 0xFF, &byte)) return false;
      settings->fixed[i / 2] = static_cast<uint8_t>(byte);
    }
    settings->fixedBytes = text.size() / 2;
    settings->data = GeneratorData::Fixed;
  }
  return true;
}

// The settings that only make sense together: identifiers in range, BRS and the lengths of FD
// frames and their fixed data beyond 8 bytes only with fd, no FD remote frames. len (-1: not
// given) becomes the data length code.
bool Consistent(GeneratorSettings* settings, int len) {
  uint32_t idMax = settings->extended ? ADS841_ID_EXTENDED_MAX : ADS841_ID_STANDARD_MAX;
  for (uint32_t id : settings->ids) {
    if (id > idMax) return false;
  }
  if ((settings->brs && !settings->fd) || (settings->fd && settings->rtr)) return false;
  if (!settings->fd && settings->fixedBytes > kMsgDataMax) return false;
  if (len >= 0) {
    uint8_t dlc = Ads841FdDlc(static_cast<uint8_t>(len));
    if (Ads841FdLength(dlc) != len || (!settings->fd && len > 8)) return false;
    settings->dlc = dlc;
  }
  return true;
}

// ---- The pacing thread ---------------------------------------------------------------------

uint64_t Mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  return x ^ (x >> 33);
}

}  // namespace

struct Generator {
  GeneratorSettings settings;
  GeneratorEmit emit = nullptr;
  void* context = nullptr;
  std::atomic<bool> stop{false};
  std::mutex lock;  // only for the wait
  std::condition_variable wake;
  std::thread thread;
};

bool GeneratorParse(const std::string& description, GeneratorSettings* settings) {
  *settings = GeneratorSettings{};
  settings->ids = {0x100};
  int len = -1;
  for (const std::string& raw : Split(description, ';')) {
    std::string item = Trim(raw);
    if (item.empty()) continue;
    size_t eq = item.find('=');
    if (eq == std::string::npos) return false;
    std::string key = Trim(item.substr(0, eq));
    std::string value = Trim(item.substr(eq + 1));
    uint64_t n = 0;
    if (key == "rate") {
      if (!ParseNumber(value, kMaxRate, &n) || n == 0) return false;
      settings->rate = static_cast<uint32_t>(n);
    } else if (key == "ids") {
      if (!ParseIds(value, &settings->ids)) return false;
    } else if (key == "data") {
      if (!ParseData(value, settings)) return false;
    } else if (key == "dlc") {
      if (!ParseNumber(value, 15, &n)) return false;
      settings->dlc = static_cast<uint8_t>(n);
    } else if (key == "len") {
      if (!ParseNumber(value, ADS841_FRAME_DATA_MAX, &n)) return false;
      len = static_cast<int>(n);
    } else if (key == "rtr" || key == "ext" || key == "fd" || key == "brs") {
      if (!ParseNumber(value, 1, &n)) return false;
      bool& flag = key == "rtr" ? settings->rtr
                   : key == "ext" ? settings->extended
                   : key == "fd"  ? settings->fd
                                  : settings->brs;
      flag = n != 0;
    } else if (key == "count") {
      if (!ParseNumber(value, UINT64_MAX, &n)) return false;
      settings->count = n;
    } else if (key == "btr") {
      if (!ParseNumber(value, 0xFFFF, &n)) return false;
      settings->btr0 = static_cast<uint16_t>(n >> 8);
      settings->btr1 = static_cast<uint16_t>(n & 0xFF);
    } else {
      return false;
    }
  }
  return settings->rate != 0 && Consistent(settings, len);
}

void GeneratorFrame(const GeneratorSettings& gen, uint64_t n, Ads841Frame* f) {
  memset(f, 0, sizeof(*f));
  f->id = gen.ids[n % gen.ids.size()];
  f->flags = static_cast<uint8_t>(
      (gen.extended ? ADS841_FRAME_EXTENDED : 0) | (gen.rtr ? ADS841_FRAME_REMOTE : 0) |
      (gen.fd ? ADS841_FRAME_FD : 0) | (gen.brs ? ADS841_FRAME_BRS : 0));
  if (gen.fd) {
    f->len = Ads841FdLength(gen.dlc);
  } else {
    f->len = static_cast<uint8_t>(MsgDataLength(gen.dlc));
    if (gen.dlc > kMsgDataMax) f->len8Dlc = gen.dlc;
  }
  if (gen.rtr) return;
  // The counter fills the first eight bytes; random data is drawn eight bytes at a time.
  for (int i = 0; i < f->len; ++i) {
    uint64_t word = static_cast<uint64_t>(i / 8);
    uint64_t pattern = gen.data == GeneratorData::Counter
                           ? (word == 0 ? n : 0)
                           : Mix((n ^ kRandomSeed) + word * kRandomSeed);
    f->data[i] = gen.data == GeneratorData::Fixed ? gen.fixed[i]
                                                  : static_cast<uint8_t>(pattern >> (8 * (i % 8)));
  }
}

static void GeneratorRun(Generator* g) {
  const uint64_t start = platMicroseconds();
  const uint64_t rate = g->settings.rate;
  const uint64_t count = g->settings.count;
  uint64_t slot = 0;   // next send slot, due at start + slot / rate
  uint64_t number = 0;  // number of the next frame; advances with each acknowledge
  Ads841Frame frame;
  while (!g->stop.load(std::memory_order_acquire)) {
    uint64_t now = platMicroseconds();
    // Every slot whose deadline has passed is used now: a late thread catches up.
    while (start + slot * 1000000u / rate <= now && (count == 0 || number < count) &&
           !g->stop.load(std::memory_order_acquire)) {
      GeneratorFrame(g->settings, number, &frame);
      if (g->emit(g->context, frame, g->settings.btr0, g->settings.btr1)) ++number;
      ++slot;
    }
    if (count != 0 && number >= count) return;
    uint64_t due = start + slot * 1000000u / rate;
    now = platMicroseconds();
    if (due <= now) continue;
    std::unique_lock<std::mutex> guard(g->lock);
    g->wake.wait_for(guard, std::chrono::microseconds(due - now),
                     [g] { return g->stop.load(std::memory_order_acquire); });
  }
}

Generator* GeneratorStart(const GeneratorSettings& settings, GeneratorEmit emit, void* context) {
  Generator* g = new Generator;
  g->settings = settings;
  g->emit = emit;
  g->context = context;
  g->thread = std::thread(GeneratorRun, g);
  return g;
}

void GeneratorStop(Generator* generator) {
  if (!generator) return;
  {
    std::lock_guard<std::mutex> guard(generator->lock);
    generator->stop.store(true, std::memory_order_release);
  }
  generator->wake.notify_all();
  generator->thread.join();
  delete generator;
}
