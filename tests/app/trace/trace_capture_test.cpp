// Triggered capture: the files hold exactly the frames before the trigger, the trigger frame and
// the frames after it, also when the trigger comes before the frames before have, when
// triggers come closer together than the frames after, when the count is reached and when
// the capture stops part way; the trigger words and the supervision and bus-state triggers.
#include "app/trace/trace_capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/trace/trace_reader.h"
#include "tests/app/trace/trace_test_support.h"

namespace {

// Frame n of the stream: identifier 0x100, its number in the first four data bytes; the
// frames at the trigger places have identifier 0x7FF.
CanFrame Numbered(uint32_t n, bool trigger = false) {
  return ClassicFrame(1700000000000000ull + n * 100, trigger ? 0x7FF : 0x100, false, 4,
                      {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
}

// The numbers of a trace file's frames, in order; -1 entries for frames of another form.
std::vector<long> NumbersIn(const std::string& path) {
  std::unique_ptr<TraceReader> r(new TraceReader);
  std::vector<long> numbers;
  if (!TraceReaderOpen(r.get(), path.c_str(), TRACE_FORMAT_NONE, nullptr, nullptr)) return {-2};
  CanFrame f;
  while (TraceReaderNext(r.get(), &f) == TRACE_NEXT_FRAME)
    numbers.push_back(f.frame.len == 4 ? long(f.frame.data[0] | f.frame.data[1] << 8 | f.frame.data[2] << 16) : -1);
  TraceReaderClose(r.get());
  return numbers;
}

std::vector<long> Range(long first, long last) {
  std::vector<long> v;
  for (long n = first; n <= last; ++n) v.push_back(n);
  return v;
}

struct CaptureRun {
  std::unique_ptr<TraceCapture> cap = std::make_unique<TraceCapture>();
  TempDir dir;
  std::string path = dir / "cap.log";

  bool Start(const char* trigger, uint32_t pre, uint32_t post, uint32_t count = 0, const char* file = nullptr) {
    char error[kCaptureErrorMax];
    const std::string p = file ? dir / file : path;
    const int ok = TraceCaptureStart(cap.get(), nullptr, {trigger, nullptr, pre, post, p.c_str(), TraceFormatOfPath(p.c_str()), count},
                                     error, sizeof error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  // Frames 0 .. frames-1, those numbered in triggers with identifier 0x7FF.
  void Feed(uint32_t frames, std::vector<uint32_t> triggers, uint32_t from = 0) {
    for (uint32_t n = from; n < frames; ++n) {
      bool t = false;
      for (uint32_t at : triggers) t = t || at == n;
      TraceCaptureTake(cap.get(), Numbered(n, t), nullptr);
    }
  }
  std::string File(uint32_t k) {
    char p[kCapturePathMax];
    TraceCaptureNumberedPath(path.c_str(), k, p, sizeof p);
    return p;
  }
};

TEST(TraceCapture, FramesBeforeTheTriggerAndAfterItExactly) {
  const struct {
    const char* name;
    uint32_t pre, post, frames;
    std::vector<uint32_t> triggers;
    std::vector<std::vector<long>> files;
  } cases[] = {
      {"middle", 100, 50, 1000, {500}, {Range(400, 550)}},
      {"before the frames before have come", 100, 50, 1000, {3}, {Range(0, 53)}},
      {"first frame", 10, 5, 100, {0}, {Range(0, 5)}},
      {"no frames before or after", 0, 0, 100, {42}, {{42}}},
      // A trigger among the frames after is one of them; the capture arms after its last
      // frame, so the trigger right after it starts the next one, with frames before that the
      // first capture holds too.
      {"closer together than the frames after", 20, 50, 1000, {300, 320, 349, 351},
       {Range(280, 350), Range(331, 401)}},
      {"the frame after the last is a trigger", 5, 3, 100, {10, 14}, {Range(5, 13), Range(9, 17)}},
  };
  for (const auto& c : cases) {
    CaptureRun run;
    ASSERT_TRUE(run.Start("id=7FF", c.pre, c.post));
    run.Feed(c.frames, c.triggers);
    TraceCaptureStop(run.cap.get());
    EXPECT_EQ(TraceCaptureWritten(*run.cap), c.files.size()) << c.name;
    for (size_t k = 0; k < c.files.size(); ++k) EXPECT_EQ(NumbersIn(run.File(uint32_t(k + 1))), c.files[k]) << c.name << " file " << k + 1;
    EXPECT_NE(access(run.File(uint32_t(c.files.size() + 1)).c_str(), F_OK), 0) << c.name;
  }
}

TEST(TraceCapture, CountEndsTheCapturesAndAStopWritesTheOneInProgress) {
  CaptureRun counted;
  ASSERT_TRUE(counted.Start("id=7FF", 2, 2, 2));
  counted.Feed(100, {10, 20, 30, 40});
  TraceCaptureStop(counted.cap.get());
  EXPECT_EQ(TraceCaptureWritten(*counted.cap), 2u);
  EXPECT_EQ(NumbersIn(counted.File(2)), Range(18, 22));
  EXPECT_NE(access(counted.File(3).c_str(), F_OK), 0);

  CaptureRun stopped;
  ASSERT_TRUE(stopped.Start("id=7FF", 3, 100, 0, "part.asc"));
  stopped.Feed(50, {40});
  TraceCaptureStop(stopped.cap.get());
  EXPECT_EQ(NumbersIn(stopped.dir / "part.asc"), Range(37, 49));
}

TEST(TraceCapture, TriggerTimeNamesInTheCurrentFolderNumberedWhenTaken) {
  CaptureRun run;
  char before[4096];
  ASSERT_TRUE(getcwd(before, sizeof before));
  ASSERT_EQ(chdir(run.dir.path.c_str()), 0);
  char error[kCaptureErrorMax];
  ASSERT_TRUE(TraceCaptureStart(run.cap.get(), nullptr, {"id=7FF", nullptr, 1, 1, nullptr, TRACE_FORMAT_ASC, 0}, error, sizeof error));
  run.Feed(20, {5, 10});  // both within the same second
  TraceCaptureStop(run.cap.get());
  ASSERT_EQ(chdir(before), 0);
  const time_t t = 1700000000;
  tm local{};
  localtime_r(&t, &local);
  char name[64];
  strftime(name, sizeof name, "trigger-%Y%m%d-%H%M%S", &local);
  EXPECT_EQ(NumbersIn(run.dir / (std::string(name) + ".asc").c_str()), Range(4, 6));
  EXPECT_EQ(NumbersIn(run.dir / (std::string(name) + "-2.asc").c_str()), Range(9, 11));
  char file[kCapturePathMax], err[kCaptureErrorMax];
  TraceCaptureLast(run.cap.get(), file, sizeof file, err, sizeof err);
  EXPECT_EQ(std::string(file), std::string(name) + "-2.asc");
  EXPECT_STREQ(err, "");
}

TEST(TraceCapture, TriggerWords) {
  const char* const kLateUsage = "late= takes an identifier in hex: 11-bit, e.g. late=100, or 29-bit in 8 digits, e.g. late=18FEF100";
  const struct {
    const char* text;
    int kind;  // -1: refused with error
    uint32_t id;
    bool extended;
    const char* error;
  } cases[] = {
      {"error", TRIGGER_ERROR_FRAME, 0, false, ""},
      {" STATE ", TRIGGER_BUS_STATE, 0, false, ""},
      {"late=0x100", TRIGGER_LATE, 0x100, false, ""},
      {"missing=7ff", TRIGGER_MISSING, 0x7FF, false, ""},
      {"late=18FEF100", TRIGGER_LATE, 0x18FEF100, true, ""},
      {"missing=0x1fffffff", TRIGGER_MISSING, 0x1FFFFFFF, true, ""},
      {"late=00000100", TRIGGER_LATE, 0x100, true, ""},
      {"kind=err and dir=rx", TRIGGER_FILTER, 0, false, ""},
      {"late=800", -1, 0, false, kLateUsage},
      {"late=18FEF1", -1, 0, false, kLateUsage},
      {"late=20000000", -1, 0, false, kLateUsage},
      {"late=118FEF100", -1, 0, false, kLateUsage},
      {"missing=", -1, 0, false, "missing= takes an identifier in hex: 11-bit, e.g. missing=100, or 29-bit in 8 digits, e.g. missing=18FEF100"},
      {"late=1 2", -1, 0, false, kLateUsage},
      {"", -1, 0, false, "no trigger: an expression, error, state, late=ID or missing=ID"},
      {"errors", -1, 0, false, "expected a term such as id=100, not 'errors' at 1"},
  };
  for (const auto& c : cases) {
    TraceTrigger t{};
    char error[kCaptureErrorMax] = "";
    EXPECT_EQ(TraceTriggerParse(c.text, nullptr, &t, error, sizeof error), c.kind >= 0) << c.text;
    EXPECT_STREQ(error, c.error) << c.text;
    if (c.kind >= 0) {
      EXPECT_EQ(t.kind, c.kind) << c.text;
      EXPECT_EQ(t.id, c.id) << c.text;
      EXPECT_EQ(t.extended, c.extended) << c.text;
    }
  }
  std::unique_ptr<TraceCapture> cap = std::make_unique<TraceCapture>();
  char error[kCaptureErrorMax];
  EXPECT_FALSE(TraceCaptureStart(cap.get(), nullptr, {"error", nullptr, kCaptureFramesMax + 1, 0, "/tmp/x.log", TRACE_FORMAT_LOG, 0}, error, sizeof error));
  EXPECT_STREQ(error, "frames before and after: at most 1000000 each");
}

// A controller error frame with its state bits and counters, as the card reports a change.
CanFrame StateFrame(uint32_t n, uint8_t stateBits, uint8_t tec) {
  CanFrame f = KindFrame(1700000000000000ull + n * 100, 0x04 | 0x200, ADS841_FRAME_ERROR, {0, stateBits, 0, 0, 0, 0, tec, 0});
  return f;
}

TEST(TraceCapture, SupervisionAndBusStateTriggers) {
  // The watched identifier every 10 ms with an expected period of 10 ms; it pauses 25 ms (late)
  // at frame 20 and 50 ms (missing, while another goes on every 2 ms) after frame 40. The same
  // for a 29-bit identifier, its period in the statistics' hash table, beside an 11-bit frame
  // and a 29-bit FD frame of the same number that come on time throughout: neither is the
  // watched identifier, and the watched identifier's number as an 11-bit one has no period.
  const struct {
    const char* trigger;
    uint32_t id;
    bool extended;
    bool late;  // else missing
  } cases[] = {{"late=100", 0x100, false, true},
               {"missing=100", 0x100, false, false},
               {"late=18FEF100", 0x18FEF100, true, true},
               {"missing=0x18FEF100", 0x18FEF100, true, false},
               {"late=00000100", 0x100, true, true}};
  for (const auto& c : cases) {
    auto stats = CanIdStatsCreate();
    ASSERT_TRUE(IdStatsSetExpectedOf(&stats->table, c.id, c.extended ? kIdKindExtended : kIdKindClassic, 10000, kIdExpectSet));
    const CanFrame watched = c.extended ? KindFrame(0, c.id, ADS841_FRAME_EXTENDED, {0, 0, 0, 0}) : ClassicFrame(0, c.id, false, 4);
    std::vector<CanFrame> frames;
    uint64_t t = 1700000000000000ull;
    for (int n = 0; n < 60; ++n) {
      t += n == 20 ? 25000 : n == 41 ? 50000 : 10000;
      if (n == 41)
        for (int k = 1; k < 25; ++k) frames.push_back(ClassicFrame(t - 50000 + k * 2000, 0x200, false, 1, {uint8_t(k)}));
      // Frames of the same number in other kinds, every 10 ms without a pause.
      const uint64_t other = 1700000000000000ull + (n + 1) * 10000 + 500;
      if (c.extended) {
        frames.push_back(ClassicFrame(other, c.id & ADS841_ID_STANDARD_MAX, false, 1, {uint8_t(n)}));
        frames.push_back(KindFrame(other + 100, c.id, ADS841_FRAME_EXTENDED | ADS841_FRAME_FD, std::vector<uint8_t>(12, uint8_t(n))));
      } else {
        frames.push_back(KindFrame(other, c.id, ADS841_FRAME_EXTENDED, {uint8_t(n)}));
      }
      CanFrame f = watched;
      f.frame.timeUs = t;
      f.frame.data[0] = uint8_t(n);
      frames.push_back(f);
    }
    std::sort(frames.begin(), frames.end(), [](const CanFrame& a, const CanFrame& b) { return a.frame.timeUs < b.frame.timeUs; });
    // The trigger frame: the late one, or the first frame of any identifier after 3 silent
    // periods of the watched one.
    size_t trigger = 0;
    const uint64_t lateAt = 1700000000000000ull + 21 * 10000 + 15000;
    const uint64_t silentFrom = 1700000000000000ull + 41 * 10000 + 15000 + 30000;
    for (size_t i = 0; i < frames.size() && !trigger; ++i) {
      const bool isWatched = frames[i].frame.id == c.id && frames[i].frame.flags == watched.frame.flags;
      if (c.late ? isWatched && frames[i].frame.timeUs == lateAt : frames[i].frame.timeUs > silentFrom) trigger = i;
    }
    ASSERT_NE(trigger, 0u) << c.trigger;
    CaptureRun run;
    ASSERT_TRUE(run.Start(c.trigger, 1, 0, 1));
    for (const CanFrame& f : frames) {
      {
        std::lock_guard<std::mutex> guard(stats->lock);
        IdStatsFrameOf(&stats->table, f.frame, f.frame.timeUs);
      }
      TraceCaptureTake(run.cap.get(), f, stats.get());
    }
    TraceCaptureStop(run.cap.get());
    std::unique_ptr<TraceReader> r(new TraceReader);
    ASSERT_TRUE(TraceReaderOpen(r.get(), run.path.c_str(), TRACE_FORMAT_NONE, nullptr, nullptr)) << c.trigger;
    CanFrame got[2];
    ASSERT_EQ(TraceReaderNext(r.get(), &got[0]), TRACE_NEXT_FRAME) << c.trigger;
    ASSERT_EQ(TraceReaderNext(r.get(), &got[1]), TRACE_NEXT_FRAME) << c.trigger;
    EXPECT_EQ(TraceFrameText(got[1]), TraceFrameText(frames[trigger])) << c.trigger;
    EXPECT_EQ(TraceFrameText(got[0]), TraceFrameText(frames[trigger - 1])) << c.trigger;
    TraceReaderClose(r.get());
  }

  // Error frames: warning (a change), warning again (none), passive (a change).
  CaptureRun state;
  ASSERT_TRUE(state.Start("state", 0, 0));
  TraceCaptureTake(state.cap.get(), StateFrame(1, 0x04, 96), nullptr);
  TraceCaptureTake(state.cap.get(), StateFrame(2, 0x04, 100), nullptr);
  TraceCaptureTake(state.cap.get(), StateFrame(3, 0x10, 128), nullptr);
  TraceCaptureStop(state.cap.get());
  EXPECT_EQ(TraceCaptureWritten(*state.cap), 2u);
  EXPECT_EQ(NumbersIn(state.File(2)), std::vector<long>{-1});
}

}  // namespace
