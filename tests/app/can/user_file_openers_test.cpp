// Every reader and writer of a file the user names (expected periods, scripts, traces read and
// recorded) takes a regular file or a new one only, refuses a FIFO or a folder at once with the
// same reason, and never waits on the name.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/can/id_expect_file.h"
#include "app/can/port.h"
#include "app/send/script_file.h"
#include "app/send/send_list.h"
#include "app/trace/trace_format.h"
#include "app/trace/trace_reader.h"

namespace {

struct Outcome {
  bool ok;
  std::string reason;
};

Outcome ExpectRead(const char* path) {
  auto expect = std::make_unique<IdExpectations>();
  char error[200] = "";
  const bool ok = IdExpectRead(path, expect.get(), error, sizeof error);
  return {ok, error};
}

Outcome ExpectSave(const char* path) {
  auto table = std::make_unique<IdStatsTable>();
  char error[200] = "";
  const bool ok = IdExpectWrite(path, *table, error, sizeof error);
  return {ok, error};
}

Outcome Script(const char* path, bool save) {
  auto list = std::make_unique<SendList>();
  SendListInit(list.get());
  ScriptFailureSet("%s", "");
  const int result = save ? ScriptWrite(path, list.get()) : ScriptRead(path, list.get());
  Outcome out{save ? result == 1 : result != SCRIPT_READ_NOTHING, ScriptFailure()};
  SendListDestroy(list.get());
  return out;
}

Outcome TraceRead(const char* path) {
  std::string said;
  TraceReader r{};
  const int opened = TraceReaderOpen(&r, path, TRACE_FORMAT_LOG, [](void* user, const char* text) { *static_cast<std::string*>(user) += text; }, &said);
  if (opened) TraceReaderClose(&r);
  return {opened == 1, said};
}

Outcome TraceRecord(const char* path) {
  auto w = std::make_unique<TraceWriter>();
  const int opened = TraceWriterOpen(w.get(), path, TRACE_FORMAT_LOG);
  Outcome out{opened == 1, opened ? "" : TraceWriterErrorText(w.get())};
  if (opened) TraceWriterClose(w.get());
  return out;
}

struct Opener {
  const char* name;
  bool writes;  // a missing name is created
  std::function<Outcome(const char*)> run;
};

const Opener kOpeners[] = {
    {"expected periods Load", false, ExpectRead},
    {"expected periods Save", true, ExpectSave},
    {"script Open", false, [](const char* p) { return Script(p, false); }},
    {"script Save As", true, [](const char* p) { return Script(p, true); }},
    {"trace read", false, TraceRead},
    {"trace REC", true, TraceRecord},
};

std::string Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos ? "" : "\"" + text + "\" lacks \"" + part + "\"";
}

TEST(UserFileOpeners, OnlyRegularFilesWithoutWaiting) {
  char pattern[] = "/tmp/torvik_openers_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  for (const Opener& o : kOpeners) {
    // Names of their own for each opener: a faulty one may put a file in the FIFO's place.
    const std::string folder = dir + "/" + o.name, fifo = folder + "/pipe.log", missing = folder + "/missing.log";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
      std::string path;
      bool refused;  // not a regular file
    } targets[] = {{fifo, true}, {folder, true}, {missing, false}};
    for (const auto& t : targets) {
      SCOPED_TRACE(std::string(o.name) + " " + t.path);
      auto call = std::async(std::launch::async, [&] { return o.run(t.path.c_str()); });
      if (call.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Blocked in the open: the other end releases it, so that the test can end. A reader
        // then meets the end of the file; a writer's lines go into the pipe held open here.
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        call.wait();
        close(reader);
        ADD_FAILURE() << "the open waited on the FIFO";
      }
      const Outcome out = call.get();
      struct stat st;
      if (t.refused) {
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(Contains(out.reason, "not a regular file"), "");
        // Nothing was put in its place.
        ASSERT_EQ(stat(t.path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, t.path == fifo ? unsigned(S_IFIFO) : unsigned(S_IFDIR));
      } else if (o.writes) {
        EXPECT_TRUE(out.ok) << out.reason;
        EXPECT_TRUE(stat(missing.c_str(), &st) == 0 && S_ISREG(st.st_mode));
      } else {
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(Contains(out.reason, strerror(ENOENT)), "");
      }
      unlink(missing.c_str());
    }
  }
  EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

}  // namespace
