// id_expect_file.cpp - reading and writing the expected-periods file (format in the header).
#include "app/can/id_expect_file.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "Common/clib/file_helpers.h"
#include "plat/files.h"

// Terminator included, so the longest line accepted has 254 characters and its newline.
constexpr int kExpectLineMax = 256;

// Returns false so that a caller can store the message and clear its success flag in one
// statement.
static bool LineError(char* error, size_t size, int line, const char* reason) {
  snprintf(error, size, "line %d: %s", line, reason);
  return false;
}

static const char* SkipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

constexpr int kExtendedDigits = 8;

// One line that is not blank or a comment: "ID PERIOD_MS"; *extended tells the identifier's width.
static const char* ParseLine(const char* p, uint32_t* id, bool* extended, uint32_t* us) {
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  int digits = 0;
  uint64_t value = 0;
  for (; isxdigit((unsigned char)*p); ++p, ++digits) value = value * 16 + (unsigned)(isdigit((unsigned char)*p) ? *p - '0' : (tolower(*p) - 'a' + 10));
  if (digits == 0 || (digits > 3 && digits != kExtendedDigits) || (*p != ' ' && *p != '\t'))
    return "identifier: 1 to 3 hex digits, or 8 for 29 bits, then the period";
  *extended = digits == kExtendedDigits;
  if (*extended && value > ADS841_ID_EXTENDED_MAX) return "identifier above 1FFFFFFF";
  if (!*extended && value >= (unsigned)kIdCount) return "identifier above 7FF";
  p = SkipBlanks(p);
  char* end = nullptr;
  errno = 0;
  double ms = strtod(p, &end);
  if (end == p || errno) return "period: a number of milliseconds";
  end = (char*)SkipBlanks(end);
  if (*end && *end != '\r' && *end != '\n') return "unexpected text after the period";
  if (!IdStatsExpectedFromMs(ms, us)) return "period out of range (0.001 to 3600000 ms)";
  *id = (uint32_t)value;
  return nullptr;
}

bool IdExpectRead(const char* path, IdExpectations* out, char* error, size_t errorSize) {
  const char* why = nullptr;
  const int fd = UserFileOpen(path, O_RDONLY, 0, &why);
  FILE* f = fd >= 0 ? fdopen(fd, "r") : nullptr;
  if (!f) {
    snprintf(error, errorSize, "%s", fd >= 0 ? strerror(errno) : why);
    if (fd >= 0) close(fd);
    return false;
  }
  IdExpectations read{};
  char line[kExpectLineMax];
  int number = 0;
  bool ok = true;
  while (ok && fgets(line, sizeof(line), f)) {
    ++number;
    size_t len = strlen(line);
    if (len == sizeof(line) - 1 && line[len - 1] != '\n' && !feof(f)) {
      ok = LineError(error, errorSize, number, "line too long");
      break;
    }
    const char* p = SkipBlanks(line);
    if (*p == '#' || *p == '\n' || *p == '\r' || *p == 0) continue;
    uint32_t id, us;
    bool extended = false;
    if (const char* reason = ParseLine(p, &id, &extended, &us))
      ok = LineError(error, errorSize, number, reason);
    else if (extended)
      read.extended.push_back({id, us});
    else
      read.us[id] = us;
  }
  // By identifier, the last line of each kept.
  std::stable_sort(read.extended.begin(), read.extended.end(),
                   [](const IdExpectExtended& a, const IdExpectExtended& b) { return a.id < b.id; });
  auto last = std::unique(read.extended.rbegin(), read.extended.rend(),
                          [](const IdExpectExtended& a, const IdExpectExtended& b) { return a.id == b.id; });
  read.extended.erase(read.extended.begin(), last.base());
  if (ok && ferror(f)) {
    snprintf(error, errorSize, "read error");
    ok = false;
  }
  fclose(f);
  if (ok) *out = read;
  return ok;
}

// A period the file keeps: set or learned; the database gives its own again.
static bool Written(const IdStat& s) { return s.expectedUs && s.expectedSet != kIdExpectDatabase; }

bool IdExpectWrite(const char* path, const IdStatsTable& table, char* error, size_t errorSize) {
  // The new file is renamed over the old one: what is there must be a regular file or nothing.
  struct stat info;
  const char* why = nullptr;
  if (UserFileCheck(path, &info, &why) < 0) {
    snprintf(error, errorSize, "%s", why);
    return false;
  }
  std::string temp = std::string(path) + ".XXXXXX";
  int fd = platTempFile(temp.data(), 0);
  if (fd < 0) {
    snprintf(error, errorSize, "%s", strerror(errno));
    return false;
  }
  FILE* f = fdopen(fd, "w");
  if (!f) {
    close(fd);
    unlink(temp.c_str());
    snprintf(error, errorSize, "%s", strerror(errno));
    return false;
  }
  fprintf(f, "# torvik expected periods: ID PERIOD_MS\n");
  for (int id = 0; id < kIdCount; ++id)
    if (Written(table.ids[id])) fprintf(f, "%03X %.3f\n", id, table.ids[id].expectedUs / 1000.0);
  std::vector<const IdOther*> extended;
  for (uint32_t i = 0; i < table.otherCount; ++i)
    if (table.others[i].kind == kIdKindExtended && Written(table.others[i].stat)) extended.push_back(&table.others[i]);
  std::sort(extended.begin(), extended.end(), [](const IdOther* a, const IdOther* b) { return a->id < b->id; });
  for (const IdOther* o : extended) fprintf(f, "%08X %.3f\n", (unsigned)o->id, o->stat.expectedUs / 1000.0);
  bool ok = fflush(f) == 0 && !ferror(f) && platFileSync(fileno(f)) == 0;
  int savedErrno = errno;
  ok = fclose(f) == 0 && ok;
  if (ok && platFileReplace(temp.c_str(), path) != 0) {
    savedErrno = errno;
    ok = false;
  }
  if (!ok) {
    unlink(temp.c_str());
    snprintf(error, errorSize, "%s", strerror(savedErrno ? savedErrno : EIO));
  }
  return ok;
}

void IdExpectApply(const IdExpectations& expect, IdStatsTable* table) {
  for (int id = 0; id < kIdCount; ++id) {
    const IdStat& s = table->ids[id];
    if (expect.us[id])
      IdStatsSetExpected(table, (uint16_t)id, expect.us[id]);
    else if (s.expectedSet == kIdExpectSet)
      IdStatsSetExpected(table, (uint16_t)id, 0);  // set before, not in the file: learnt again
  }
  for (uint32_t i = 0; i < table->otherCount; ++i) {
    IdOther& o = table->others[i];
    if (o.kind != kIdKindExtended || o.stat.expectedSet != kIdExpectSet) continue;
    const auto in = std::lower_bound(expect.extended.begin(), expect.extended.end(), o.id,
                                     [](const IdExpectExtended& e, uint32_t id) { return e.id < id; });
    if (in == expect.extended.end() || in->id != o.id) IdStatsSetExpectedOf(table, o.id, o.kind, 0, kIdExpectSet);
  }
  for (const IdExpectExtended& e : expect.extended) IdStatsSetExpectedOf(table, e.id, kIdKindExtended, e.us, kIdExpectSet);
}
