// generator.cpp - description parser, frame contents and the pacing thread of the bus's
// traffic source.
#include "ads841/generator.h"

#include <errno.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ads841/msg_image.h"
#include "plat/clock.h"

namespace {

const uint32_t kMaxRate = 1000000;
const uint16_t kMaxId = 0x7FF;
const size_t kMaxIds = 4096;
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

bool ParseIds(const std::string& text, std::vector<uint16_t>* ids) {
  ids->clear();
  for (const std::string& item : Split(text, ',')) {
    size_t dash = item.find('-');
    uint64_t lo = 0, hi = 0;
    if (!ParseNumber(Trim(item.substr(0, dash)), kMaxId, &lo)) return false;
    hi = lo;
    if (dash != std::string::npos && !ParseNumber(Trim(item.substr(dash + 1)), kMaxId, &hi))
      return false;
    if (hi < lo || ids->size() + (hi - lo + 1) > kMaxIds) return false;
    for (uint64_t id = lo; id <= hi; ++id) ids->push_back(static_cast<uint16_t>(id));
  }
  return !ids->empty();
}

bool ParseData(const std::string& text, GeneratorSettings* settings) {
  if (text == "counter") {
    settings->data = GeneratorData::Counter;
  } else if (text == "random") {
    settings->data = GeneratorData::Random;
  } else {
    if (text.empty() || text.size() > 16 || text.size() % 2) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
      uint64_t byte = 0;
      if (!ParseNumber("0x" + text.substr(i, 2), 0xFF, &byte)) return false;
      settings->fixed[i / 2] = static_cast<uint8_t>(byte);
    }
    settings->data = GeneratorData::Fixed;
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
    } else if (key == "rtr") {
      if (!ParseNumber(value, 1, &n)) return false;
      settings->rtr = n != 0;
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
  return settings->rate != 0;
}

void GeneratorFrame(const GeneratorSettings& gen, uint64_t n, uint8_t image[ADS841_MSG_SIZE]) {
  MsgFields m{gen.ids[n % gen.ids.size()], gen.rtr, gen.dlc, {}};
  uint64_t pattern = gen.data == GeneratorData::Counter ? n : Mix(n ^ kRandomSeed);
  for (int i = 0; i < kMsgDataMax; ++i)
    m.data[i] = gen.data == GeneratorData::Fixed ? gen.fixed[i] : static_cast<uint8_t>(pattern >> (8 * i));
  MsgImagePack(m, image);
}

static void GeneratorRun(Generator* g) {
  const uint64_t start = platMicroseconds();
  const uint64_t rate = g->settings.rate;
  const uint64_t count = g->settings.count;
  uint64_t slot = 0;   // next send slot, due at start + slot / rate
  uint64_t frame = 0;  // number of the next frame; advances with each acknowledge
  uint8_t image[ADS841_MSG_SIZE];
  while (!g->stop.load(std::memory_order_acquire)) {
    uint64_t now = platMicroseconds();
    // Every slot whose deadline has passed is used now: a late thread catches up.
    while (start + slot * 1000000u / rate <= now && (count == 0 || frame < count) &&
           !g->stop.load(std::memory_order_acquire)) {
      GeneratorFrame(g->settings, frame, image);
      if (g->emit(g->context, image, g->settings.btr0, g->settings.btr1)) ++frame;
      ++slot;
    }
    if (count != 0 && frame >= count) return;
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
