// Trace files: the line forms of both formats, the writer's whole-line guarantee on a failing
// disk and a removed file, the reader on good and bad input (streamed, with line numbers), and
// a trace as a send list (gaps as delays; saved as a script and read back unchanged).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ads841/msg_image.h"
#include "app/send/script_file.h"
#include "app/send/send_list.h"
#include "app/trace/trace_format.h"
#include "app/trace/trace_list.h"
#include "app/trace/trace_reader.h"
#include "tests/app/trace/trace_test_support.h"

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file, so a comparison
// with expected text fails rather than crashes. Binary mode keeps CR and NUL bytes as they are on
// disk.
std::string ReadAll(const std::string& path) {
  std::string text;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    fclose(f);
  }
  return text;
}

// The size comes from the string and not from a terminator, so text with embedded NUL bytes
// reaches the file whole. ASSERT_TRUE needs a function that returns void, and a failure here
// leaves this helper but not the calling test.
void WriteAll(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

// 2026-12-15 21:13:04.123456 UTC.
constexpr uint64_t kT0 = 1797369184123456ull;

// The defaults describe the common case, a frame without data received on port 1. Any nonzero rtr
// makes a remote frame, whose dlen is then a requested length with no bytes behind it.
CanFrame Frame(uint64_t timeUs, uint16_t id, uint8_t rtr, uint8_t dlen, std::vector<uint8_t> data = {},
               uint8_t dir = CAN_DIR_RX, uint16_t port = 1) {
  return ClassicFrame(timeUs, id, rtr != 0, dlen, data, dir, port);
}

// What one pass over a trace file gave. Frames are held as text, so a mismatch prints readably. If
// the file did not open, opened is 0, the frames stay empty and end keeps its zero value, so a
// test has to look at opened before it trusts end.
struct ReadResult {
  int opened;
  std::vector<std::string> frames;
  std::vector<std::string> messages;
  int end;
  TraceSkips kinds;  // frames of each kind but classic 11-bit ones
  uint64_t badLines;
};

// Callback for TraceReaderOpen: user is the ReadResult being filled, which therefore has to
// outlive the open reader. The text is copied into the vector, so it need not stay valid after the
// call.
void Collect(void* user, const char* text) { static_cast<ReadResult*>(user)->messages.push_back(text); }

// Opens, drains and closes one trace. With TRACE_FORMAT_NONE the format follows from the file
// name; a name without a usable extension needs the format passed in. A failed open returns early
// with the messages collected so far, and the reader is then neither read nor closed.
ReadResult ReadTrace(const std::string& path, int format = TRACE_FORMAT_NONE) {
  ReadResult result{};
  std::unique_ptr<TraceReader> r(new TraceReader);
  result.opened = TraceReaderOpen(r.get(), path.c_str(), format, Collect, &result);
  if (!result.opened) return result;
  CanFrame f;
  // The result that breaks the loop is kept in end, which is how a test tells a normal end of file
  // (TRACE_NEXT_END) from reading given up half way (TRACE_NEXT_FAILED).
  while ((result.end = TraceReaderNext(r.get(), &f)) == TRACE_NEXT_FRAME) {
    result.frames.push_back(TraceFrameText(f));
    if (!CanFrameIsClassic11(f)) TraceSkipsCount(&result.kinds, f);
  }
  // The count lives in the reader, so it is taken out before the reader is closed and freed.
  result.badLines = r->badLines;
  TraceReaderClose(r.get());
  return result;
}

// Times rise from frame to frame, so a round trip does not trigger the handling of times that run
// backwards. The values cover the edges of a classic frame: identifiers 0 and 7FF, one with a
// leading zero (0AB), remote frames with length 0 and 3, no data, data bytes 00 and FF, and both
// directions and ports. The last time, kT0 + 3999999, carries into the seconds: 184.123456 becomes
// 188.123455.
const std::vector<CanFrame> kFrames = {
    Frame(kT0, 0x123, 0, 8, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}),
    Frame(kT0 + 1, 0x7FF, 1, 0),
    Frame(kT0 + 1500, 0x000, 0, 0),
    Frame(kT0 + 2000001, 0x100, 1, 3, {}, CAN_DIR_TX, 2),
    Frame(kT0 + 3999999, 0x0AB, 0, 2, {0x00, 0xFF}, CAN_DIR_TX, 2),
};

// A length code above 8, which .asc lines keep and .log lines cannot.
const CanFrame kCodeFrame = Frame(kT0 + 4000000, 0x555, 0, 12, {1, 2, 3, 4, 5, 6, 7, 8});

// The expected side of a round trip: the same TraceFrameText that ReadTrace applies to the frames
// it reads, so both sides compare as strings.
std::vector<std::string> Described(const std::vector<CanFrame>& frames) {
  std::vector<std::string> out;
  for (const CanFrame& f : frames) out.push_back(TraceFrameText(f));
  return out;
}

// Gives 0 if the file cannot be opened, otherwise the result of the close. The results of the
// single adds can be ignored because a write failure sticks to the writer and makes
// TraceWriterClose return 0 as well, which FullDiskLeavesWholeLines checks.
int WriteFrames(const std::string& path, int format, const std::vector<CanFrame>& frames) {
  std::unique_ptr<TraceWriter> w(new TraceWriter);
  if (!TraceWriterOpen(w.get(), path.c_str(), format)) return 0;
  for (const CanFrame& f : frames) TraceWriterAdd(w.get(), f);
  return TraceWriterClose(w.get());
}

// ---- Line forms ------------------------------------------------------------------------------

TEST(TraceFormat, LinesOfBothFormats) {
  // One frame of each kind beyond the classic 11-bit ones, 10 microseconds apart: the first is at
  // kT0 + 10, hence .123466 in the .log line and 0.000466 in the .asc line. The order matters,
  // since the table below picks them by index and the error frame is the last.
  const std::vector<CanFrame> kinds = TraceKindFrames(kT0);
  // One frame with its expected line in both formats. The same frame differs in more than layout:
  // .log pads an 11-bit identifier to three digits and .asc does not (0AB against AB), .log marks
  // a sent frame with a trailing T where .asc has an Rx or Tx column, and an .asc error frame
  // loses its identifier and bytes.
  struct Case {
    CanFrame frame;
    const char* log;
    const char* asc;
  } cases[] = {
      {kFrames[0], "(1797369184.123456) port1 123#1122334455667788\n",
       "   0.000456 1  123             Rx   d 8 11 22 33 44 55 66 77 88\n"},
      {kFrames[1], "(1797369184.123457) port1 7FF#R\n", "   0.000457 1  7FF             Rx   r 0\n"},
      {kFrames[2], "(1797369184.124956) port1 000#\n", "   0.001956 1  0               Rx   d 0\n"},
      {kFrames[3], "(1797369186.123457) port2 100#R3 T\n", "   2.000457 2  100             Tx   r 3\n"},
      {kFrames[4], "(1797369188.123455) port2 0AB#00FF T\n", "   4.000455 2  AB              Tx   d 2 00 FF\n"},
      {kinds[0], "(1797369184.123466) port1 12345678#DEAD\n",
       "   0.000466 1  12345678x       Rx   d 2 DE AD\n"},
      {kinds[1], "(1797369184.123476) port1 01ABCDEF#R4\n",
       "   0.000476 1  1ABCDEFx        Rx   r 4\n"},
      {kinds[2], "(1797369184.123486) port1 123##5F0EFEEEDECEBEAE9E8E7E6E5\n",
       "   0.000486 CANFD   1 Rx        123                                   1 0 9 12 F0 EF EE ED EC EB EA E9 E8 E7 E6 E5        0    0     3000        0        0        0        0        0\n"},
      {kinds[3], "(1797369184.123496) port2 1FFFFFFF##601080F161D242B323940474E555C636A71787F868D949BA2A9B0B7BEC5CCD3DAE1E8EFF6FD040B121920272E353C434A51585F666D747B828990979EA5ACB3BA T\n",
       "   0.000496 CANFD   2 Tx   1FFFFFFFx                                   0 1 f 64 01 08 0F 16 1D 24 2B 32 39 40 47 4E 55 5C 63 6A 71 78 7F 86 8D 94 9B A2 A9 B0 B7 BE C5 CC D3 DA E1 E8 EF F6 FD 04 0B 12 19 20 27 2E 35 3C 43 4A 51 58 5F 66 6D 74 7B 82 89 90 97 9E A5 AC B3 BA        0    0     5000        0        0        0        0        0\n"},
      {kinds[4], "(1797369184.123506) port1 7FF##4\n",
       "   0.000506 CANFD   1 Rx        7FF                                   0 0 0  0        0    0     1000        0        0        0        0        0\n"},
      {kinds[5], "(1797369184.123516) port1 20000080#0000080000006002\n",
       "   0.000516 1  ErrorFrame\n"},
  };
  TraceLineStyle log{TRACE_FORMAT_LOG, 0, 0, ""};
  // Times in an .asc line count from the start of the trace, here kT0 cut to whole milliseconds
  // because the header date has no finer digits. 1797369184123456 becomes 1797369184123000, so the
  // first frame prints as 0.000456 and not 0.000000.
  TraceLineStyle asc{TRACE_FORMAT_ASC, kT0 / 1000 * 1000, 0, ""};
  for (const Case& c : cases) {
    char text[kTraceLineRoom];
    // TraceLineFormat returns the length of the line. Both arguments are evaluated before the
    // string is built, so text is already filled when the constructor copies from it.
    EXPECT_EQ(std::string(text, TraceLineFormat(log, c.frame, text, sizeof text)), c.log);
    EXPECT_EQ(std::string(text, TraceLineFormat(asc, c.frame, text, sizeof text)), c.asc);
  }
  // Only port 2 gets a name. The second check below shows that port 1 still prints its default,
  // port1.
  TraceStyleNamePort(&log, 2, "vcan0");
  char text[kTraceLineRoom];
  EXPECT_EQ(std::string(text, TraceLineFormat(log, kFrames[4], text, sizeof text)),
            "(1797369188.123455) vcan0 0AB#00FF T\n");
  EXPECT_EQ(std::string(text, TraceLineFormat(log, kFrames[0], text, sizeof text)),
            "(1797369184.123456) port1 123#1122334455667788\n");
}

// Every kind of frame as can-utils' log format writes it (candump -L, time and name aside).
TEST(TraceFormat, LogLinesOfEveryKind) {
  // Builds a frame from its parts. len is given apart from the hex text, since a remote frame can
  // ask for 5 bytes while carrying none. The loop takes two digits at a time and ends when a pair
  // would start at the terminator, so hex must have an even number of digits and at most 64 bytes.
  auto frame = [](uint32_t id, uint8_t flags, uint8_t len, const char* hex) {
    Ads841Frame f{};
    f.timeUs = 1797369184123456ull;
    f.id = id;
    f.flags = flags;
    f.len = len;
    for (size_t i = 0; hex[2 * i]; ++i) sscanf(hex + 2 * i, "%2hhx", &f.data[i]);
    return f;
  };
  // 64 different bytes, each three more than the one before: byte 1 is 03, byte 10 is 1E and byte
  // 63 is BD (189). A dropped, doubled or swapped byte therefore changes the line.
  std::string fd64Hex;
  for (int i = 0; i < 64; ++i) {
    char b[3];
    snprintf(b, sizeof b, "%02X", i * 3 & 0xFF);
    fd64Hex += b;
  }
  struct Case {
    Ads841Frame frame;
    std::string line;  // after "(1797369184.123456) port3 "
  };
  // In the FD rows the digit after ## is made of bits: 4 for an FD frame, plus 1 with BRS and plus
  // 2 with ESI, so the rows run through 4, 5, 6 and 7. A 29-bit identifier takes eight digits even
  // when its value is small (00000005), which is what tells it from an 11-bit one. An error frame
  // has 0x20000000 added to its classes: 0x204 prints as 20000204.
  const Case cases[] = {
      {frame(0x12345678, ADS841_FRAME_EXTENDED, 2, "1122"), "12345678#1122"},
      {frame(0x5, ADS841_FRAME_EXTENDED, 0, ""), "00000005#"},
      {frame(0x1ABCDEF0, ADS841_FRAME_EXTENDED | ADS841_FRAME_REMOTE, 0, ""), "1ABCDEF0#R"},
      {frame(0x1ABCDEF0, ADS841_FRAME_EXTENDED | ADS841_FRAME_REMOTE, 5, ""), "1ABCDEF0#R5"},
      {frame(0x123, ADS841_FRAME_FD, 3, "112233"), "123##4112233"},
      {frame(0x7FF, ADS841_FRAME_FD | ADS841_FRAME_BRS, 0, ""), "7FF##5"},
      {frame(0x0001234A, ADS841_FRAME_EXTENDED | ADS841_FRAME_FD | ADS841_FRAME_ESI, 1, "AA"), "0001234A##6AA"},
      {frame(0x7, ADS841_FRAME_FD | ADS841_FRAME_BRS | ADS841_FRAME_ESI, 64, fd64Hex.c_str()), "007##7" + fd64Hex},
      // controller problem (0x4), tx error-passive (data 1 = 0x20), counters 128 and 0
      {frame(0x4 | 0x200, ADS841_FRAME_ERROR, 8, "0020000000008000"), "20000204#0020000000008000"},
      {frame(0x40, ADS841_FRAME_ERROR, 8, "0000000000000000"), "20000040#0000000000000000"},
      {frame(0x123, 0, 8, "0102030405060708"), "123#0102030405060708"},
      {frame(0x000, ADS841_FRAME_REMOTE, 0, ""), "000#R"},
  };
  TraceLineStyle log{TRACE_FORMAT_LOG, 0, 0, ""};
  for (const Case& c : cases) {
    char text[kTraceLineRoom];
    EXPECT_EQ(std::string(text, TraceLineFormat(log, CanFrame{c.frame, 0, 3, CAN_DIR_RX, 0, 0}, text, sizeof text)),
              "(1797369184.123456) port3 " + c.line + "\n");
  }
  // The longest line, a 64-byte FD frame of a 29-bit identifier sent on a port with the
  // longest name, fits the room.
  TraceStyleNamePort(&log, 3, std::string(kTraceNameMax - 1, 'n').c_str());
  // Sent and not received, because the trailing " T" makes the line longer. BRS and ESI are left
  // out since they change the value of the digit after ## and not the length.
  const Ads841Frame longest = frame(0x1FFFFFFF, ADS841_FRAME_EXTENDED | ADS841_FRAME_FD, 64, fd64Hex.c_str());
  char text[kTraceLineRoom];
  const std::string line(text, TraceLineFormat(log, CanFrame{longest, 0, 3, CAN_DIR_TX, 0, 0}, text, sizeof text));
  EXPECT_EQ(line, "(1797369184.123456) " + std::string(kTraceNameMax - 1, 'n') + " 1FFFFFFF##4" + fd64Hex + " T\n");
}

TEST(TraceFormat, FormatsByExtensionAndName) {
  // The last extension decides, in either case of letters. ".log.s" is therefore a .s file, and a
  // name that is nothing but ".asc" has no extension at all.
  EXPECT_EQ(TraceFormatOfPath("a/b.log"), TRACE_FORMAT_LOG);
  EXPECT_EQ(TraceFormatOfPath("X.ASC"), TRACE_FORMAT_ASC);
  EXPECT_EQ(TraceFormatOfPath(".log.s"), TRACE_FORMAT_NONE);
  EXPECT_EQ(TraceFormatOfPath(".asc"), TRACE_FORMAT_NONE);
  EXPECT_EQ(TraceFormatOfName("asc"), TRACE_FORMAT_ASC);
  EXPECT_EQ(TraceFormatOfName("csv"), TRACE_FORMAT_NONE);
}

// The .asc file as a whole: header words with an English date on a 12-hour clock (whatever the
// locale), the trigger block, and times that never run backwards.
TEST(TraceFormat, AscFileLayout) {
  TempDir dir;
  // Header dates are written in local time, so the zone is fixed for the expected text to hold on
  // every machine. tzset makes the C library take up the changed variable, here and again after
  // unsetenv.
  setenv("TZ", "UTC", 1);
  tzset();
  // The second frame is 5 microseconds earlier than the first. Its line repeats 0.000456 where its
  // own time would give 0.000451, and the third frame goes on from its true time, 2.000457.
  std::vector<CanFrame> frames = {kFrames[0], Frame(kT0 - 5, 0x001, 0, 0), kFrames[3]};
  ASSERT_EQ(WriteFrames(dir / "t.asc", TRACE_FORMAT_ASC, frames), 1);
  EXPECT_EQ(ReadAll(dir / "t.asc"),
            "date Tue Dec 15 09:13:04.123 pm 2026\n"
            "base hex  timestamps absolute\n"
            "no internal events logged\n"
            "Begin TriggerBlock Tue Dec 15 09:13:04.123 pm 2026\n"
            "   0.000456 1  123             Rx   d 8 11 22 33 44 55 66 77 88\n"
            "   0.000456 1  1               Rx   d 0\n"
            "   2.000457 2  100             Tx   r 3\n"
            "End TriggerBlock\n");
  // Midnight and noon on the 12-hour clock.
  ASSERT_EQ(WriteFrames(dir / "m.asc", TRACE_FORMAT_ASC, {Frame(1797292800000000ull, 1, 0, 0)}), 1);
  // 37 characters are the whole first line with its newline. Hour 0 has to print as 12 am, and
  // hour 12 below as 12 pm; taking the hour modulo 12 alone would print 00 for both.
  EXPECT_EQ(ReadAll(dir / "m.asc").substr(0, 37), "date Tue Dec 15 12:00:00.000 am 2026\n");
  ASSERT_EQ(WriteFrames(dir / "n.asc", TRACE_FORMAT_ASC, {Frame(1797336000000000ull, 1, 0, 0)}), 1);
  EXPECT_EQ(ReadAll(dir / "n.asc").substr(0, 37), "date Tue Dec 15 12:00:00.000 pm 2026\n");
  unsetenv("TZ");
  tzset();
}

// ---- Writer failures -------------------------------------------------------------------------

// The disk fills up in the middle of a write: the file is cut back to its last complete line.
int gWriteBudget;
// Takes the place of write() in traceFileSys and behaves as a filling disk does: first a short
// write of what still fits, then -1 with ENOSPC. With 100 bytes left, a write of 250 stores 100
// and returns 100, and the next call fails. The budget is a global because the hook has the plain
// signature of write and no user pointer.
long WriteWithBudget(int fd, const void* data, size_t size) {
  if (gWriteBudget <= 0) {
    errno = ENOSPC;
    return -1;
  }
  size_t n = size < size_t(gWriteBudget) ? size : size_t(gWriteBudget);
  gWriteBudget -= int(n);
  return long(write(fd, data, n));
}

TEST(TraceWriter, FullDiskLeavesWholeLines) {
  TempDir dir;
  // The hook is shared by the whole process, so it stays in force for each writer until
  // TraceFileSysRestore is called.
  traceFileSys.write = WriteWithBudget;
  for (int format : {TRACE_FORMAT_LOG, TRACE_FORMAT_ASC}) {
    SCOPED_TRACE(format);
    const std::string path = dir / (format == TRACE_FORMAT_LOG ? "f.log" : "f.asc");
    std::unique_ptr<TraceWriter> w(new TraceWriter);
    ASSERT_EQ(TraceWriterOpen(w.get(), path.c_str(), format), 1);
    // Set after the open, which has to succeed while the budget is still zero. In the .log file
    // the first two lines end at byte 79 and the third at byte 110, so byte 100 falls inside the
    // third. In the .asc file the first three header lines end at byte 93, so the budget runs out
    // inside the trigger line before any frame.
    gWriteBudget = 100;  // the disk fills up part way through a line
    // The adds still succeed, because these few lines stay in the writer's buffer. The full disk
    // shows at the flush.
    for (const CanFrame& f : kFrames) EXPECT_EQ(TraceWriterAdd(w.get(), f), 1);
    EXPECT_EQ(TraceWriterFlush(w.get()), 0);
    EXPECT_EQ(w->error, ENOSPC);
    // The failure is final for this open file: later frames are refused and the close reports 0
    // too, so nothing is appended after the cut.
    EXPECT_EQ(TraceWriterAdd(w.get(), kFrames[0]), 0);
    EXPECT_EQ(TraceWriterClose(w.get()), 0);
    const std::string text = ReadAll(path);
    // An empty file is accepted as well, since cutting back to the last complete line may leave
    // none.
    EXPECT_TRUE(text.empty() || text.back() == '\n') << text;
    // The shortened file must also read as a normal trace: it ends with TRACE_NEXT_END and has no
    // bad line, even where an .asc file has lost its closing trigger line.
    ReadResult back = ReadTrace(path);
    EXPECT_EQ(back.end, TRACE_NEXT_END);
    EXPECT_EQ(back.badLines, 0u);
  }
  // The real write is put back before the last check, so that the refusal of /dev/full does not
  // come from the budget, and so that later tests write normally.
  TraceFileSysRestore();
  // A device that is always full is no trace file: it is not even opened.
  std::unique_ptr<TraceWriter> w(new TraceWriter);
  EXPECT_EQ(TraceWriterOpen(w.get(), "/dev/full", TRACE_FORMAT_LOG), 0);
  EXPECT_STREQ(TraceWriterErrorText(w.get()), "not a regular file");
}

TEST(TraceWriter, RemovedFileAndUnwritablePlaces) {
  TempDir dir;
  std::unique_ptr<TraceWriter> w(new TraceWriter);
  ASSERT_EQ(TraceWriterOpen(w.get(), (dir / "gone.log").c_str(), TRACE_FORMAT_LOG), 1);
  TraceWriterAdd(w.get(), kFrames[0]);
  // On a POSIX system an open file can be removed and writes to its descriptor still succeed, the
  // data being lost at the close. No write error will tell the writer, so the flush has to notice
  // the removal by itself.
  ASSERT_EQ(unlink((dir / "gone.log").c_str()), 0);
  EXPECT_EQ(TraceWriterFlush(w.get()), 0);
  EXPECT_STREQ(TraceWriterErrorText(w.get()), "file removed");
  TraceWriterClose(w.get());
  // The same writer is opened again after its failure and close. Its error is then the one of the
  // new attempt, ENOENT for the missing folder, and no longer "file removed".
  EXPECT_EQ(TraceWriterOpen(w.get(), (dir / "no/such/folder.log").c_str(), TRACE_FORMAT_LOG), 0);
  EXPECT_EQ(w->error, ENOENT);
  // A directory is refused with the same text as a device.
  EXPECT_EQ(TraceWriterOpen(w.get(), dir.path.c_str(), TRACE_FORMAT_LOG), 0);
  EXPECT_STREQ(TraceWriterErrorText(w.get()), "not a regular file");
}

// ---- Reader ----------------------------------------------------------------------------------

// Every kind of frame comes back as it was written; an .asc error frame keeps only its time,
// a .log one its classes and bytes too.
TEST(TraceReader, ReadsWhatTheWriterWrote) {
  TempDir dir;
  // The added kinds start after the last of kFrames, so the times of the whole list rise and no
  // message about backward times is expected.
  std::vector<CanFrame> every = kFrames;
  for (const CanFrame& f : TraceKindFrames(kT0 + 4000000)) every.push_back(f);
  for (const char* name : {"w.log", "w.asc"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(WriteFrames(dir / name, TraceFormatOfPath(name), every), 1);
    ReadResult back = ReadTrace(dir / name);
    EXPECT_EQ(back.frames, Described(every));
    EXPECT_TRUE(back.messages.empty()) << back.messages[0];
  }
  std::unique_ptr<TraceReader> r(new TraceReader);
  // Held in a variable because the reader keeps the pointer to the name. The c_str() of a
  // temporary would dangle once the open call's statement ends.
  const std::string log = dir / "w.log";
  // The comparison above says little about error frames, since their text is just the time and the
  // word ERROR. The .log file is read a second time to compare flags, identifier and bytes
  // directly. Without a callback the messages are dropped.
  ASSERT_EQ(TraceReaderOpen(r.get(), log.c_str(), TRACE_FORMAT_NONE, nullptr, nullptr), 1);
  CanFrame f{};
  // The body is empty on purpose: the loop stops with the first error frame left in f. If there
  // were none, it would end with the file and the check of the flags below would fail.
  while (TraceReaderNext(r.get(), &f) == TRACE_NEXT_FRAME && !(f.frame.flags & ADS841_FRAME_ERROR)) {
  }
  TraceReaderClose(r.get());
  // The error frame is the last of TraceKindFrames and so the last of the list.
  const CanFrame& error = every.back();
  EXPECT_EQ(f.frame.flags, ADS841_FRAME_ERROR);
  EXPECT_EQ(f.frame.id, error.frame.id);
  ASSERT_EQ(f.frame.len, error.frame.len);
  EXPECT_EQ(memcmp(f.frame.data, error.frame.data, f.frame.len), 0);
  std::vector<CanFrame> withCode = kFrames;
  withCode.push_back(kCodeFrame);
  ASSERT_EQ(WriteFrames(dir / "code.asc", TRACE_FORMAT_ASC, withCode), 1);
  EXPECT_EQ(ReadTrace(dir / "code.asc").frames.back(), TraceFrameText(kCodeFrame));
  // The card image keeps the code too.
  uint8_t image[10];
  MsgImageFromFrame(kCodeFrame.frame, image);
  CanFrame back{};
  MsgImageToFrame(image, &back.frame);
  // Time and port are filled in from the original, so that the comparison turns on what went
  // through the image: identifier, length code and data.
  back.frame.timeUs = kCodeFrame.frame.timeUs;
  back.port = kCodeFrame.port;
  EXPECT_EQ(TraceFrameText(back), TraceFrameText(kCodeFrame));
}

TEST(TraceReader, OtherToolsForms) {
  TempDir dir;
  // In rel.asc the block starts at 184.500 s; the first frame adds 0.001 and the second 0.0005,
  // giving 184.501000 and 184.501500. The Statistic line between them adds nothing, although it
  // has a time stamp of its own. With "base dec" identifier 291 is 0x123 and data 17 34 is 11 22,
  // and a remote frame without a length has length 0. Without a date, as in crlf.asc, times count
  // from zero. In short.log a fraction of one digit is tenths: 0.5 is 500000 microseconds.
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> frames;
  } cases[] = {
      // Relative time stamps, decimal numbers, fields after the data, events and comments.
      {"rel.asc",
       "date Tue Dec 15 09:13:04 pm 2026\n"
       "base dec  timestamps relative\n"
       "internal events logged\n"
       "// version 9.0.0\n"
       "Begin TriggerBlock Tue Dec 15 09:13:04.500 pm 2026\n"
       "   0.000000 Start of measurement\n"
       "   0.001000 1  291             Rx   d 2 17 34  Length = 111 BitCount = 57 ID = 291\n"
       "   0.002500 1  Statistic: D 0 R 0 XD 0 XR 0 E 0 O 0 B 0.00%\n"
       "   0.000500 2  100             Tx   r\n"
       "End TriggerBlock\n",
       {"1797369184501000 123 d2 1122000000000000 Rx", "1797369184501500 064 r0 0000000000000000 Tx"}},
      // A length code above 8 carries eight bytes and is kept; Windows line ends.
      {"crlf.asc", "base hex  timestamps absolute\r\n1.5 1 7ff Rx d F 1 2 3 4 5 6 7 8\r\n",
       {"1500000 7FF d15 0102030405060708 Rx"}},
      {"short.log", "(0.5) can0 001#AB R\n(1.25) can0 002#r7\n",
       {"500000 001 d1 AB00000000000000 Rx", "1250000 002 r7 0000000000000000 Rx"}},
  };
  // The dates in .asc headers are read as local time, and the expected microseconds are those of
  // UTC.
  setenv("TZ", "UTC", 1);
  tzset();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(dir / c.name, c.text);
    ReadResult r = ReadTrace(dir / c.name);
    EXPECT_EQ(r.frames, c.frames);
    EXPECT_EQ(r.badLines, 0u);
  }
  unsetenv("TZ");
  tzset();
}

// Relative time stamps add up the deltas of every frame line of a trigger block, the skipped
// ones included, and start again at each block's date; a byte-order mark, transmit requests
// and symbolic identifiers cost no frame and no message; length codes 9-15 are kept.
TEST(TraceReader, TimesAndLinesOfOtherLoggers) {
  TempDir dir;
  // In rel.asc the block starts at 184 s. The TxRq line gives no frame, but its second counts, so
  // the Tx line after it is at 190.000100. The symbolic line moves the time to 191.000100, the
  // Statistic line leaves it alone, and the next frame is at 192.000100. The second block starts
  // from its own date again: 184 + 9.9 = 193.9 s, not 201.9.
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> frames;
    const char* summary;  // a part of the reader's summary
  } cases[] = {
      {"rel.asc",
       "date Tue Dec 15 09:13:04 pm 2026\n"
       "base hex  timestamps relative\n"
       "no internal events logged\n"
       "Begin TriggerBlock Tue Dec 15 09:13:04 pm 2026\n"
       "   1.000000 1  100             Rx   d 1 01\n"
       "   1.000000 1  1234567x        Rx   d 1 11\n"
       "   1.000000 1  101             Rx   d 1 02\n"
       "   1.000000 1  ErrorFrame\n"
       "   1.000000 CANFD 1 Rx 123 1 0 8 8 11 22 33 44 55 66 77 88\n"
       "   1.000000 1  102             TxRq d 1 03\n"
       "   0.000100 1  102             Tx   d 1 03\n"
       "   1.000000 1  EngineData      Rx   d 2 01 02\n"
       "   0.500000 1  Statistic: D 0 R 0 XD 0 XR 0 E 0 O 0 B 0.00%\n"
       "   1.000000 1  103             Rx   d 1 04\n"
       "End TriggerBlock\n"
       "Begin TriggerBlock Tue Dec 15 09:13:04 pm 2026\n"
       "   9.900000 1  104             Rx   d 1 05\n"
       "End TriggerBlock\n",
       {"1797369185000000 100 d1 0100000000000000 Rx", "1797369186000000 01234567x d1 1100000000000000 Rx",
        "1797369187000000 101 d1 0200000000000000 Rx", "1797369188000000 ERROR",
        "1797369189000000 123 f8B 1122334455667788 Rx", "1797369190000100 102 d1 0300000000000000 Tx", "1797369192000100 103 d1 0400000000000000 Rx",
        "1797369193900000 104 d1 0500000000000000 Rx"},
       "skipped 1 extended, 1 error and 1 FD frames; 0 bad lines; skipped 1 frames with symbolic identifiers"},
      {"bom.log", "\xEF\xBB\xBF(1.0) can0 001#01\n(2.0) can0 002#02\n",
       {"1000000 001 d1 0100000000000000 Rx", "2000000 002 d1 0200000000000000 Rx"}, "2 frames read"},
      {"dlc.log", "(1.0) can0 003#0102030405060708_F\n(2.0) can0 004#0102030405060708_9 T\n",
       {"1000000 003 d15 0102030405060708 Rx", "2000000 004 d9 0102030405060708 Tx"}, "0 bad lines"},
  };
  setenv("TZ", "UTC", 1);
  tzset();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(dir / c.name, c.text);
    std::unique_ptr<TraceReader> r(new TraceReader);
    std::vector<std::string> messages;
    const std::string path = dir / c.name;  // the reader keeps the name
    // A lambda without captures converts to the plain function pointer the reader takes, and the
    // vector travels through the user pointer.
    ASSERT_EQ(TraceReaderOpen(r.get(), path.c_str(), TRACE_FORMAT_NONE,
                              [](void* user, const char* text) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
                              &messages), 1);
    std::vector<std::string> frames;
    // The reader hands out extended, error and FD frames like the others. Whether they count as
    // skipped is up to the caller, who passes its own counts to the summary; that is why rel.asc
    // reports one skipped frame of each kind although all three are in the frames list.
    TraceSkips classicOnly{};  // as a send list counts them
    CanFrame f;
    while (TraceReaderNext(r.get(), &f) == TRACE_NEXT_FRAME) {
      frames.push_back(TraceFrameText(f));
      if (!CanFrameIsClassic11(f)) TraceSkipsCount(&classicOnly, f);
    }
    char summary[512];
    // Called before the close, since the summary takes its other numbers from the reader.
    TraceReaderSummary(r.get(), classicOnly, summary, sizeof summary);
    TraceReaderClose(r.get());
    EXPECT_EQ(frames, c.frames);
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_NE(strstr(summary, c.summary), nullptr) << summary;
  }
  unsetenv("TZ");
  tzset();
}

TEST(TraceReader, BadInputIsNamedAndSkipped) {
  TempDir dir;
  // The line is too long to be held, so it is dropped up to its newline. The frame after it must
  // still be read, and the line count must rise by one and not by the number of pieces.
  const std::string longLine = "(1.000000) port1 123#" + std::string(600, 'A') + "\n";
  // Each bad line costs one message and reading goes on. garbage.log has nine lines, of which the
  // first and last are frames and the seven between fail for different reasons, such as an
  // identifier above 7FF, an odd number of digits or nine data bytes. In back.log the late line is
  // reported but still counts as a frame, so there are three. nul.log ends in failure after one
  // frame, and its length is passed because a C string would stop at the first NUL.
  struct Case {
    const char* name;
    std::string text;
    size_t frames;
    std::vector<std::string> messages;  // each expected in order, as a part of the message
    uint64_t extended, errorFrames, fdFrames;
    int end;
  } cases[] = {
      {"garbage.log",
       "(1.000000) port1 123#11\nhello world\n(2.0) port1 12#11\n(3.0) port1 800#\n(4.0) port1 123#1\n"
       "(5.0) port1 123#112233445566778899\n(6.0) port1 123#11 X\n(x.5) port1 123#\n(7.0) port1 123#22\n",
       2,
       {"line 2 (not a frame line)", "line 3 (bad identifier)", "line 4 (bad identifier)", "line 5 (bad data)",
        "line 6 (bad data)", "line 7 (unknown direction)", "line 8 (bad time stamp)"},
       0, 0, 0, TRACE_NEXT_END},
      {"long.log", "(0.1) port1 001#\n" + longLine + "(2.0) port1 002#\n", 2, {"line 2 (line too long)"}, 0, 0, 0,
       TRACE_NEXT_END},
      {"back.log", "(5.0) port1 001#\n(4.0) port1 002#\n(6.0) port1 003#\n", 3,
       {"line 2: time runs backwards"}, 0, 0, 0, TRACE_NEXT_END},
      {"kinds.log",
       "(1.0) port1 12345678#11\n(1.1) port1 20000080#0000000000000000\n(1.2) port1 123##1112233\n"
       "(1.3) port1 123#11\n",
       4, {}, 1, 1, 1, TRACE_NEXT_END},
      {"kinds.asc",
       "base hex  timestamps absolute\n1.0 1 1234567x Rx d 1 11\n1.1 1 ErrorFrame\n"
       "1.2 CANFD 1 Rx 123 1 0 8 8 11 22 33 44 55 66 77 88\n1.3 1 123 Rx d 1 11\nnonsense\n"
       "1.4 1 123 Rx d 3 11\n1.5 1 123 Rx x 1\n1.6 1 123 Qx d 0\n",
       4,
       {"line 6 (not a frame line)", "line 7 (data shorter than its length)", "line 8 (not a data or remote frame)",
        "line 9 (no direction)"},
       1, 1, 1, TRACE_NEXT_END},
      {"nul.log", std::string("(1.0) port1 001#\n(2.0) port1 0\0\0", 32), 1, {"line 2 holds a byte no text file has"},
       0, 0, 0, TRACE_NEXT_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(dir / c.name, c.text);
    ReadResult r = ReadTrace(dir / c.name);
    ASSERT_EQ(r.opened, 1);
    EXPECT_EQ(r.frames.size(), c.frames);
    EXPECT_EQ(r.end, c.end);
    // Fatal on a mismatch, because the loop below indexes both vectors by the expected count.
    ASSERT_EQ(r.messages.size(), c.messages.size()) << (r.messages.empty() ? "" : r.messages[0]);
    for (size_t i = 0; i < c.messages.size(); ++i) {
      EXPECT_NE(r.messages[i].find(c.messages[i]), std::string::npos) << r.messages[i];
      // A message names the file as well as the line, so it can be understood in a log shared by
      // several files.
      EXPECT_NE(r.messages[i].find(dir / c.name), std::string::npos) << r.messages[i];
    }
    EXPECT_EQ(r.kinds.extended, c.extended);
    EXPECT_EQ(r.kinds.error, c.errorFrames);
    EXPECT_EQ(r.kinds.fd, c.fdFrames);
  }
  // Times going backwards keep the file's order at the earlier time.
  ReadResult back = ReadTrace(dir / "back.log");
  // The frame is stamped 4.0 in the file and comes out as 5000000, the time of the frame before
  // it.
  EXPECT_EQ(back.frames[1].substr(0, 8), "5000000 ");
}

TEST(TraceReader, RefusesWhatIsNoRegularFile) {
  TempDir dir;
  // Opening a FIFO for reading normally waits for a writer. None exists here, so a reader that did
  // not refuse it without waiting would hang the test.
  ASSERT_EQ(mkfifo((dir / "fifo.log").c_str(), 0600), 0);
  // script.s is never created, yet the expected message is about its name, so the name is judged
  // before a missing file is reported. missing.log has a usable name and fails at the open.
  struct Case {
    std::string path;
    const char* message;
  } cases[] = {
      {"/dev/zero", "not a regular file"},  // format given: the name has no extension
      {dir / "fifo.log", "not a regular file"},
      {dir.path + "/.log", "not a regular file"},
      {dir / "missing.log", "cannot open"},
      {dir / "script.s", "not a trace file name"},
  };
  // Makes the path ending in "/.log" a directory. The table holds just its name, so creating it
  // here, before the loop, is early enough.
  mkdir((dir.path + "/.log").c_str(), 0700);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // /dev/zero has no extension to tell the format, and without one it would be refused for its
    // name. Giving the format lets the check of the file type decide.
    ReadResult r = ReadTrace(c.path, c.path == "/dev/zero" ? TRACE_FORMAT_LOG : TRACE_FORMAT_NONE);
    EXPECT_EQ(r.opened, 0);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_NE(r.messages[0].find(c.message), std::string::npos) << r.messages[0];
  }
}

// A file far larger than the reader's buffers is read with the same memory: the reader holds
// one chunk and one line whatever the file's size.
TEST(TraceReader, LargeFileIsStreamed) {
  TempDir dir;
  const std::string path = dir / "big.log";
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_TRUE(f);
  constexpr int kLines = 400000;  // about 17 MB
  // One frame per millisecond: i = 1234 is written as 0000001001.234000. The identifier wraps at
  // 7FF and the data is i as 16 digits, eight bytes.
  for (int i = 0; i < kLines; ++i) fprintf(f, "(%010d.%06d) port1 %03X#%016X\n", 1000 + i / 1000, i % 1000 * 1000, i & 0x7FF, i);
  fclose(f);
  // ru_maxrss is the peak of the process, in kilobytes on Linux, and never falls. The first sample
  // is taken after the file is written and before the reader is allocated, so the difference
  // covers the reader and the reading but not the writing.
  rusage before;
  getrusage(RUSAGE_SELF, &before);
  std::unique_ptr<TraceReader> r(new TraceReader);
  ASSERT_EQ(TraceReaderOpen(r.get(), path.c_str(), TRACE_FORMAT_NONE, nullptr, nullptr), 1);
  CanFrame frame;
  uint64_t n = 0;
  while (TraceReaderNext(r.get(), &frame) == TRACE_NEXT_FRAME) ++n;
  TraceReaderClose(r.get());
  rusage after;
  getrusage(RUSAGE_SELF, &after);
  EXPECT_EQ(n, uint64_t(kLines));
  // The limit is 4 MB, well below the size of the file, so a reader that kept the whole text would
  // go over it.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 4 * 1024);  // kilobytes
}

// ---- Send lists ------------------------------------------------------------------------------

struct ListFixture : ::testing::Test {
  SendList list;
  void SetUp() override { SendListInit(&list); }
  void TearDown() override { SendListDestroy(&list); }
  // One string per item: identifier as its upper eight and lower three bits, remote flag, length,
  // first two data bytes, delay in ms. 0x123 gives "24 3" (0x123 >> 3 is 0x24, the rest is 3) and
  // 0x7FF gives "FF 7". Data bytes after the second are not compared.
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    for (SendItem* i = list.head; i; i = i->next) {
      char text[96];
      const Ads841Frame& f = i->frame;
      snprintf(text, sizeof text, "%02X %u %u %u %02X%02X %u", f.id >> 3, f.id & 7, unsigned(SendItemRemote(i)), f.len,
               f.data[0], f.data[1], i->delayMs.load());
      out.push_back(text);
    }
    return out;
  }
};

using TraceList = ListFixture;

// Each line waits the gap to the next frame, rounded on the trace's time line (1.4 + 1.4 ms
// give 1 and 2 ms, not 1 and 1); skipped frames are counted in one log line.
TEST_F(TraceList, FramesBecomeLinesWithTheirGaps) {
  TempDir dir;
  // Counted from the first frame, the kept frames are at 0, 1.4, 2.8, 2502.8 and 2502.8 ms, which
  // round to 0, 1, 3, 2503 and 2503. The differences are the delays 1, 2, 2500 and 0. The last
  // item has no next frame and waits 0.
  WriteAll(dir / "t.log",
           "(100.000000) port1 123#1122\n(100.001400) port1 7FF#R2\n(100.002800) port1 12345678#11\n"
           "(100.002800) port1 001#\n(102.502800) port1 002#33 T\n(102.502800) port1 003#0102030405060708_F\n");
  // No buffer is given for the note, which a caller may leave out by passing null and size 0.
  ASSERT_EQ(TraceReadList((dir / "t.log").c_str(), &list, nullptr, 0), SCRIPT_READ_INSTALLED);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"24 3 0 2 1122 1", "FF 7 1 2 0000 2", "00 1 0 0 0000 2500",
                                               "00 2 0 1 3300 0", "00 3 0 8 0102 0"}));
  EXPECT_EQ(list.liveCount, 5);
  // Saved as a script and read back, the list is the same.
  ASSERT_EQ(ScriptWrite((dir / "t.s").c_str(), &list), 1);
  // Taken before the read, because ScriptRead fills the same list. It replaces the items and does
  // not append; otherwise ten lines would come back instead of five.
  const std::vector<std::string> before = Lines();
  ASSERT_EQ(ScriptRead((dir / "t.s").c_str(), &list), SCRIPT_READ_INSTALLED);
  EXPECT_EQ(Lines(), before);
}

TEST_F(TraceList, NothingLoadedFromWhatHoldsNoFrames) {
  TempDir dir;
  WriteAll(dir / "empty.asc", "base hex  timestamps absolute\n");
  // The length 19 is the 17 characters of a good frame line plus two control bytes. The good frame
  // must not be installed by itself: a file that fails part way loads nothing.
  WriteAll(dir / "binary.log", std::string("(1.0) port1 001#\n\x01\x02", 19));
  ASSERT_EQ(mkfifo((dir / "fifo.log").c_str(), 0600), 0);
  // This file was never created, so a missing file gives the same result as one without frames.
  ASSERT_EQ(TraceReadList((dir / "t0.log").c_str(), &list, nullptr, 0), SCRIPT_READ_NOTHING);
  for (const char* name : {"empty.asc", "binary.log", "fifo.log"}) {
    EXPECT_EQ(TraceReadList((dir / name).c_str(), &list, nullptr, 0), SCRIPT_READ_NOTHING) << name;
    EXPECT_EQ(list.head, nullptr);
  }
}

// What cannot be loaded says why (for the status line); what is loaded says what it left out.
// A reason is always this file's own, never one left by an earlier file.
TEST_F(TraceList, ReasonsAndNotes) {
  TempDir dir;
  // Four characters of a script comment line and one control byte, which makes ScriptRead fail and
  // leave a reason behind.
  WriteAll(dir / "binary.s", std::string("; x\n\x01", 5));
  WriteAll(dir / "fd.log", "(1.0) can0 123##1112233\n(1.1) can0 124##0\n");
  WriteAll(dir / "nul.log", std::string("(1.0) can0 001#\n\0", 17));
  // A UTF-16 byte-order mark followed by "(" and "1" in two bytes each. The literal is split
  // because \0 followed directly by the digit 1 would be read as the single octal escape \01.
  WriteAll(dir / "utf16.log", std::string("\xFF\xFE(\0" "1\0", 6));
  ASSERT_EQ(mkfifo((dir / "fifo.log").c_str(), 0600), 0);
  // Two channels and no frame marked as sent, so nothing tells which channel to take and the list
  // is refused. own.log below has two channels as well, but there the T marks single out port2.
  WriteAll(dir / "two.log", "(1.0) can0 001#01\n(1.1) can1 002#02\n(1.2) can0 003#03\n");
  WriteAll(dir / "mixed.asc",
           "base hex  timestamps absolute\n1.0 1 100 Rx d 1 01\n1.1 1 1234567x Rx d 0\n1.2 1 ErrorFrame\n"
           "1.3 CANFD 1 Rx 123 1 0 8 8 11 22 33 44 55 66 77 88\nbad\n1.4 1 101 Rx d 0\n");
  // The monitor's own recording with both ports on one bus: port2's sent frames come back on
  // port1 as received ones, beside what other nodes sent.
  WriteAll(dir / "own.log",
           "(1.0) port2 123#11 T\n(1.0) port1 123#11\n(1.5) port1 555#55\n(2.0) port2 124#22 T\n(2.0) port1 124#22\n");
  struct Case {
    const char* name;
    int result;
    std::string text;  // the failure reason, or the note of a loaded list
    size_t lines;
  } cases[] = {
      {"fd.log", SCRIPT_READ_NOTHING, "no frame the card can carry (skipped 2 FD)", 0},
      {"nul.log", SCRIPT_READ_NOTHING, "line 2 holds a byte no text file has (0x00): reading ends", 0},
      {"utf16.log", SCRIPT_READ_NOTHING, "UTF-16 text (a trace is ASCII or UTF-8)", 0},
      {"fifo.log", SCRIPT_READ_NOTHING, "not a regular file", 0},
      {"missing.log", SCRIPT_READ_NOTHING, strerror(ENOENT), 0},
      {"two.log", SCRIPT_READ_NOTHING,
       "frames of several channels (can0, can1): torvikctl replay --channel sends one", 0},
      {"mixed.asc", SCRIPT_READ_INSTALLED, "3 of 5 frames skipped (1 extended, 1 error, 1 FD); 1 bad lines (see the log)",
       2},
      {"own.log", SCRIPT_READ_INSTALLED, "channel port2 (the frames sent)", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A script that fails first leaves its own reason behind.
    ASSERT_EQ(ScriptRead((dir / "binary.s").c_str(), &list), SCRIPT_READ_NOTHING);
    // A nonempty start value, so that a note which is never written shows up as "x" and does not
    // pass for an empty one.
    char note[256] = "x";
    EXPECT_EQ(TraceReadList((dir / c.name).c_str(), &list, note, sizeof note), c.result);
    // The text is found in two places: ScriptFailure() after a failed load, the note buffer after
    // a successful one.
    EXPECT_EQ(c.result == SCRIPT_READ_NOTHING ? std::string(ScriptFailure()) : std::string(note), c.text);
    if (c.result != SCRIPT_READ_NOTHING) {
      EXPECT_EQ(Lines().size(), c.lines);
    }
  }
  // Each frame of the own recording once, from the port that sent it.
  ASSERT_EQ(TraceReadList((dir / "own.log").c_str(), &list, nullptr, 0), SCRIPT_READ_INSTALLED);
  // The two frames sent on port2 are at 1.0 and 2.0 s, so the delay is 1000 ms. The frame received
  // at 1.5 s is left out and does not split the gap.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"24 3 0 1 1100 1000", "24 4 0 1 2200 0"}));
}

// A trace longer than a list holds is cut, and the note says where and of how many.
TEST_F(TraceList, LongTraceIsCutAndSaysSo) {
  TempDir dir;
  const std::string path = dir / "long.log";
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_TRUE(f);
  // Five frames more than fit. They are one microsecond apart on a single channel, so the limit is
  // the one reason to leave any out.
  const uint32_t frames = kTraceListLinesMax + 5;
  for (uint32_t i = 0; i < frames; ++i) fprintf(f, "(%u.%06u) c 123#\n", 1000 + i / 1000000, i % 1000000);
  fclose(f);
  char note[256];
  ASSERT_EQ(TraceReadList(path.c_str(), &list, note, sizeof note), SCRIPT_READ_INSTALLED);
  EXPECT_EQ(list.liveCount, int(kTraceListLinesMax));
  EXPECT_EQ(std::string(note), "cut at 1000000 of 1000005 frames (line 1000001)");
}

}  // namespace
