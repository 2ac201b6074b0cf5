// script_writer.cpp - ScriptWrite: saves a port's send list and run settings.
//
// The file is written completely to a temporary file beside the target, flushed and synced to
// the disk, and only then takes the target's place by a rename; the previous target becomes
// target + ".bak". A failure at any step leaves the target and its backup as they were.
// Lines end with CR LF, the line end of the file format.
#include <stdarg.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "Common/clib/common_lib.h"
#include "Common/clib/file_helpers.h"
#include "Common/clib/time_text.h"
#include "app/can/port.h"
#include "app/send/script_file.h"
#include "app/send/send_list.h"

namespace {

constexpr char kScriptFileLineEnd[] = "\r\n";
constexpr char kTempPrefix[] = "msc";
constexpr char kBackupSuffix[] = ".bak";

size_t DefaultWrite(const void* data, size_t size, FILE* file) { return fwrite(data, 1, size, file); }

int DefaultSync(FILE* file) {
  if (fflush(file) != 0) return -1;
  return fsync(fileno(file));
}

int DefaultRename(const char* from, const char* to) { return rename(from, to); }

struct ScriptOut {
  FILE* file;
  const char* lineEnd;
  bool ok;
};

// Formats one piece of text; every "\n" becomes the output's line end. A write that writes
// nothing ends the output.
__attribute__((format(printf, 2, 3))) void Put(ScriptOut* out, const char* format, ...) {
  if (!out->ok) return;
  char text[512];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length < 0 || size_t(length) >= sizeof text) {
    out->ok = false;
    return;
  }
  const char* p = text;
  while (*p && out->ok) {
    const char* nl = strchr(p, '\n');
    size_t run = nl ? size_t(nl - p) : strlen(p);
    if (run && gScriptFileCalls.write(p, run, out->file) != run) out->ok = false;
    if (nl && out->ok) {
      size_t endLength = strlen(out->lineEnd);
      if (gScriptFileCalls.write(out->lineEnd, endLength, out->file) != endLength) out->ok = false;
    }
    p += run + (nl ? 1 : 0);
  }
}

void PutTime(ScriptOut* out, const char* format, uint32_t ms) {
  char text[kTimeTextSize];
  TimeTextFormat(ms, text, sizeof text);
  Put(out, format, text);
}

void PutItem(ScriptOut* out, const SendItem* item) {
  // Written from the frame image: exactly what goes on the bus, in the ranges the reader takes.
  const uint8_t* frame = item->frame;
  int dlen = frame[1] & 0x0F;
  Put(out, "%c (%X %X %d %d)", item->state.load() == SEND_ITEM_ACTIVE ? 'U' : 'N', unsigned(frame[0]),
      unsigned(frame[1] >> 5), (frame[1] >> 4) & 1, dlen);
  for (int i = 0; i < dlen; ++i) Put(out, i == 0 ? " (%02X" : " %02X", unsigned(frame[2 + i]));
  if (dlen) Put(out, ")");
  PutTime(out, " %s\n", item->delayMs.load());
}

}  // namespace

ScriptFileCalls gScriptFileCalls = {DefaultWrite, DefaultSync, DefaultRename};

int ScriptWriteStream(FILE* file, SendList* list, const char* lineEnd) {
  ScriptOut out{file, lineEnd, true};
  Put(&out,
      ";script file\n;ID transfer code\t: (ID8 ID3 RTR1 DLen) or raw (ID16)\n"
      ";Data transfer code\t: (data8 data8 data8 data8 ... data8), count = 0-8\n\n");
  PutTime(&out, "DELAY=%s\n", list->beginDelayMs.load());
  Put(&out,
      "LOOP=%d\nBACKWARD=%d\nERROR=%d\t; Response on an error of data transfer: 0 - to stop; 1 - up to success; "
      "2 - next msg send\nWait=%d\t; for future use\n\n\nDATA\n",
      int(list->loop.load()), int(list->backward.load()), int(list->errorPolicy.load()), int(list->wait.load()));

  std::lock_guard<std::recursive_mutex> guard(list->lock);
  const SendItem* blockEnd = nullptr;
  bool search = true;
  for (SendItem* item = list->head; item && out.ok; item = item->next) {
    if (item->state.load() >= SEND_ITEM_REMOVED) continue;
    if (search && !blockEnd) {
      blockEnd = SendListFirstLoopEnd(item);
      if (!blockEnd) search = false;
    }
    if (blockEnd) {
      // A removed block start (a run has yet to purge it) hands over to the next live line.
      SendItem* start = blockEnd->loopStart.load();
      if (start && start->state.load() >= SEND_ITEM_REMOVED) start = SendListNextLive(start, blockEnd);
      if (start == item) Put(&out, "LOOP %d\n", int(blockEnd->loopCount.load()));
    }
    PutItem(&out, item);
    if (item == blockEnd) {
      Put(&out, "END\n");
      blockEnd = nullptr;
    }
  }
  return out.ok ? 1 : 0;
}

int ScriptWrite(const char* path, CanPort* port) {
  if (!path || !*path) return 0;
  // The temporary file goes beside the target, so that the final rename stays on one file
  // system.
  std::string hint = strchr(path, '/') ? std::string(path) : std::string("./") + path;
  char temp[kClibPathMax] = "";
  if (!MakeTempFileName(temp, hint.c_str(), kTempPrefix)) {
    ReportError("MakeTempFileName", CLIB_ERR_EXCEPTION);
    return 0;
  }
  bool ok = false;
  if (FILE* file = fopen(temp, "wb")) {
    ok = ScriptWriteStream(file, &port->send, kScriptFileLineEnd) != 0;
    ok = gScriptFileCalls.sync(file) == 0 && ok;
    ok = fclose(file) == 0 && ok;
  }
  if (ok) {
    // rename() replaces an older backup in one step, so a failure keeps it.
    std::string backup = std::string(path) + kBackupSuffix;
    bool hadTarget = access(path, F_OK) == 0;
    if (hadTarget && gScriptFileCalls.rename(path, backup.c_str()) != 0) {
      ok = false;
    } else if (gScriptFileCalls.rename(temp, path) != 0) {
      if (hadTarget) gScriptFileCalls.rename(backup.c_str(), path);
      ok = false;
    }
  }
  if (!ok) {
    unlink(temp);
    ReportError("Write file", CLIB_ERR_NO_DATA_ACCESS);
    return 0;
  }
  return 1;
}
