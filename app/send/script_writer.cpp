// script_writer.cpp - ScriptWrite: saves a port's send list and run settings.
//
//   Output         formatting into the file, the layout of the list and its settings
//   Saving         the target behind links, the backup copy, the replacing rename
//
// The target is never moved away: the new content is written completely to a temporary file
// beside the real target, flushed and synced, and then renamed over it, so that the name holds
// the old or the new content at every instant. The backup is a copy of the old content, made
// beside it under a temporary name first and renamed to target + ".bak" only once the target
// has been replaced and the directory synced; until then the older backup stays. A failure at
// any step undoes the steps before it. Lines end with CR LF, the line end of the file format.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "Common/clib/common_lib.h"
#include "Common/clib/time_text.h"
#include "ads841/msg_image.h"
#include "app/send/script_file.h"
#include "app/send/send_list.h"
#include "plat/files.h"
#include "plat/path_rules.h"

namespace {

constexpr char kScriptFileLineEnd[] = "\r\n";
constexpr char kTempPrefix[] = "msc";
constexpr char kTempUnique[] = "XXXXXX";
constexpr char kTempSuffix[] = ".tmp";
constexpr char kBackupSuffix[] = ".bak";

size_t DefaultWrite(const void* data, size_t size, FILE* file) { return fwrite(data, 1, size, file); }

int DefaultSync(FILE* file) {
  if (fflush(file) != 0) return -1;
  return platFileSync(fileno(file));
}

int DefaultSetMode(FILE* file, unsigned mode) { return platFileSetMode(fileno(file), mode); }

int DefaultRename(const char* from, const char* to) { return platFileReplace(from, to); }

int DefaultSyncDirectory(const char* directory) { return platDirectorySync(directory); }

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
    if (run && scriptFileSys.write(p, run, out->file) != run) out->ok = false;
    if (nl && out->ok) {
      size_t endLength = strlen(out->lineEnd);
      if (scriptFileSys.write(out->lineEnd, endLength, out->file) != endLength) out->ok = false;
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
  uint8_t image[ADS841_MSG_SIZE];
  SendItemImage(item, image);
  MsgFields m = MsgImageUnpack(image);
  Put(out, "%c (%X %X %d %d)", item->state.load() == SEND_ITEM_ACTIVE ? 'U' : 'N', unsigned(m.id >> 3),
      unsigned(m.id & 7), int(m.rtr), int(m.dlc));
  for (int i = 0; i < MsgDataLength(m.dlc); ++i) Put(out, i == 0 ? " (%02X" : " %02X", unsigned(m.data[i]));
  if (m.dlc) Put(out, ")");
  PutTime(out, " %s\n", item->delayMs.load());
}

}  // namespace

const ScriptFileSysCalls kScriptFileSysDefault = {
    .write = DefaultWrite,
    .sync = DefaultSync,
    .setMode = DefaultSetMode,
    .rename = DefaultRename,
    .syncDirectory = DefaultSyncDirectory,
};
ScriptFileSysCalls scriptFileSys = kScriptFileSysDefault;

void ScriptFileSysRestore() { scriptFileSys = kScriptFileSysDefault; }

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

// ==== Saving ================================================================================

namespace {

constexpr unsigned kPermissionBits = 07777;
constexpr size_t kCopyChunk = 65536;

std::string DirectoryOf(const std::string& path) { return platPathFolder(path); }

// A new file beside target under a temporary name, opened for writing with the given mode. The
// name is made here rather than by MakeTempFileName, whose names end at 260 characters: a
// folder may lie as deep as the system's paths go.
FILE* CreateBeside(const std::string& target, unsigned mode, std::string* name) {
  std::string temp = DirectoryOf(target);
  if (!platIsPathSeparator(temp.back())) temp += platPathSeparator();
  temp += std::string(kTempPrefix) + kTempUnique + kTempSuffix;
  const int fd = platTempFile(temp.data(), int(sizeof kTempSuffix - 1));
  if (fd < 0) {
    ScriptFailureSet("%s", strerror(errno));
    ReportError("MakeTempFileName", CLIB_ERR_EXCEPTION);
    return nullptr;
  }
  close(fd);
  *name = temp;
  FILE* file = fopen(temp.c_str(), "wb");
  if (file && scriptFileSys.setMode(file, mode) == 0) return file;
  ScriptFailureSet("%s", strerror(errno));
  if (file) fclose(file);
  unlink(temp.c_str());
  ReportError("Write file", CLIB_ERR_NO_DATA_ACCESS);
  return nullptr;
}

// Syncs and closes a file written through the table; true when everything reached the disk.
bool Finish(FILE* file, bool ok) {
  ok = scriptFileSys.sync(file) == 0 && ok;
  return fclose(file) == 0 && ok;
}

// Copies the old target into a new file beside it (the backup to be).
bool CopyInto(const std::string& source, FILE* to) {
  const int fd = UserFileOpen(source.c_str(), O_RDONLY, 0, nullptr);
  FILE* from = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (!from) {
    if (fd >= 0) close(fd);
    return false;
  }
  bool ok = true;
  char buffer[kCopyChunk];
  for (size_t n; ok && (n = fread(buffer, 1, sizeof buffer, from)) > 0;)
    ok = scriptFileSys.write(buffer, n, to) == n;
  ok = ok && !ferror(from);
  fclose(from);
  return ok;
}

}  // namespace

int ScriptWrite(const char* path, SendList* list) {
  if (!path || !*path) return 0;
  std::string target;
  if (!platResolveLinks(path, &target)) {
    ScriptFailureSet("%s", strerror(errno));
    LogMessage("Write file: can`t follow the link \"%s\" (%s)", path, ScriptFailure());
    return 0;
  }
  struct stat info;
  const char* why = nullptr;
  const int found = UserFileCheck(target.c_str(), &info, &why);
  if (found < 0) {
    LogMessage("Write file: \"%s\" is not a regular file, nothing saved", path);
    ScriptFailureSet("%s", why);
    return 0;
  }
  const bool hadTarget = found > 0;
  unsigned mode = hadTarget ? unsigned(info.st_mode) & kPermissionBits : platNewFileMode();
  // Temporary files go beside the target, so that the renames stay on one file system.
  std::string directory = DirectoryOf(target);

  std::string temp;
  errno = 0;  // a failure below that sets none is still told apart
  FILE* file = CreateBeside(target, mode, &temp);
  if (!file) return 0;
  bool ok = Finish(file, ScriptWriteStream(file, list, kScriptFileLineEnd) != 0);

  // The copy of the old content that becomes the backup; the older backup stays until the end.
  std::string copy;
  if (ok && hadTarget) {
    FILE* backup = CreateBeside(target, mode, &copy);
    if (!backup) {
      unlink(temp.c_str());
      return 0;
    }
    ok = Finish(backup, CopyInto(target, backup));
  }
  bool replaced = ok && scriptFileSys.rename(temp.c_str(), target.c_str()) == 0;
  ok = replaced && scriptFileSys.syncDirectory(directory.c_str()) == 0;
  if (ok && hadTarget) ok = scriptFileSys.rename(copy.c_str(), (target + kBackupSuffix).c_str()) == 0;
  if (!ok) {
    ScriptFailureSet("%s", errno ? strerror(errno) : "not everything written");
    // Undo: the old content goes back under the target's name (one rename, the name never
    // vanishes); a file that did not exist before is removed again.
    if (replaced) {
      if (hadTarget)
        scriptFileSys.rename(copy.c_str(), target.c_str());
      else
        unlink(target.c_str());
    } else {
      unlink(temp.c_str());
    }
    if (!copy.empty()) unlink(copy.c_str());
    ReportError("Write file", CLIB_ERR_NO_DATA_ACCESS);
    return 0;
  }
  return 1;
}
