// The simulated bus between processes: this test process on one side, bus_peer (a separate
// program over the same card library) on the other. Frames of every kind arrive once, whole and
// in order; filter, timing and acknowledge behave as within one process; devices are held by one
// process; a process killed while it holds a device or the bus lock frees both; the bus's files
// are closed to other users.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "ads841/card_errors.h"
#include "ads841/device_lock.h"
#include "tests/ads841/card_fixture.h"

namespace {

// A running bus_peer with its standard output on a pipe.
struct Peer {
  pid_t pid = -1;
  FILE* out = nullptr;

  void Start(const std::vector<std::string>& args, const std::string& registry) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string program = std::string(self, n > 0 ? size_t(n) : 0);
    program = program.substr(0, program.rfind('/') + 1) + "bus_peer";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      std::vector<char*> argv{(char*)program.c_str(), (char*)registry.c_str()};
      for (const std::string& a : args) argv.push_back((char*)a.c_str());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(fds[1]);
    out = fdopen(fds[0], "r");
  }
  // The peer's next line of output ("" at its end).
  std::string Line() {
    char line[256];
    if (!fgets(line, sizeof(line), out)) return "";
    std::string s = line;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  // Kills the peer (SIGKILL) and reaps it; its exit status otherwise.
  int End(bool kill9) {
    if (kill9) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    fclose(out);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ~Peer() {
    if (pid > 0) End(true);
  }
};

// Runs "bus_peer send DEVICE BTR IDs..." to its end; its "sent S failed F" line.
std::string PeerSend(const std::string& registry, std::vector<std::string> args) {
  args.insert(args.begin(), "send");
  Peer peer;
  peer.Start(args, registry);
  std::string line = peer.Line();
  EXPECT_EQ(peer.End(false), 0);
  return line;
}

using CrossProcessTest = CardTest;

TEST_F(CrossProcessTest, FramesFromAnotherProcessArriveOnceAndInOrder) {
  const uint32_t frames = 3000;  // fits the receive queue even if this side reads late
  uint16_t rx = OpenConfigured(0);
  EXPECT_EQ(PeerSend(RegistryFile(), {"1", "0x011C", "0x100:" + std::to_string(frames)}),
            "sent " + std::to_string(frames) + " failed 0");
  std::vector<Image> got = Drain(rx);
  ASSERT_EQ(got.size(), frames);
  for (uint32_t i = 0; i < frames; ++i) {
    ASSERT_EQ(ImageId(got[i]), 0x100);
    ASSERT_EQ(ImageData(got[i]), i);
  }
  Ads841PortCounters c = Counters(rx);
  EXPECT_EQ(c.delivered, frames);
  EXPECT_EQ(c.overruns, 0u);
}

// FD frames with 29-bit identifiers cross between processes whole, among classic ones.
TEST_F(CrossProcessTest, FdAndExtendedFramesFromAnotherProcessArriveWhole) {
  const uint32_t frames = 1000;
  uint16_t rx = OpenConfigured(0);
  const std::string n = std::to_string(frames);
  EXPECT_EQ(PeerSend(RegistryFile(), {"1", "0x011C", "0x1ABCDEF0:" + n + "f", "0x123:" + n}),
            "sent " + std::to_string(2 * frames) + " failed 0");
  std::vector<Ads841Frame> got = DrainFrames(rx);
  ASSERT_EQ(got.size(), 2 * frames);
  for (uint32_t i = 0; i < 2 * frames; ++i) {
    const Ads841Frame& f = got[i];
    bool fd = i < frames;
    uint64_t number = 0;
    memcpy(&number, f.data, sizeof(number));
    ASSERT_EQ(number, fd ? i : i - frames) << i;
    ASSERT_EQ(f.id, fd ? 0x1ABCDEF0u : 0x123u) << i;
    ASSERT_EQ(f.flags, fd ? ADS841_FRAME_FD | ADS841_FRAME_BRS | ADS841_FRAME_EXTENDED : 0) << i;
    ASSERT_EQ(f.len, fd ? 64 : 8) << i;
    ASSERT_EQ(f.data[63], fd ? 0xFD : 0) << i;
  }
}

TEST_F(CrossProcessTest, FilterTimingAndAcknowledgeAsWithinOneProcess) {
  struct Case {
    const char* why;
    bool operating;  // this side's port set up (else opened only)
    uint16_t btr0, btr1;
    uint8_t code, mask;
    const char* peerBtr;
    std::vector<std::string> ids;
    const char* peerResult;
    size_t received;
  } cases[] = {
      {"open filter", true, k250Btr0, k250Btr1, 0x00, 0xFF, "0x011C", {"0x100", "0x7FF"}, "sent 2 failed 0", 2},
      {"filter takes bits 10..3 only", true, k250Btr0, k250Btr1, 0x20, 0x00, "0x011C",
       {"0x100", "0x107", "0x108"}, "sent 3 failed 0", 2},
      {"other timing", true, k500Btr0, k500Btr1, 0x00, 0xFF, "0x011C", {"0x100"}, "sent 0 failed 1", 0},
      {"not operating", false, k250Btr0, k250Btr1, 0x00, 0xFF, "0x011C", {"0x100"}, "sent 0 failed 1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    uint16_t rx = c.operating ? OpenConfigured(0, c.btr0, c.btr1, c.code, c.mask) : Open(0);
    std::vector<std::string> args{"1", c.peerBtr};
    args.insert(args.end(), c.ids.begin(), c.ids.end());
    EXPECT_EQ(PeerSend(RegistryFile(), args), c.peerResult);
    EXPECT_EQ(Drain(rx).size(), c.received);
    ASSERT_EQ(CANPortClose(rx), 0);
  }
}

// The failure line of device, from ads841OpenFailures.
std::string FailureLine(uint16_t device) {
  char text[4096];
  ads841OpenFailures(text, sizeof(text));
  std::string all = text;
  char key[16];
  snprintf(key, sizeof(key), "Device%03u: ", unsigned(device));
  size_t at = all.find(key);
  return at == std::string::npos ? "" : all.substr(at, all.find('\n', at) - at);
}

TEST_F(CrossProcessTest, DevicesAreHeldByOneProcessUntilItDies) {
  Peer peer;
  peer.Start({"open", "0"}, RegistryFile());
  ASSERT_EQ(peer.Line(), "open");
  uint16_t port = 0, host = 0, baud = 0;
  struct Case {
    uint16_t device;
    const char* line;
  } cases[] = {
      {0, "Device000: \"Port\"=1: device open in another process"},
      {7, "Device007: \"Port\"=1: card port open in another process"},  // same card port
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CANPortOpen(c.device, &port, &host, &baud), ADS841_ERR_BUSY);
    EXPECT_EQ(FailureLine(c.device), c.line);
  }
  // The peer's port acknowledges while its process lives, and no longer once it is gone.
  uint16_t tx = OpenConfigured(1);
  Image m = MakeImage(0x100, 1);
  EXPECT_EQ(CANSendMsg(tx, m.b, 0), 0);
  peer.End(true);
  EXPECT_EQ(CANSendMsg(tx, m.b, 0), ADS841_ERR_NO_ACK);
  ASSERT_EQ(CANPortOpen(0, &port, &host, &baud), 0);
  EXPECT_EQ(FailureLine(0), "");  // a successful open removes the line
}

// Processes that open a device and close it at once (as enumerations do), all at the same
// time: none of them finds the device busy, and this process's opens succeed meanwhile too.
TEST_F(CrossProcessTest, TrialOpensInSeveralProcessesAtOnceAllSucceed) {
  const int rounds = 100;
  Peer peers[3];
  for (Peer& p : peers) p.Start({"probe", "0", std::to_string(rounds)}, RegistryFile());
  int busy = 0;
  uint16_t port = 0, host = 0, baud = 0;
  for (int i = 0; i < rounds; ++i) {
    if (CANPortOpen(0, &port, &host, &baud) != 0) {
      ++busy;
      continue;
    }
    ASSERT_EQ(CANPortClose(port), 0);
    usleep(1000);
  }
  EXPECT_EQ(busy, 0) << FailureLine(0);
  for (Peer& p : peers) {
    EXPECT_EQ(p.Line(), "probed " + std::to_string(rounds) + " busy 0");
    EXPECT_EQ(p.End(false), 0);
  }
}

// A device held for real is busy: set up, at once; opened and not yet set up (which might be a
// trial open about to close), after a short wait for it.
TEST_F(CrossProcessTest, ADeviceHeldElsewhereIsBusyWhetherSetUpOrNot) {
  struct Case {
    const char* command;  // of bus_peer; it prints the same word when it holds the device
    bool atOnce;          // no wait for a holder that uses the device
    uint16_t device;
    const char* line;
  } cases[] = {
      {"open", true, 0, "Device000: \"Port\"=1: device open in another process"},
      {"opened", false, 1, "Device001: \"Port\"=2: device open in another process"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Peer peer;
    peer.Start({c.command, std::to_string(c.device)}, RegistryFile());
    ASSERT_EQ(peer.Line(), c.command);
    uint16_t port = 0, host = 0, baud = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CANPortOpen(c.device, &port, &host, &baud), ADS841_ERR_BUSY);
    if (c.atOnce) {
      EXPECT_LT(std::chrono::steady_clock::now() - start, kTrialOpenWait / 2);
    }
    EXPECT_EQ(FailureLine(c.device), c.line);
    peer.End(true);
    ASSERT_EQ(CANPortOpen(c.device, &port, &host, &baud), 0);
    ASSERT_EQ(CANPortClose(port), 0);
  }
}

TEST_F(CrossProcessTest, AHolderOfTheBusLockKilledInsideItDoesNotWedgeTheBus) {
  uint16_t rx = OpenConfigured(0);
  uint16_t tx = OpenConfigured(1);
  Peer peer;
  peer.Start({"hold", "t"}, RegistryFile());
  ASSERT_EQ(peer.Line(), "held");
  peer.End(true);
  Image m = MakeImage(0x123, 2, 0xBEEF);
  EXPECT_EQ(CANSendMsg(tx, m.b, 0), 0);
  std::vector<Image> got = Drain(rx);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(ImageData(got[0]), 0xBEEFu);
}

TEST_F(CrossProcessTest, TheBusIsClosedToOtherUsers) {
  uint16_t rx = OpenConfigured(0);
  const std::string dir = getenv("TORVIK_CARD_DIR");
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const std::string bus = dir + "/bus-t";
  ASSERT_EQ(stat(bus.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, geteuid());
  if (geteuid() == 0) {
    // Another user can neither open the bus file nor even look into the directory.
    pid_t child = fork();
    if (child == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
      _exit(open(bus.c_str(), O_RDWR) < 0 && errno == EACCES ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  ASSERT_EQ(CANPortClose(rx), 0);
}

// The card directory removed and made anew while another process holds a device: the device
// and its card port stay held by that process, until it ends.
TEST_F(CrossProcessTest, DevicesStayHeldWhenTheCardDirectoryIsRemoved) {
  const std::string saved = getenv("TORVIK_CARD_DIR");
  const std::string dir = saved + "/removed";
  setenv("TORVIK_CARD_DIR", dir.c_str(), 1);
  Peer peer;
  peer.Start({"open", "0"}, RegistryFile());
  ASSERT_EQ(peer.Line(), "open");
  ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
  uint16_t port = 0, host = 0, baud = 0;
  EXPECT_EQ(CANPortOpen(0, &port, &host, &baud), ADS841_ERR_BUSY);
  EXPECT_EQ(FailureLine(0), "Device000: \"Port\"=1: device open in another process");
  EXPECT_EQ(CANPortOpen(7, &port, &host, &baud), ADS841_ERR_BUSY);  // the same card port
  EXPECT_EQ(FailureLine(7), "Device007: \"Port\"=1: card port open in another process");
  peer.End(true);
  EXPECT_EQ(CANPortOpen(0, &port, &host, &baud), 0);
  EXPECT_EQ(CANPortClose(port), 0);
  setenv("TORVIK_CARD_DIR", saved.c_str(), 1);
  ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

// A card directory that others may enter, or that belongs to someone else, is not used.
TEST_F(CrossProcessTest, ADirectoryOpenToOthersIsRefused) {
  const std::string saved = getenv("TORVIK_CARD_DIR");
  const std::string dir = saved + "/shared";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  setenv("TORVIK_CARD_DIR", dir.c_str(), 1);
  uint16_t port = 0, host = 0, baud = 0;
  EXPECT_EQ(CANPortOpen(0, &port, &host, &baud), ADS841_ERR_IO);
  EXPECT_EQ(FailureLine(0), "Device000: \"Port\"=1: card directory " + dir +
                                ": not a directory of this user closed to others");
  setenv("TORVIK_CARD_DIR", saved.c_str(), 1);
  rmdir(dir.c_str());
}

}  // namespace
