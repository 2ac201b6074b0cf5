// Script files: the reader's grammar and messages, the settings section, installation, and the
// writer's layout, round trips, backup and failure handling.
#include <dirent.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <future>

#include <fstream>
#include <sstream>

#include "app/send/script_file.h"
#include "send_test_support.h"

using namespace sendtest;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// One line as the tests describe it: state letter, ID8, ID3, RTR, DLen, data, delay, and the
// loop of a block end (index of its start line and count).
std::string Describe(SendList* list, const SendItem* item) {
  char text[128];
  snprintf(text, sizeof text, "%c %X %X %d %d [", item->state.load() == SEND_ITEM_ACTIVE ? 'U' : 'N',
           unsigned(item->frame.id >> 3), unsigned(item->frame.id & 7), int(SendItemRemote(item)), item->frame.len);
  std::string out = text;
  for (int i = 0; i < item->frame.len; ++i) {
    snprintf(text, sizeof text, i ? " %02X" : "%02X", item->frame.data[i]);
    out += text;
  }
  snprintf(text, sizeof text, "] %u", item->delayMs.load());
  out += text;
  if (SendItem* start = item->loopStart.load()) {
    snprintf(text, sizeof text, " loop %d x%u", SendListLivePosition(list, start), item->loopCount.load());
    out += text;
  }
  return out;
}

struct ScriptFixture : ::testing::Test {
  LogCapture log;
  TempDir dir;
  SendList send{};
  std::string path;

  void SetUp() override {
    SendListInit(&send);
    path = dir.File("t.s");
  }
  void TearDown() override { SendListDestroy(&send); }

  int Read(const std::string& text) {
    WriteAll(path, text);
    return ScriptRead(path.c_str(), &send);
  }
  std::vector<std::string> Items() {
    std::vector<std::string> out;
    for (SendItem* it = send.head; it; it = it->next) out.push_back(Describe(&send, it));
    return out;
  }
  // The script messages with the path written as F.
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (std::string line : log.ScriptLines()) {
      for (size_t at; (at = line.find(path)) != std::string::npos;) line.replace(at, path.size(), "F");
      out.push_back(line);
    }
    return out;
  }
};

// Data lines: each case is read after "DATA" on line 1, so its first line is line 2.
TEST_F(ScriptFixture, DataLines) {
  struct Case {
    const char* text;
    std::vector<std::string> items;
    std::vector<std::string> messages;
  } cases[] = {
      {"U (12 3 0 2) (11 22) 1:500", {"U 12 3 0 2 [11 22] 1500"}, {}},
      {"U 12 3 0 2 11 22 1:500", {"U 12 3 0 2 [11 22] 1500"}, {}},
      {"U (12 3 0 2)", {}, {"$bad DLen 2: line 2, file \"F\""}},
      {"(12 3 0 -1) (11 22 33)", {"U 12 3 0 3 [11 22 33] 0"}, {}},
      {"12 3 0 -1 11 22",
       {},
       {"$bad syntax (DLen not define - use the left and right brackets for separating datas): line 2, file \"F\""}},
      {"U (12 3 0 4) (11 22) 100", {"U 12 3 0 2 [11 22] 100"}, {}},
      {"U (12 3 0 4) (11 22)", {}, {"$bad data length 2 (req 4): line 2, file \"F\""}},
      {"E0 3 0 0", {}, {"$bad line 2, file \"F\""}},
      {"U E0 3 0 0", {"U E0 3 0 0 [] 0"}, {}},
      {"a 1 0 0 250", {"U A 1 0 0 [] 250"}, {}},
      {"N 0x7F 7 1 1 FF 00:00:01:250", {"N 7F 7 1 1 [FF] 1250"}, {}},
      {"u 1 0 0 0\nn 2 0 0 0", {"U 1 0 0 0 [] 0", "N 2 0 0 0 [] 0"}, {}},
      {"U 1AA0", {"U 1A 5 0 0 [] 0"}, {}},
      {"(1AA0)", {"U 1A 5 0 0 [] 0"}, {}},
      {"U 12", {}, {"$bad raw ID, dlen 2: line 2, file \"F\""}},
      {"U 10000", {}, {"$bad line 2, file \"F\""}},
      {"U -1 0 0 0", {}, {"$bad line 2, file \"F\""}},
      {"(1AA0", {}, {"$bad line 2, not left bracket; file \"F\""}},
      {"1AA0)", {}, {"$bad line 2, no left bracket; file \"F\""}},
      {"U (1A2 3 0 0)", {}, {"$bad (large) ID8 1a2: line 2, file \"F\""}},
      {"U 12 8 0 0", {}, {"$bad ID3: line 2, file \"F\""}},
      {"U 12 3", {}, {"$bad (no RTR, DLen): line 2, file \"F\""}},
      {"U (12 3)", {}, {"$bad (no RTR, DLen): line 2, file \"F\""}},
      {"U 12 3 2 0", {}, {"$bad RTR bit: line 2, file \"F\""}},
      {"U 12 3 1", {}, {"$bad (no DLen): line 2, file \"F\""}},
      {"U 12 3 0 9", {}, {"$bad DLen 9: line 2, file \"F\""}},
      {"U 12 3 0 x", {}, {"$bad DLen 0: line 2, file \"F\""}},
      {"U (12 3 0 0", {}, {"$bad line 2, no right bracket; file \"F\""}},
      {"U (12 3 0 2", {}, {"$bad line 2, no right bracket; file \"F\"", "$bad DLen 2: line 2, file \"F\""}},
      {"U 12 3 0 2 (11 22 33)", {}, {"$bad line 2, no right bracket; file \"F\""}},
      {"U 12 3 0 2 (11",
       {},
       {"$bad line 2, no right bracket; file \"F\"", "$bad data length 1 (req 2): line 2, file \"F\""}},
      {"U 12 3 0 3 11 22", {}, {"$bad data length 2 (req 3): line 2, file \"F\""}},
      {"U 12 3 0 2 11 1FF", {}, {"$bad DATA1 1FF: line 2, file \"F\""}},
      {"U 12 3 0 2 ()", {}, {"$bad DATA0 0: line 2, file \"F\""}},
      {"U 12 3 0 2 (  ", {}, {"$bad line 2, file \"F\""}},
      {"( )", {}, {"$bad line 2, file \"F\""}},
      {"U 12 3 0 0 x", {}, {"$bad time format: line 2, file \"F\""}},
      {"U 12 3 0 0 1:2:3:4 rest", {"U 12 3 0 0 [] 3723004"}, {}},
      {"U", {}, {"$bad line 2, file \"F\""}},
      {"U(12 3 0 0)", {}, {"$bad line 2, file \"F\""}},
      {"G 1 0 0 0", {}, {"$bad line 2, file \"F\""}},
      {"_1 0 0 0", {}, {"$bad line 2, file \"F\""}},
      {"; comment\n/ comment\n# comment\n   \n\t", {}, {}},
      {"  U 1 0 0 0\r\nU 2 0 0 0\r", {"U 1 0 0 0 [] 0", "U 2 0 0 0 [] 0"}, {}},
      // A raw identifier in brackets may carry data: its own length field tells how many.
      {"U (1AA2) (01 A0) 5", {"U 1A 5 0 2 [01 A0] 5"}, {}},
      {"(1AA0) 250", {"U 1A 5 0 0 [] 250"}, {}},
      {"(1AAF) 1 2", {}, {"$bad DLen 15: line 2, file \"F\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    log.Restart();
    EXPECT_EQ(Read(std::string("DATA\n") + c.text + "\n"), SCRIPT_READ_INSTALLED);
    EXPECT_EQ(Items(), c.items);
    EXPECT_EQ(Messages(), c.messages);
  }
}

TEST_F(ScriptFixture, BlockWords) {
  struct Case {
    const char* text;
    std::vector<std::string> items;
    std::vector<std::string> messages;
  } cases[] = {
      {"LOOP 2\n1 0 0 0\n2 0 0 0\n3 0 0 0\nEND\n4 0 0 0",
       {"U 1 0 0 0 [] 0", "U 2 0 0 0 [] 0", "U 3 0 0 0 [] 0 loop 1 x2", "U 4 0 0 0 [] 0"},
       {}},
      {"loop\n1 0 0 0\nend", {"U 1 0 0 0 [] 0 loop 1 x4294967295"}, {}},
      {"LOOP -1\n1 0 0 0\nEND", {"U 1 0 0 0 [] 0 loop 1 x4294967295"}, {"$bad line 2, file \"F\""}},
      {"LOOP 0x10 ; sixteen\n1 0 0 0\nEND", {"U 1 0 0 0 [] 0 loop 1 x16"}, {}},
      {"LOOP 010\n1 0 0 0\nEND", {"U 1 0 0 0 [] 0 loop 1 x8"}, {}},
      {"LOOP 3 x\n1 0 0 0\nEND x", {"U 1 0 0 0 [] 0 loop 1 x3"}, {"$bad line 2, file \"F\"", "$bad line 4, file \"F\""}},
      {"LOOP 0\n1 0 0 0\nEND", {"U 1 0 0 0 [] 0"}, {}},
      {"LOOP 2\n1 0 0 0", {"U 1 0 0 0 [] 0"}, {}},  // still open at the end: dropped
      {"LOOPY\nENDS\ne", {}, {"$bad line 2, file \"F\"", "$bad line 3, file \"F\"", "$bad line 4, file \"F\""}},
      // A new LOOP closes the open block first.
      {"LOOP 1\n1 0 0 0\nLOOP 2\n2 0 0 0\n3 0 0 0\nEND",
       {"U 1 0 0 0 [] 0 loop 1 x1", "U 2 0 0 0 [] 0", "U 3 0 0 0 [] 0 loop 2 x2"},
       {}},
      // Rejected lines inside a block do not move its start.
      {"LOOP 1\nzzz\n1 0 0 0\n2 0 0 0\nEND", {"U 1 0 0 0 [] 0", "U 2 0 0 0 [] 0 loop 1 x1"}, {"$bad line 3, file \"F\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    log.Restart();
    EXPECT_EQ(Read(std::string("DATA\n") + c.text + "\n"), SCRIPT_READ_INSTALLED);
    EXPECT_EQ(Items(), c.items);
    EXPECT_EQ(Messages(), c.messages);
  }
}

TEST_F(ScriptFixture, SettingsSection) {
  struct Case {
    const char* text;
    int result;
    uint32_t delay, loop, backward, policy, wait;
    std::vector<std::string> messages;
    bool replacesList;  // a DATA line was read
  } cases[] = {
      // Start values: delay 7, loop 1, backward 1, policy 1, wait 1.
      {"LOOP=F\n", SCRIPT_READ_INSTALLED, 7, 0, 1, 1, 1, {}, false},
      {"ERROR=7\nDATA\n", SCRIPT_READ_INSTALLED, 7, 1, 1, 2, 1, {}, true},
      {"ERROR=x\nLOOP=\nDATA\n", SCRIPT_READ_INSTALLED, 7, 1, 1, 1, 1,
       {"$bad line 1, file \"F\"", "$bad line 2, file \"F\""}, true},
      {"DELAY = 1:500\nBACKWARD=0\nWait=f\nerror=0\nDATA\n", SCRIPT_READ_INSTALLED, 1500, 1, 0, 0, 0, {}, true},
      {"loop=0\nloop=T\nwait=0\nWAIT=12\n data trailing\n", SCRIPT_READ_INSTALLED, 7, 1, 1, 1, 1, {}, true},
      {"LOOP=x\nDELAY=x\nDELAYS=1\nFOO=1\n9X=1\nNOEQUALS 1\n", SCRIPT_READ_NOTHING, 7, 1, 1, 1, 1,
       {"$bad line 1, file \"F\"", "$bad line 2, file \"F\"", "$bad line 3, file \"F\"", "$bad line 4, file \"F\"",
        "$bad line 5, file \"F\""}, false},
      {"", SCRIPT_READ_NOTHING, 7, 1, 1, 1, 1, {}, false},
      {"; only a comment\n", SCRIPT_READ_NOTHING, 7, 1, 1, 1, 1, {}, false},
      // A bad character ends the section; the keys read so far apply.
      {"; c\nLOOP=0\n\x01\nDATA\nU 5 0 0 0\n", SCRIPT_READ_INSTALLED, 7, 0, 1, 1, 1, {"$bad file: row 2, \"F\""}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    log.Restart();
    SendListInit(&send);
    AddLine(&send, 0x33);
    send.beginDelayMs.store(7);
    send.loop.store(1);
    send.backward.store(1);
    send.errorPolicy.store(1);
    send.wait.store(1);
    EXPECT_EQ(Read(c.text), c.result);
    EXPECT_EQ(send.beginDelayMs.load(), c.delay);
    EXPECT_EQ(send.loop.load(), c.loop);
    EXPECT_EQ(send.backward.load(), c.backward);
    EXPECT_EQ(send.errorPolicy.load(), c.policy);
    EXPECT_EQ(send.wait.load(), c.wait);
    EXPECT_EQ(Messages(), c.messages);
    // Without a DATA line the list is left alone; with one it is replaced (here: by nothing).
    EXPECT_EQ(Items().size(), c.replacesList ? 0u : 1u);
  }
}

TEST_F(ScriptFixture, BadCharacterInTheDataFailsTheWholeLoad) {
  AddLine(&send, 0x33);
  EXPECT_EQ(Read("LOOP=1\nDATA\nU 1 0 0 0\nU 2\x80 0 0 0\nU 3 0 0 0\n"), SCRIPT_READ_NOTHING);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"$bad file: row 3, \"F\""}));
  EXPECT_EQ(send.loop.load(), 0u);
  EXPECT_EQ(Items(), (std::vector<std::string>{"U 33 0 0 1 [33] 0"}));
}

TEST_F(ScriptFixture, SettingsApplyEvenWhenEveryLineIsRejected) {
  AddLine(&send, 0x33);
  EXPECT_EQ(Read("LOOP=1\nDATA\nzzz\n"), SCRIPT_READ_INSTALLED);
  EXPECT_EQ(send.loop.load(), 1u);
  EXPECT_TRUE(Items().empty());
  EXPECT_EQ(send.liveCount, 0);
}

// A line longer than the buffer is reported once under its own number and skipped to its real
// end; no piece of it is read as a line of its own.
TEST_F(ScriptFixture, OverlongLinesAreSkippedWhole) {
  // A message line of exactly kScriptLineMax characters, and one of a character more.
  const std::string atLimit = std::string(kScriptLineMax - 9, ' ') + "U 7 0 0 0";
  const std::string overLimit = " " + atLimit;
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> messages;
    std::vector<std::string> items;
  } cases[] = {
      {"comment", "; head\nBACKWARD=1\n\nDATA\n;" + std::string(5600, 'c') + "X 1 0 0 0\nU 12\n",
       {"$bad line 5, file \"F\"", "$bad raw ID, dlen 2: line 6, file \"F\""}, {}},
      {"data line", "DATA\nU 1 0 0 0" + std::string(1 << 20, ' ') + "2 0 0 0\nU 3 0 0 0\n",
       {"$bad line 2, file \"F\""}, {"U 3 0 0 0 [] 0"}},
      {"settings line", "LOOP=1" + std::string(3000, ' ') + "\r\nDATA\nU 4 0 0 0\n", {"$bad line 1, file \"F\""},
       {"U 4 0 0 0 [] 0"}},
      {"at the limit, LF", "DATA\n" + atLimit + "\nzzz\n", {"$bad line 3, file \"F\""}, {"U 7 0 0 0 [] 0"}},
      {"at the limit, CR LF", "DATA\n" + atLimit + "\r\nzzz\n", {"$bad line 3, file \"F\""}, {"U 7 0 0 0 [] 0"}},
      {"at the limit, end of file", "DATA\n" + atLimit, {}, {"U 7 0 0 0 [] 0"}},
      {"one over, CR LF", "DATA\n" + overLimit + "\r\nzzz\n",
       {"$bad line 2, file \"F\"", "$bad line 3, file \"F\""}, {}},
      {"bad byte in the skipped part", "DATA\nU 1" + std::string(2000, ' ') + "\x80\nU 3 0 0 0\n",
       {"$bad file: row 1, \"F\""}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Restart();
    SendListInit(&send);
    Read(c.text);
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(Items(), c.items);
    EXPECT_EQ(send.loop.load(), 0u);
  }
}

TEST_F(ScriptFixture, UnreadablePaths) {
  EXPECT_EQ(ScriptRead(nullptr, &send), SCRIPT_READ_NOTHING);
  EXPECT_EQ(ScriptRead("", &send), SCRIPT_READ_NOTHING);
  EXPECT_EQ(ScriptRead(dir.File("missing.s").c_str(), &send), SCRIPT_READ_NOTHING);
  EXPECT_EQ(ScriptWrite(nullptr, &send), 0);
  EXPECT_EQ(ScriptWrite("", &send), 0);
  EXPECT_TRUE(log.Lines().empty());
}

// Files that are not regular are refused at once with a log line, the list untouched: a FIFO
// without a writer must not block the reader, a device or a folder must not be read.
TEST_F(ScriptFixture, OnlyRegularFilesAreRead) {
  Read("DATA\nU (1A 5 0 1) (01) 00:00:00:010\n");
  const std::vector<std::string> before = Items();
  ASSERT_EQ(before.size(), 1u);
  const std::string fifo = dir.File("fifo.s");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& target : {fifo, std::string("/dev/zero"), dir.File("")}) {
    SCOPED_TRACE(target);
    log.Restart();
    auto read = std::async(std::launch::async, [&] { return ScriptRead(target.c_str(), &send); });
    if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      // The reader hangs in open(): a writer releases it, so that the test can end.
      close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
      ADD_FAILURE() << "ScriptRead blocked";
    }
    EXPECT_EQ(read.get(), SCRIPT_READ_NOTHING);
    EXPECT_EQ(Items(), before);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Read file: \"" + target + "\" is not a regular file, nothing read");
  }
}

// ---- Writer ---------------------------------------------------------------------------------

constexpr char kWritten[] =
    ";script file\r\n;ID transfer code\t: (ID8 ID3 RTR1 DLen) or raw (ID16)\r\n"
    ";Data transfer code\t: (data8 data8 data8 data8 ... data8), count = 0-8\r\n\r\n"
    "DELAY=00:00:01:250\r\nLOOP=1\r\nBACKWARD=0\r\n"
    "ERROR=2\t; Response on an error of data transfer: 0 - to stop; 1 - up to success; 2 - next msg send\r\n"
    "Wait=1\t; for future use\r\n\r\n\r\nDATA\r\n"
    "U (1A 5 0 3) (01 A0 FF) 00:00:01:250\r\n"
    "LOOP 2\r\n"
    "N (7 0 1 0) 00:00:00:000\r\n"
    "U (FF 7 0 8) (00 01 02 03 04 05 06 07) 60:00:00:000\r\n"
    "END\r\n"
    "LOOP -1\r\n"
    "U (0 0 0 0) 00:00:00:001\r\n"
    "END\r\n";

struct WriterFixture : ScriptFixture {
  void SetUp() override {
    ScriptFixture::SetUp();
    SendList* list = &send;
    list->beginDelayMs.store(1250);
    list->loop.store(1);
    list->errorPolicy.store(2);
    list->wait.store(1);
    SendItem* a = AddLine(list, 0x1A, 1250);
    a->frame.id = (a->frame.id & ~7u) | 5;
    a->frame.len = 3;
    a->frame.data[0] = 0x01;
    a->frame.data[1] = 0xA0;
    a->frame.data[2] = 0xFF;
    SendItem* b = AddLine(list, 7, 0, SEND_ITEM_INACTIVE);
    b->frame.flags = ADS841_FRAME_REMOTE;
    b->frame.len = 0;
    b->frame.data[0] = 0;
    SendItem* c = AddLine(list, 0xFF, 60u * 3600000u);
    c->frame.id = (c->frame.id & ~7u) | 7;
    c->frame.len = 12;  // hand-edited: 8 bytes go on the bus and into the file
    for (int i = 0; i < 8; ++i) c->frame.data[i] = uint8_t(i);
    MakeBlock(b, c, 2);
    SendItem* gone = AddLine(list, 0x55);
    gone->state.store(SEND_ITEM_REMOVED);  // skipped by the writer
    SendItem* d = AddLine(list, 0, 1);
    d->frame.len = 0;
    d->frame.data[0] = 0;
    MakeBlock(d, d, 0xFFFFFFFFu);
  }
};

TEST_F(WriterFixture, LayoutAndRoundTrip) {
  ASSERT_EQ(ScriptWrite(path.c_str(), &send), 1);
  std::string written = ReadAll(path);
  EXPECT_EQ(written, kWritten);

  SendList otherSend{};
  SendListInit(&otherSend);
  EXPECT_EQ(ScriptRead(path.c_str(), &otherSend), SCRIPT_READ_INSTALLED);
  // LOOP -1 reads back with the bad-line message and the same count; 60 hours read back as 59.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"$bad line 18, file \"F\""}));
  EXPECT_EQ(otherSend.beginDelayMs.load(), 1250u);
  EXPECT_EQ(otherSend.loop.load(), 1u);
  EXPECT_EQ(otherSend.errorPolicy.load(), 2u);
  EXPECT_EQ(otherSend.wait.load(), 1u);
  std::vector<std::string> items;
  for (SendItem* it = otherSend.head; it; it = it->next) items.push_back(Describe(&otherSend, it));
  EXPECT_EQ(items, (std::vector<std::string>{"U 1A 5 0 3 [01 A0 FF] 1250", "N 7 0 1 0 [] 0",
                                             "U FF 7 0 8 [00 01 02 03 04 05 06 07] 212400000 loop 2 x2",
                                             "U 0 0 0 0 [] 1 loop 4 x4294967295"}));
  std::string again = dir.File("again.s");
  ASSERT_EQ(ScriptWrite(again.c_str(), &otherSend), 1);
  std::string rewritten = ReadAll(again);
  rewritten.replace(rewritten.find("59:00:00:000"), 12, "60:00:00:000");
  EXPECT_EQ(rewritten, written);
  SendListDestroy(&otherSend);
}

TEST_F(WriterFixture, RemovedLinesAwaitingPurgeAreLeftOut) {
  // During a run removed lines stay linked until the engine purges them; the file shows the
  // list as it will be, block start included.
  SendItem* blockStart = send.head->next;  // the inactive line that starts LOOP 2
  blockStart->state.store(SEND_ITEM_REMOVED);
  ASSERT_EQ(ScriptWrite(path.c_str(), &send), 1);
  std::string expected = kWritten;
  expected.erase(expected.find("N (7 0 1 0) 00:00:00:000\r\n"), strlen("N (7 0 1 0) 00:00:00:000\r\n"));
  EXPECT_EQ(ReadAll(path), expected);
}

// The directory's file names, to see that no temporary file is left behind.
std::vector<std::string> Names(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = opendir(path.c_str());
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(WriterFixture, SavingKeepsThePreviousFileAsBackup) {
  WriteAll(path, "first");
  WriteAll(path + ".bak", "older");
  ASSERT_EQ(ScriptWrite(path.c_str(), &send), 1);
  EXPECT_EQ(ReadAll(path + ".bak"), "first");
  EXPECT_EQ(ReadAll(path).substr(0, 12), ";script file");
  EXPECT_EQ(Names(dir.path), (std::vector<std::string>{"t.s", "t.s.bak"}));
}

// Every call of the writer's table, counted; the call numbered `at` fails or ends the process.
namespace steps {
enum Action { FAIL, KILL_BEFORE, KILL_AFTER };
int count;
int at;
Action action;

// True when the call is to fail; ends the process where asked.
bool Hit(bool done) {
  if (!done && ++count != at) return false;
  if (done && count != at) return false;
  if (action == FAIL) return !done;
  if ((action == KILL_BEFORE) != done) raise(SIGKILL);
  return false;
}

const ScriptFileSysCalls kCounted = {
    [](const void* data, size_t size, FILE* file) -> size_t {
      if (Hit(false)) return 0;
      size_t n = kScriptFileSysDefault.write(data, size, file);
      Hit(true);
      return n;
    },
    [](FILE* file) {
      if (Hit(false)) return -1;
      int rc = kScriptFileSysDefault.sync(file);
      Hit(true);
      return rc;
    },
    [](FILE* file, unsigned mode) {
      if (Hit(false)) return -1;
      int rc = kScriptFileSysDefault.setMode(file, mode);
      Hit(true);
      return rc;
    },
    [](const char* from, const char* to) {
      if (Hit(false)) return -1;
      int rc = kScriptFileSysDefault.rename(from, to);
      Hit(true);
      return rc;
    },
    [](const char* directory) {
      if (Hit(false)) return -1;
      int rc = kScriptFileSysDefault.syncDirectory(directory);
      Hit(true);
      return rc;
    },
};

// Routes the table through the counter; the call numbered at (0: none) does action.
void Arm(int callNumber, Action what) {
  count = 0;
  at = callNumber;
  action = what;
  scriptFileSys = kCounted;
}
}  // namespace steps

struct SaveStepsFixture : WriterFixture {
  void TearDown() override {
    ScriptFileSysRestore();
    WriterFixture::TearDown();
  }
  void Prepare() {
    for (const std::string& name : Names(dir.path)) unlink(dir.File(name).c_str());
    WriteAll(path, "first");
    WriteAll(path + ".bak", "older");
  }
  // The number of table calls of one complete save.
  int CallsOfASave() {
    Prepare();
    steps::Arm(0, steps::FAIL);
    EXPECT_EQ(ScriptWrite(path.c_str(), &send), 1);
    ScriptFileSysRestore();
    return steps::count;
  }
};

// Each call of a save fails in turn: the save reports it and target, backup and directory are
// as they were.
TEST_F(SaveStepsFixture, FailureAtAnyStepLeavesTargetAndBackupAlone) {
  int calls = CallsOfASave();
  ASSERT_GT(calls, 5);
  for (int at = 1; at <= calls; ++at) {
    SCOPED_TRACE(at);
    Prepare();
    log.Restart();
    steps::Arm(at, steps::FAIL);
    EXPECT_EQ(ScriptWrite(path.c_str(), &send), 0);
    ScriptFileSysRestore();
    EXPECT_EQ(ReadAll(path), "first");
    EXPECT_EQ(ReadAll(path + ".bak"), "older");
    EXPECT_EQ(Names(dir.path), (std::vector<std::string>{"t.s", "t.s.bak"}));
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Write file"), std::string::npos);
  }
}

// A save killed at any step leaves the target with exactly the old or the new content, and the
// backup with the older backup or the old content (the latter only once the target is new).
TEST_F(SaveStepsFixture, KilledAtAnyStepTheTargetIsOldOrNew) {
  int calls = CallsOfASave();
  for (int at = 1; at <= calls; ++at) {
    for (steps::Action when : {steps::KILL_BEFORE, steps::KILL_AFTER}) {
      SCOPED_TRACE(::testing::Message() << "call " << at << (when == steps::KILL_BEFORE ? " before" : " after"));
      Prepare();
      pid_t child = fork();
      if (child == 0) {
        steps::Arm(at, when);
        ScriptWrite(path.c_str(), &send);
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
      std::string target = ReadAll(path), backup = ReadAll(path + ".bak");
      EXPECT_TRUE(target == "first" || target == kWritten) << target;
      EXPECT_TRUE(backup == "older" || (backup == "first" && target == kWritten)) << backup;
    }
  }
}

// A link is followed: the file it names is replaced and backed up beside it; the link stays.
TEST_F(WriterFixture, SavingThroughALinkReplacesTheFileItNames) {
  ASSERT_EQ(mkdir(dir.File("real").c_str(), 0700), 0);
  std::string real = dir.File("real/x.s");
  WriteAll(real, "first");
  ASSERT_EQ(symlink("real/x.s", path.c_str()), 0);
  ASSERT_EQ(ScriptWrite(path.c_str(), &send), 1);
  char link[256] = "";
  ASSERT_GT(readlink(path.c_str(), link, sizeof link - 1), 0);
  EXPECT_STREQ(link, "real/x.s");
  EXPECT_EQ(ReadAll(real), kWritten);
  EXPECT_EQ(ReadAll(real + ".bak"), "first");
  EXPECT_EQ(Names(dir.path), (std::vector<std::string>{"real", "t.s"}));
  // A link that names no file yet: the file is made where it points.
  std::string dangling = dir.File("new.s");
  ASSERT_EQ(symlink("real/y.s", dangling.c_str()), 0);
  ASSERT_EQ(ScriptWrite(dangling.c_str(), &send), 1);
  EXPECT_EQ(ReadAll(dir.File("real/y.s")), kWritten);
  EXPECT_EQ(Names(dir.File("real")), (std::vector<std::string>{"x.s", "x.s.bak", "y.s"}));
}

// A target that is no regular file is refused and nothing is moved.
TEST_F(WriterFixture, NonRegularTargetsAreRefused) {
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  std::string fifo = dir.File("pipe.s");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& target : {path, fifo}) {
    SCOPED_TRACE(target);
    log.Restart();
    EXPECT_EQ(ScriptWrite(target.c_str(), &send), 0);
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("is not a regular file"), std::string::npos) << lines[0];
  }
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(Names(dir.path), (std::vector<std::string>{"pipe.s", "t.s"}));
}

// The saved file keeps the permission bits of the file it replaces, and so does its backup; a
// new file gets 0666 less the umask.
TEST_F(WriterFixture, SavingKeepsTheFileMode) {
  auto modeOf = [](const std::string& name) {
    struct stat info;
    return stat(name.c_str(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0u;
  };
  WriteAll(path, "first");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(ScriptWrite(path.c_str(), &send), 1);
  EXPECT_EQ(modeOf(path), 0640u);
  EXPECT_EQ(modeOf(path + ".bak"), 0640u);
  mode_t previous = umask(027);
  std::string fresh = dir.File("fresh.s");
  ASSERT_EQ(ScriptWrite(fresh.c_str(), &send), 1);
  umask(previous);
  EXPECT_EQ(modeOf(fresh), 0640u);
}

TEST_F(WriterFixture, NoTemporaryFileMeansNoWrite) {
  std::string target = dir.File("missing-dir/t.s");
  EXPECT_EQ(ScriptWrite(target.c_str(), &send), 0);
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("MakeTempFileName"), std::string::npos);
}

}  // namespace

// ---- Reasons -------------------------------------------------------------------------------

// A failed read or save says why: the system's reason, or what is wrong with the file.
TEST_F(WriterFixture, FailuresSayWhy) {
  ASSERT_EQ(symlink("loop.s", dir.File("loop.s").c_str()), 0);
  ASSERT_EQ(symlink("missing/x.s", dir.File("dangling.s").c_str()), 0);
  WriteAll(dir.File("kept.s"), "first");
  ASSERT_EQ(mkdir(dir.File("kept.s.bak").c_str(), 0700), 0);
  WriteAll(dir.File("nul.s"), std::string("; notes\n\0\n", 10));
  WriteAll(dir.File("empty.s"), "");
  ASSERT_EQ(mkdir(dir.File("folder.s").c_str(), 0700), 0);
  const struct {
    const char* what;
    bool save;
    const char* name;
    bool diskFull;
    std::string reason;
  } cases[] = {
      {"save over a loop of links", true, "loop.s", false, strerror(ELOOP)},
      {"save through a link into no folder", true, "dangling.s", false, strerror(ENOENT)},
      {"save where the backup is a folder", true, "kept.s", false, strerror(EISDIR)},
      {"save onto a folder", true, "folder.s", false, "not a regular file"},
      {"save onto a full disk", true, "new.s", true, strerror(ENOSPC)},
      {"open a missing file", false, "none.s", false, strerror(ENOENT)},
      {"open a file with a NUL byte", false, "nul.s", false, "no text file (a control or non-ASCII byte in line 2)"},
      {"open an empty file", false, "empty.s", false, "no script settings or lines in it"},
  };
  for (const auto& c : cases) {
    ScriptFailureSet("%s", "");
    if (c.diskFull)
      scriptFileSys.write = [](const void*, size_t, FILE*) -> size_t {
        errno = ENOSPC;
        return 0;
      };
    const std::string name = dir.File(c.name);
    const int result = c.save ? ScriptWrite(name.c_str(), &send) : ScriptRead(name.c_str(), &send);
    ScriptFileSysRestore();
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_EQ(std::string(ScriptFailure()), c.reason) << c.what;
  }
  EXPECT_EQ(ReadAll(dir.File("kept.s")), "first");
}
