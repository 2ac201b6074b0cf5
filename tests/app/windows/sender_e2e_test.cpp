// The sender window end to end: the real monitor program under Xvfb, driven with xdotool
// through the X server as a user would, read back through the widget-tree probe
// (TORVIK_WIDGET_DUMP) and through saved scripts (torvikctl script fmt).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each test runs its own monitor process and compares what the process displays with what was
// typed or clicked. Monitor::Probe signals the process for a fresh dump and Parse turns the dump
// into a Tree; the fixture's Until then has Sender::Read sort that tree into rows, strips and
// status. Clicks take their screen positions from the last such snapshot, so state flows in a
// circle: probe, aim, act, probe again until the expected state shows. MainWindowUp has to succeed
// before the first probe, and every Until replaces the snapshot that pointers and references look
// into.
constexpr char kTwoPorts[] = TORVIK_FIXTURES "/send_bus.reg";
constexpr int kRows = 8;
constexpr int kCells = 16;
// Indexes of a row's cells from left to right. DATA is the first of eight data cells, so DATA + 5
// is the sixth byte and DATA + 7 = 15 is the last of the kCells cells.
enum { LINE = 0, STATE, CYCLES, DELAY, ID8, ID3, RTR, DLEN, DATA };

// ---- The probe's tree ----------------------------------------------------------------------

struct Widget {
  // Positions are relative to the window, as At adds the window's own origin to them.
  int serial = 0, kind = 0, x = 0, y = 0, w = 0, h = 0;
  bool visible = false, pressed = false;
  std::string text;
};
struct Window {
  std::string title;
  bool shown = false;
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<Widget> widgets;
  // Returns the first match, visible or not. The pointer looks into this window's widgets, so it
  // lasts only as long as this copy of the window.
  const Widget* Find(int kind, const std::string& text) const {
    for (const Widget& x : widgets)
      if (x.kind == kind && x.text == text) return &x;
    return nullptr;
  }
};
using Tree = std::vector<Window>;

// Skips blanks and reads one quoted string. A backslash makes the next character literal, so an
// escaped quote does not end the text. If the next character is not a quote the result is empty,
// and that character has been consumed.
std::string Unquote(std::istream& in) {
  std::string out;
  char c;
  in >> std::ws;
  if (!in.get(c) || c != '"') return out;
  while (in.get(c) && c != '"') {
    if (c == '\\') in.get(c);
    out += c;
  }
  return out;
}

// A line starting with "window " opens a new window, and the lines after it are widgets of that
// window until the next one. Widget lines before the first window are dropped, and a file that
// cannot be opened gives an empty tree.
Tree Parse(const std::string& path) {
  Tree tree;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    if (line.rfind("window ", 0) == 0) {
      std::string word, shown;
      s >> word;
      Window w;
      w.title = Unquote(s);
      s >> shown >> w.x >> w.y >> w.w >> w.h;
      w.shown = shown == "shown";
      tree.push_back(w);
    } else if (!tree.empty()) {
      Widget x;
      std::string kindWord, vis, enabled;
      int pressed = 0;
      // The fields are read by position, so enabled has to be extracted although nothing keeps it;
      // without it pressed would read the wrong word.
      s >> x.serial >> kindWord >> x.kind >> x.x >> x.y >> x.w >> x.h >> vis >> enabled >> pressed;
      x.visible = vis == "visible";
      x.pressed = pressed != 0;
      x.text = Unquote(s);
      tree.back().widgets.push_back(x);
    }
  }
  return tree;
}

// The sender window's parts found by kind and place.
struct Sender {
  // A copy, not a pointer into the probed tree, so it outlives the next probe.
  Window win;
  std::vector<std::vector<Widget>> rows;  // kRows rows of kCells cells, left to right
  std::vector<Widget> strips;             // selection, loops, scroll bar (by x)
  // Points into win.widgets of this same object. A copied Sender would still point into the one it
  // was copied from.
  const Widget* status = nullptr;
  // Needs a freshly constructed Sender, because rows and strips are appended to and never cleared.
  // Returns false while the window is absent or its parts are not all there, which lets Until
  // simply probe again.
  bool Read(const Tree& tree) {
    for (const Window& w : tree)
      if (w.title == "SENDER") win = w;
    // The mode switch carries one of two captions. It also serves as the landmark: only fields
    // below it count as list cells or status, which keeps the fields above it out of the rows.
    const Widget* mode = win.Find(42, "[HEX]");
    if (!mode) mode = win.Find(42, "[BITS]");
    if (!mode) return false;
    // Cells with the same y form one row, and the map's ascending keys give the rows from top to
    // bottom.
    std::map<int, std::vector<Widget>> byY;
    for (const Widget& x : win.widgets) {
      if ((x.kind == 6 || x.kind == 45) && x.y > mode->y) byY[x.y].push_back(x);
      if (x.kind == 18) strips.push_back(x);
      if (x.kind == 4 && x.y > mode->y) status = &x;
    }
    for (auto& [y, cells] : byY) {
      std::sort(cells.begin(), cells.end(), [](const Widget& a, const Widget& b) { return a.x < b.x; });
      rows.push_back(cells);
    }
    std::sort(strips.begin(), strips.end(), [](const Widget& a, const Widget& b) { return a.x < b.x; });
    // The row count is tested first so that rows[0] exists. Only the first row's cell count is
    // checked.
    return rows.size() == kRows && rows[0].size() == kCells && strips.size() == 3 && status;
  }
  // A missing button gives a shared default widget instead of a null pointer: it reads as not
  // pressed, with all coordinates 0.
  const Widget& Button(int kind, const std::string& text) const {
    static const Widget none;
    const Widget* x = win.Find(kind, text);
    return x ? *x : none;
  }
  std::string Cell(int row, int cell) const { return rows[row][cell].text; }
  // Counts rows whose line number is visible, so the result never exceeds kRows however long the
  // list is.
  int Shown() const {
    int n = 0;
    for (const auto& r : rows) n += r[LINE].visible ? 1 : 0;
    return n;
  }
};

// ---- The program ---------------------------------------------------------------------------

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Owns one monitor process and its scratch directory, from the fork in the constructor to the
// removal in the destructor.
struct Monitor {
  pid_t pid = -1;
  std::string dir, dump;
  Tree tree;

  explicit Monitor(const std::string& registry) {
    char pattern[] = "/tmp/torvik_e2e_XXXXXX";
    dir = mkdtemp(pattern);
    dump = dir + "/tree.txt";
    pid = fork();
    if (pid == 0) {
      // Relative paths the program uses then resolve inside the scratch directory, which the
      // destructor deletes.
      if (chdir(dir.c_str()) != 0) _exit(127);
      // Devices are held per card directory: one of its own keeps a monitor that runs
      // meanwhile elsewhere from holding this run's devices.
      setenv("TORVIK_CARD_DIR", (dir + "/card").c_str(), 1);
      setenv("TORVIK_REGISTRY", registry.c_str(), 1);
      setenv("TORVIK_WIDGET_DUMP", dump.c_str(), 1);
      setenv("TORVIK_MSGBOX", "stderr", 1);
      execl(TORVIK_PROGRAM, TORVIK_PROGRAM, static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit ends the child at once, without running the exit
      // handlers inherited from the test process.
      _exit(127);
    }
  }
  // Waits for the process to end before deleting the directory, so the program cannot write into
  // it during the removal. The pid test matters: kill with -1 would signal every process this user
  // may signal.
  ~Monitor() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      int status;
      waitpid(pid, &status, 0);
    }
    Run("rm -rf '" + dir + "'");
  }
  // Reaps the process if it has ended and reports that as a test failure. Setting pid to -1 makes
  // the report appear once and keeps a later kill from hitting a reused process id.
  bool Alive() {
    int status;
    if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      ADD_FAILURE() << "the monitor ended: " << (WIFSIGNALED(status) ? "signal " : "exit ")
                    << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
    }
    return pid > 0;
  }
  // A fresh tree from the probe; false when none came within the time.
  bool Probe() {
    // The old dump goes first, so a file that appears afterwards must be the answer to this
    // signal. The wait is about 3 s: 300 tries of 10 ms.
    unlink(dump.c_str());
    if (!Alive() || kill(pid, SIGUSR1) != 0) return false;
    for (int i = 0; i < 300 && Alive(); ++i) {
      if (access(dump.c_str(), R_OK) == 0) {
        tree = Parse(dump);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The probe listens once the main window exists: a signal before that would end the program.
  bool MainWindowUp() {
    for (int i = 0; i < 300 && Alive(); ++i) {
      if (Run("xdotool search --onlyvisible --name '^Torvik PCL841' >/dev/null 2>&1")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Probes until cond holds (at most about 15 s).
  bool Until(const std::function<bool(const Tree&)>& cond, int seconds = 15) {
    // The deadline is checked between probes only, so a probe begun just before it can overrun by
    // its own wait. After success, tree is the very tree that satisfied cond.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end && Alive()) {
      if (Probe() && cond(tree)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
};

// ---- Input through the X server -------------------------------------------------------------

struct Point {
  int x, y;
};
// Converts a widget's place to screen coordinates: the horizontal middle, and dy below its top, or
// the vertical middle when dy is negative. With the window at y 20 and a widget at y 100 of height
// 30, the default gives 135 and dy 5 gives 125.
Point At(const Window& win, const Widget& x, int dy = -1) {
  return Point{win.x + x.x + x.w / 2, win.y + x.y + (dy < 0 ? x.h / 2 : dy)};
}
bool Click(Point p) {
  return Run("xdotool mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " click 1");
}
// Presses at `from`, moves through the points in between, releases at `to`.
bool Drag(Point from, Point to, int steps = 6) {
  std::string cmd = "xdotool mousemove " + std::to_string(from.x) + " " + std::to_string(from.y) + " mousedown 1";
  for (int i = 1; i <= steps; ++i) {
    // Multiplying before dividing makes the last step land exactly on `to`. From y 100 to y 40 in
    // 6 steps the pointer visits 90, 80, 70, 60, 50 and 40.
    const int x = from.x + (to.x - from.x) * i / steps, y = from.y + (to.y - from.y) * i / steps;
    cmd += " sleep 0.02 mousemove " + std::to_string(x) + " " + std::to_string(y);
  }
  return Run(cmd + " sleep 0.02 mouseup 1");
}
// A user's edit of a field: click, select all, type, Enter.
bool TypeInto(Point p, const std::string& text) {
  // xdotool's type takes all remaining arguments as text, so Return needs a command of its own.
  // The text stands in single quotes for the shell and must not contain one.
  return Click(p) && Run("xdotool key --delay 20 ctrl+a type --delay 30 '" + text + "'") &&
         Run("xdotool key --delay 20 Return");
}

// ---- Fixture -------------------------------------------------------------------------------

struct SenderE2E : ::testing::Test {
  std::unique_ptr<Monitor> m;
  // The sender window as of the last Until. Everything taken from it by reference or pointer
  // (strips, cells, buttons, status) is invalid after the next Until, EditCell, AddLines or
  // StatusIs.
  Sender s;

  // Starts the monitor with the registry and opens the sender window from the main window,
  // after starting the main window's receive view when asked (the sender window may cover it).
  void Open(const std::string& registry, bool receive = false) {
    m = std::make_unique<Monitor>(registry);
    ASSERT_TRUE(m->MainWindowUp());
    ASSERT_TRUE(m->Until([](const Tree& t) {
      for (const Window& w : t)
        if (w.title.rfind("Torvik", 0) == 0 && w.shown) return true;
      return false;
    })) << "the main window";
    // main, send and on point into m->tree. They stay valid through both clicks because no probe
    // happens until the Until that ends this method.
    const Window* main = nullptr;
    for (const Window& w : m->tree)
      if (w.title.rfind("Torvik", 0) == 0) main = &w;
    const Widget* send = nullptr;
    for (const Widget& x : main->widgets)
      if (x.text == "Send   Ctrl+W") send = &x;
    ASSERT_NE(send, nullptr);
    if (receive) {
      const Widget* on = main->Find(42, "Receive");
      ASSERT_NE(on, nullptr);
      ASSERT_TRUE(Click(At(*main, *on)));
    }
    ASSERT_TRUE(Click(At(*main, *send)));
    // Read accepts a hidden window too, so shown has to be tested here.
    ASSERT_TRUE(Until([](const Sender& s) { return s.win.shown; })) << "the sender window";
  }
  bool Until(const std::function<bool(const Sender&)>& cond, int seconds = 15) {
    return m->Until(
        [&](const Tree& t) {
          // Starts from an empty Sender for each probe, as Read only appends. cond runs only on a
          // completely read window.
          s = Sender{};
          return s.Read(t) && cond(s);
        },
        seconds);
  }
  Point CellAt(int row, int cell) { return At(s.win, s.rows[row][cell]); }
  Point ButtonAt(int kind, const std::string& text) { return At(s.win, s.Button(kind, text)); }
  // Adds lines with Add until the list has n lines.
  void AddLines(int n) {
    // Lines already in the list count towards n. From the ninth line on, the expected number stays
    // at 8 and the wait no longer proves that the click took effect; a test with a longer list has
    // to check the total itself.
    for (int i = s.Shown(); i < n; ++i) {
      ASSERT_TRUE(Click(ButtonAt(37, "Add")));
      ASSERT_TRUE(Until([&](const Sender& x) { return x.Shown() == std::min(i + 1, kRows); })) << "line " << i + 1;
    }
  }
  // Types into a cell and waits until it shows `shown`. Without a window manager the click
  // itself moves the keyboard focus to the cell's window once the program has handled it; on a
  // loaded machine the keys that follow at once can reach the window that had the focus before
  // and are lost, so a cell that still shows its old text is typed into again (every edit here
  // gives the same result when repeated).
  void EditCell(int row, int cell, const std::string& typed, const std::string& shown) {
    // Three attempts of up to 5 s each. The cell's position is looked up anew each time, from the
    // snapshot of the failed wait.
    for (int attempt = 0; attempt < 3; ++attempt) {
      ASSERT_TRUE(TypeInto(CellAt(row, cell), typed));
      if (Until([&](const Sender& x) { return x.Cell(row, cell) == shown; }, 5)) return;
    }
    FAIL() << typed << " shows " << s.Cell(row, cell) << ", not " << shown;
  }
  // Reads the last snapshot without probing, so in a failure message it tells what the failed wait
  // saw last.
  std::string Status() { return s.status ? s.status->text : std::string(); }
  bool StatusIs(const std::string& text) {
    return Until([&](const Sender& x) { return x.status && x.status->text == text; });
  }
};

}  // namespace

namespace {

// The main window's receive view: ID8 of each received message, oldest first.
std::vector<std::string> ReceivedId8(const Tree& tree) {
  // Groups the fields below the [HEX] switch into rows by y, as Sender::Read does. With the main
  // window in another mode there is no such switch and the result is empty.
  std::map<int, std::vector<Widget>> byY;
  for (const Window& w : tree) {
    if (w.title.rfind("Torvik", 0) != 0) continue;
    const Widget* mode = w.Find(42, "[HEX]");
    for (const Widget& x : w.widgets)
      if (mode && x.kind == 6 && x.y > mode->y) byY[x.y].push_back(x);
  }
  std::vector<std::pair<long, std::string>> numbered;
  for (auto& [y, fields] : byY) {
    std::sort(fields.begin(), fields.end(), [](const Widget& a, const Widget& b) { return a.x < b.x; });
    // A row numbered 0 holds no message and is skipped. The numbers are compared as integers, so
    // message 10 sorts after message 9 wherever the rows stand on the screen.
    if (fields.size() >= 3 && fields[0].text != "0") numbered.emplace_back(std::stol(fields[0].text), fields[2].text);
  }
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::string> ids;
  for (auto& n : numbered) ids.push_back(n.second);
  return ids;
}

TEST_F(SenderE2E, CellEditsClampGrowAndReactivate) {
  Open(kTwoPorts);
  AddLines(3);
  EditCell(0, ID8, "1FF", "FF");
  // 9 tells clamping from masking: cut to three bits it would show 1, clamped it shows 7. The ID8
  // edit above cannot tell them apart, since both ways give FF.
  EditCell(0, ID3, "9", "7");
  EditCell(0, DLEN, "2", "2");
  // The sixth byte lies beyond the DLen of 2 just set, so DLen has to rise to 6 to cover it.
  EditCell(0, DATA + 5, "12", "12");
  ASSERT_TRUE(Until([](const Sender& x) { return x.Cell(0, DLEN) == "6"; })) << "DLen grows to the byte";
  EditCell(0, DATA + 1, "00", "00");
  EXPECT_EQ(s.Cell(0, DLEN), "6") << "a zero never lowers DLen";
  EditCell(1, CYCLES, "2*3", "6");  // loopCount 5, shown + 1 on an active line
  // The same text that Cycles evaluates to 6 gives 2 here: DLen takes the leading number and does
  // not multiply.
  EditCell(1, DLEN, "2*3", "2");
  // Cycles drives the state: 0 turns the line to D, and a count above 0 turns it back to E.
  EditCell(2, CYCLES, "0", "0");
  EXPECT_EQ(s.Cell(2, STATE), "D");
  EditCell(2, CYCLES, "3", "3");
  EXPECT_EQ(s.Cell(2, STATE), "E");
  ASSERT_TRUE(Click(ButtonAt(42, "[HEX]")));
  ASSERT_TRUE(Until([](const Sender& x) { return x.win.Find(42, "[BITS]") != nullptr; }));
  // Bits mode changes only the display: the cell still takes hex digits, and A5 shows as 1010
  // followed by 0101.
  EditCell(1, DATA, "A5", "10100101");
  ASSERT_TRUE(Click(ButtonAt(42, "[BITS]")));
  ASSERT_TRUE(Until([](const Sender& x) { return x.Cell(1, DATA) == "A5"; }));
}

TEST_F(SenderE2E, SelectionDraggedUpIsWhatSendSelectedSends) {
  Open(kTwoPorts, true);
  AddLines(6);
  for (int r = 0; r < 6; ++r) EditCell(r, ID8, "0" + std::to_string(r + 1), "0" + std::to_string(r + 1));
  const Widget& strip = s.strips[0];
  // The strip is a single widget beside all rows, so a row is addressed by its distance from the
  // strip's top plus half a row's height.
  const Point from = At(s.win, strip, s.rows[4][0].y - strip.y + s.rows[4][0].h / 2);
  const Point to = At(s.win, strip, s.rows[1][0].y - strip.y + s.rows[1][0].h / 2);
  // The drag runs upwards from the fifth row to the second. Both ends belong to the selection,
  // which makes four lines, with ID8 02 to 05, sent in list order and not in drag order.
  ASSERT_TRUE(Drag(from, to));
  ASSERT_TRUE(Click(ButtonAt(42, "Send Selected")));
  ASSERT_TRUE(StatusIs("Send 4 message's...")) << Status();
  ASSERT_TRUE(m->Until([](const Tree& t) { return ReceivedId8(t).size() >= 4; }));
  EXPECT_EQ(ReceivedId8(m->tree), (std::vector<std::string>{"02", "03", "04", "05"}));
}

TEST_F(SenderE2E, SendShowsTheCount) {
  Open(kTwoPorts);
  AddLines(3);
  ASSERT_TRUE(Click(ButtonAt(42, "Send")));
  EXPECT_TRUE(StatusIs("Send 3 message's...")) << Status();
  // Looks at the same snapshot in which the count appeared, so the switch must already be up when
  // the count shows.
  EXPECT_FALSE(s.Button(42, "Send").pressed) << "released when the run ended";
}

TEST_F(SenderE2E, ErrorPoliciesOnABusThatDoesNotAcknowledge) {
  char pattern[] = "/tmp/torvik_e2e_reg_XXXXXX";
  const int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  // A registry with one device alone on its bus: no other port is there to acknowledge, so every
  // send fails.
  const std::string reg =
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\ADSDAQ]\n\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\ADSDAQ\\Device000]\n"
      "\"DeviceName\"=\"alone\"\n\"Backend\"=\"sim\"\n\"Bus\"=\"e2e_alone\"\n\"Port\"=dword:00000001\n";
  ASSERT_EQ(write(fd, reg.data(), reg.size()), static_cast<ssize_t>(reg.size()));
  close(fd);
  Open(pattern);
  // The sender's own slot has no device: it takes port 1, the only one.
  const Widget* port = nullptr;
  // Picks the topmost field of kind 6 in the window, which is the port field; the list cells lie
  // further down.
  for (const Widget& x : s.win.widgets)
    if (x.kind == 6 && (!port || x.y < port->y)) port = &x;
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(TypeInto(At(s.win, *port), "1"));
  ASSERT_TRUE(Until([](const Sender& x) { return x.status && x.status->text == "Ready..."; }));
  AddLines(3);
  ASSERT_TRUE(Click(ButtonAt(42, "Send")));
  EXPECT_TRUE(StatusIs("Can`t send message's...")) << "to stop: " << Status();

  // The policy button's caption is the current policy, and each click moves to the next one.
  // Waiting for the new caption makes sure the policy has changed before Send is clicked.
  ASSERT_TRUE(Click(ButtonAt(37, "to stop")));
  ASSERT_TRUE(Until([](const Sender& x) { return x.win.Find(37, "up to success"); }));
  ASSERT_TRUE(Click(ButtonAt(42, "Send")));
  // Under this policy the run keeps retrying the first line and does not end by itself. The second
  // click on Send stops it, which leaves 1 message failed and 0 sent.
  ASSERT_TRUE(Until([](const Sender& x) { return x.Button(42, "Send").pressed; })) << "retrying";
  ASSERT_TRUE(Click(ButtonAt(42, "Send")));
  EXPECT_TRUE(StatusIs("Can`t send 1 message's (send 0)...")) << "up to success: " << Status();

  ASSERT_TRUE(Click(ButtonAt(37, "up to success")));
  ASSERT_TRUE(Until([](const Sender& x) { return x.win.Find(37, "next msg send"); }));
  // Here a failure moves on to the next line, so the run ends by itself after failing all 3.
  ASSERT_TRUE(Click(ButtonAt(42, "Send")));
  EXPECT_TRUE(StatusIs("Can`t send 3 message's (send 0)...")) << "next msg send: " << Status();
  unlink(pattern);
}

TEST_F(SenderE2E, DeleteDuringARun) {
  Open(kTwoPorts);
  AddLines(5);
  for (int r = 0; r < 5; ++r) EditCell(r, ID8, "1" + std::to_string(r), "1" + std::to_string(r));
  // The entry is filled from the right: the last part is milliseconds and the one before it
  // seconds, so 0:200 is 200 ms.
  EditCell(0, DELAY, "0:200", "00:00:00:200");
  ASSERT_TRUE(Click(ButtonAt(42, "Loop")));
  ASSERT_TRUE(Click(ButtonAt(42, "Send")));
  ASSERT_TRUE(Until([](const Sender& x) { return x.Button(42, "Send").pressed; }));
  const Widget& strip = s.strips[0];
  // Selects the second line, ID8 11. Once it is deleted, the line with ID8 12 moves up into its
  // row.
  ASSERT_TRUE(Click(At(s.win, strip, s.rows[1][0].y - strip.y + s.rows[1][0].h / 2)));
  ASSERT_TRUE(Click(ButtonAt(37, "Delete")));
  ASSERT_TRUE(Until([](const Sender& x) { return x.Shown() == 4; })) << "refreshed by the engine";
  EXPECT_EQ(s.Cell(1, ID8), "12");
  EXPECT_TRUE(s.Button(42, "Send").pressed) << "the run goes on";
  // Send is a switch: clicking it while it is down stops the looping run.
  ASSERT_TRUE(Click(ButtonAt(42, "Send")));
  ASSERT_TRUE(Until([](const Sender& x) { return !x.Button(42, "Send").pressed; }));
}

TEST_F(SenderE2E, TwentyLinesScrollToOffsetTwelve) {
  Open(kTwoPorts);
  AddLines(20);
  // AddLines can confirm only the eight visible rows, so the scroll bar's text is what proves that
  // all 20 lines arrived.
  ASSERT_TRUE(Until([](const Sender& x) { return x.strips[2].text.find("of 20,") != std::string::npos; }));
  const int pitch = s.rows[1][0].y - s.rows[0][0].y;
  const double track = 8 * pitch - 4 - 6;
  // The thumb takes the visible share of the track, 8 of 20 lines, but at least 10 pixels. With a
  // row pitch of 24 the track is 182 and the thumb 72.8, rounded to 73.
  const long thumb = std::lround(std::max(track * 8 / 20, 10.0));
  EXPECT_EQ(s.strips[2].text, "lines 1-8 of 20, thumb " + std::to_string(thumb));
  const Widget& bar = s.strips[2];
  ASSERT_TRUE(Drag(At(s.win, bar, 3 + static_cast<int>(thumb) / 2), At(s.win, bar, bar.h + 40), 12));
  ASSERT_TRUE(Until([](const Sender& x) { return x.Cell(0, LINE) == "13"; })) << s.strips[2].text;
  EXPECT_EQ(s.strips[2].text, "lines 13-20 of 20, thumb " + std::to_string(thumb));
}

// What the window shows of a line, as the script writer writes it.
std::string ScriptLineOf(const std::vector<Widget>& row) {
  // Parses cell text as hex, so the window must be in [HEX] mode; an empty cell would make stoul
  // throw.
  auto hex = [](const std::string& t) { return static_cast<unsigned>(std::stoul(t, nullptr, 16)); };
  char text[128];
  const unsigned dlen = static_cast<unsigned>(std::stoul(row[DLEN].text));
  std::string line = row[STATE].text == "E" ? "U" : "N";
  // The IDs lose their leading zeros while data bytes keep two digits. An E line with ID8 05, ID3
  // 0, RTR 0, DLen 2, data 12 00 and no delay becomes "U (5 0 0 2) (12 00) 00:00:00:000".
  snprintf(text, sizeof text, " (%X %X %s %u)", hex(row[ID8].text), hex(row[ID3].text), row[RTR].text.c_str(), dlen);
  line += text;
  for (unsigned i = 0; i < dlen; ++i) {
    snprintf(text, sizeof text, i == 0 ? " (%02X" : " %02X", hex(row[DATA + i].text));
    line += text;
  }
  // With DLen 0 no data group was opened, so there is none to close.
  if (dlen) line += ")";
  return line + " " + row[DELAY].text;
}

TEST_F(SenderE2E, EditedListSavedAndReadBackAsShown) {
  Open(kTwoPorts);
  AddLines(3);
  EditCell(0, ID8, "1FF", "FF");
  EditCell(1, DATA + 2, "7E", "7E");
  // Zero cycles disables the line, so the saved script has to contain an N line as well as U
  // lines.
  EditCell(2, CYCLES, "0", "0");
  // The last part is a number of milliseconds, not a fraction: 5 becomes 005, not 500.
  EditCell(2, DELAY, "1:5", "00:00:01:005");
  // A copy, so that save, which points into it, does not depend on m->tree.
  Window main;
  for (const Window& w : m->tree)
    if (w.title.rfind("Torvik", 0) == 0) main = w;
  const Widget* save = nullptr;
  for (const Widget& x : main.widgets)
    if (x.text == "Save As...") save = &x;
  ASSERT_NE(save, nullptr);
  // The sender window lies over the main window's buttons: the main window comes up first.
  ASSERT_TRUE(::Run("xdotool search --name '^Torvik PCL841' windowraise"));
  ASSERT_TRUE(Click(At(main, *save)));
  Window chooser;
  ASSERT_TRUE(m->Until([&](const Tree& t) {
    for (const Window& w : t)
      if (w.shown && w.title == "Save script file") chooser = w;
    return !chooser.title.empty();
  })) << "the file chooser";
  const Widget* name = nullptr;
  // Takes the lowest field of kind 6 in the chooser as the one for the file name.
  for (const Widget& x : chooser.widgets)
    if (x.kind == 6 && (!name || x.y > name->y)) name = &x;
  ASSERT_NE(name, nullptr);
  const std::string path = m->dir + "/edited.s";
  ASSERT_TRUE(TypeInto(At(chooser, *name), path));
  // The program writes the file in its own time after Enter; this waits up to about 10 s for it.
  for (int i = 0; i < 200 && access(path.c_str(), R_OK) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(access(path.c_str(), R_OK), 0) << "saved";
  FILE* fmt = popen((std::string(TORVIKCTL_PROGRAM) + " script fmt '" + path + "'").c_str(), "r");
  ASSERT_NE(fmt, nullptr);
  std::vector<std::string> lines;
  char buffer[512];
  bool data = false;
  while (fgets(buffer, sizeof buffer, fmt)) {
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // Only lines after the DATA heading that begin with U or N are script lines. An empty line is
    // harmless here, as line[0] of an empty string is the null character.
    if (data && (line[0] == 'U' || line[0] == 'N')) lines.push_back(line);
    if (line == "DATA") data = true;
  }
  EXPECT_EQ(pclose(fmt), 0);
  // The condition always holds, so this only takes a fresh snapshot of the sender window after the
  // save.
  ASSERT_TRUE(Until([](const Sender&) { return true; }));
  std::vector<std::string> shown;
  // The three lines fit into the eight visible rows, so Shown covers the whole list without
  // scrolling.
  for (int r = 0; r < s.Shown(); ++r) shown.push_back(ScriptLineOf(s.rows[r]));
  EXPECT_EQ(lines, shown);
}

}  // namespace
