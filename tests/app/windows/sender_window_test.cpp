// The sender window under Xvfb with injected input: the panel's widgets, cell edits with their
// limits and the reactivation rule, bits mode, the selection column, the scroll bar, Add and
// Delete, the run switches on the simulated bus with the engine's notification, keyboard
// movement between cells, and the failure statuses.
#include "sender_window_fixture.h"

#include <GL/gl.h>

#include <vector>

#include "gw/glcontext.h"

namespace {

using swtest::SenderWindow;

// The expected values describe an empty list: no selection gives an anchor of -1, no rows are
// shown, and the row cells exist but stay hidden. Positions are compared between live widgets
// rather than with fixed pixels, so the checks hold for whatever cell size the window gets.
TEST_F(SenderWindow, PanelHoldsEveryWidgetAndStartsReady) {
  Open();
  gwPanel* p = &gMonitorWindows.viewPanels[1];
  ASSERT_NE(p->widgets, nullptr);
  for (int i = 0; i < kSwSlots; ++i) EXPECT_NE(p->widgets[i], nullptr) << "slot " << i;
  EXPECT_EQ(Status(), "Ready...");
  EXPECT_EQ(Text(Slot(SW_SLOT_PORT)), "2");
  EXPECT_EQ(Text(Slot(SW_SLOT_POLICY)), "to stop");
  EXPECT_EQ(Text(Slot(SW_SLOT_DATA_MODE)), "[HEX]");
  const SenderView v = SenderViewState();
  EXPECT_EQ(v.rowPitch, Slot(SW_SLOT_BEGIN_DELAY)->cellHeight + 1);
  EXPECT_EQ(v.anchor, -1);
  EXPECT_EQ(v.shownRows, 0);
  for (int r = 0; r < kSwRows; ++r) EXPECT_TRUE(Cell(r, SW_CELL_ID8)->hidden) << "row " << r;
  // The rows sit one pitch apart between the selection column and the scroll bar.
  EXPECT_FLOAT_EQ(Cell(1, 0)->y - Cell(0, 0)->y, v.rowPitch);
  EXPECT_LT(SenderStrip(SW_STRIP_LOOPS)->x + SenderStrip(SW_STRIP_LOOPS)->width, Cell(0, 0)->x);
  EXPECT_GT(SenderStrip(SW_STRIP_SCROLL)->x, Cell(0, kSwRowCells - 1)->x);
}

TEST_F(SenderWindow, RowsShowTheirLines) {
  Open();
  Lines(3, 1250);
  EXPECT_EQ(SenderViewState().shownRows, 3);
  EXPECT_EQ(Text(Cell(2, SW_CELL_LINE)), "3");
  EXPECT_EQ(Text(Cell(2, SW_CELL_ID8)), "03");
  // The delay is held in milliseconds and shown as hours:minutes:seconds:milliseconds, so 1250
  // becomes one second and 250.
  EXPECT_EQ(Text(Cell(2, SW_CELL_DELAY)), "00:00:01:250");
  EXPECT_EQ(Text(Cell(2, SW_CELL_CYCLES)), "1") << "an active line shows loopCount + 1";
  EXPECT_EQ(Text(Cell(2, SW_CELL_STATE)), "E");
  EXPECT_FALSE(Cell(2, SW_CELL_DATA)->hidden);
  EXPECT_TRUE(Cell(3, SW_CELL_DATA)->hidden);
}

// One edit and what the row must show after it. The L text is part of every case because typing
// into a data cell can raise the length as a side effect.
struct CellCase {
  const char* what;
  int cell;
  bool bits;
  const char* typed;
  const char* shown;       // the cell afterwards
  const char* dlenShown;   // the L cell afterwards
};

// Every case starts from a fresh line of length 2, so the L texts are relative to that: data index
// 5 is the sixth byte and raises the length to 6, while index 1 is already covered and leaves it
// at 2.
TEST_F(SenderWindow, CellEditsClampAndGrowDataLength) {
  Open();
  const CellCase cases[] = {
      {"ID8 above 255", SW_CELL_ID8, false, "1FF", "FF", "2"},
      {"ID3 above 7", SW_CELL_ID3, false, "9", "7", "2"},
      {"a byte beyond DLen", SW_CELL_DATA + 5, false, "12", "12", "6"},
      {"a zero never lowers DLen", SW_CELL_DATA + 1, false, "00", "00", "2"},
      {"bits mode reads hexadecimal", SW_CELL_DATA + 0, true, "A5", "10100101", "2"},
      {"bits mode reads the bits it shows", SW_CELL_DATA + 0, true, "10100111", "10100111", "2"},
      {"L reads the leading number", SW_CELL_DLEN, false, "2*3", "2", "2"},
      {"L above 8", SW_CELL_DLEN, false, "9", "8", "8"},
      {"rtr above 1", SW_CELL_RTR, false, "5", "1", "2"},
      {"Cycles in expression mode", SW_CELL_CYCLES, false, "2*3", "6", "2"},
      {"Delay as time text", SW_CELL_DELAY, false, "1:500", "00:00:01:500", "2"},
  };
  for (const CellCase& c : cases) {
    SendListInit(List());
    sendtest::AddLine(List(), 0x10);
    {
      // The list lock guards the frame against the engine. The braces end the hold before the
      // clicks and edits below, which run the window's own code.
      std::lock_guard<std::recursive_mutex> hold(List()->lock);
      List()->head->frame.len = 2;
    }
    // The mode widget is a toggle that keeps its state between cases, since only the list is
    // rebuilt. It is clicked just when its state differs from the one wanted: at the first bits
    // case, and again at the first case after the two.
    if (Slot(SW_SLOT_DATA_MODE)->pressed != c.bits) Click(Slot(SW_SLOT_DATA_MODE));
    // The list was changed directly and not through the panel, so the rows must be refreshed
    // before a cell is edited.
    SenderPanelUpdate(w, &gMonitorWindows.viewPanels[1]);
    Edit(Cell(0, c.cell), c.typed);
    EXPECT_EQ(Text(Cell(0, c.cell)), c.shown) << c.what;
    EXPECT_EQ(Text(Cell(0, SW_CELL_DLEN)), c.dlenShown) << c.what;
    SendItem* item = Line(1);
    ASSERT_NE(item, nullptr);
    std::lock_guard<std::recursive_mutex> hold(List()->lock);
    // The low four bits of image byte 1 carry the data length, so they must agree with the stored
    // length after any edit, including one that changed it indirectly.
    EXPECT_EQ(sendtest::ImageOf(item)[1] & 0x0F, item->frame.len) << c.what << ": the frame follows";
  }
  SendItem* item = Line(1);
  EXPECT_EQ(item->delayMs.load(), 1500u);
  // Here the edits pile up on one line, to show that the two parts of the identifier do not
  // disturb each other: FF in the upper eight bits and 7 in the lower three make 0x7FF.
  SendListInit(List());
  sendtest::AddLine(List(), 0x10);
  SenderPanelUpdate(w, &gMonitorWindows.viewPanels[1]);
  Edit(Cell(0, SW_CELL_ID8), "1FF");
  Edit(Cell(0, SW_CELL_ID3), "9");
  Edit(Cell(0, SW_CELL_CYCLES), "2*3");
  item = Line(1);
  EXPECT_EQ((item->frame.id >> 3), 0xFF);
  EXPECT_EQ((item->frame.id & 7), 7);
  // loopCount holds the repeats after the first send, so 2*3 = 6 cycles is stored as 5.
  EXPECT_EQ(item->loopCount.load(), 5u);
  EXPECT_EQ(sendtest::ImageOf(item)[0], 0xFF);
  EXPECT_EQ(sendtest::ImageOf(item)[1] >> 5, 7);
}

// The line keeps its frame once; the image the card sends is made from it at each send. Each
// edit of a cell, then a send of the line: the listener receives the frame the row shows, and
// a byte beyond a lowered length stays in its cell and goes out again once the length covers it.
TEST_F(SenderWindow, EachEditReachesTheBus) {
  // The steps build on one another: the same line is edited throughout, so each expected image
  // also contains what the earlier steps left. Reordering them changes the expected bytes.
  Open();
  Lines(1);  // identifier 0x008 (ID8 01), one data byte 01
  struct Step {
    const char* what;
    int cell;
    const char* typed;
    // Byte 0 is ID8. Byte 1 packs ID3 in bits 5 to 7, rtr in bit 4 and the length in the low
    // nibble: ID3 5 with length 4 gives A0 + 04 = A4, and rtr adds 10 to make B4. Data starts at
    // byte 2, so data byte 3 sits at index 5.
    uint8_t image[ADS841_MSG_SIZE];  // what the listener receives
    const char* byte3Shown;
  };
  const Step steps[] = {
      {"a byte beyond the length", SW_CELL_DATA + 3, "44", {0x01, 0x04, 0x01, 0, 0, 0x44, 0, 0, 0, 0}, "44"},
      {"the length lowered", SW_CELL_DLEN, "1", {0x01, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0}, "44"},
      {"the length raised again", SW_CELL_DLEN, "4", {0x01, 0x04, 0x01, 0, 0, 0x44, 0, 0, 0, 0}, "44"},
      {"ID3", SW_CELL_ID3, "5", {0x01, 0xA4, 0x01, 0, 0, 0x44, 0, 0, 0, 0}, "44"},
      {"ID8", SW_CELL_ID8, "7F", {0x7F, 0xA4, 0x01, 0, 0, 0x44, 0, 0, 0, 0}, "44"},
      {"rtr: a remote frame asks for 4 bytes", SW_CELL_RTR, "1", {0x7F, 0xB4, 0, 0, 0, 0, 0, 0, 0, 0}, "44"},
      {"rtr cleared", SW_CELL_RTR, "0", {0x7F, 0xA4, 0x01, 0, 0, 0x44, 0, 0, 0, 0}, "44"},
  };
  for (const Step& step : steps) {
    Edit(Cell(0, step.cell), step.typed);
    EXPECT_EQ(Text(Cell(0, SW_CELL_DATA + 3)), step.byte3Shown) << step.what;
    ASSERT_EQ(ports->Start(), SEND_START_OK) << step.what;
    // The run must be over before the listener is read, or the frame might not have arrived yet.
    ASSERT_TRUE(RunEnds()) << step.what;
    uint8_t ready = 0;
    uint8_t got[ADS841_MSG_SIZE] = {};
    ASSERT_EQ(CANQueryMsg(uint16_t(ports->listener->cardPort), &ready, got), 0) << step.what;
    ASSERT_EQ(ready, 1) << step.what;
    EXPECT_EQ(std::vector<uint8_t>(got, got + ADS841_MSG_SIZE), std::vector<uint8_t>(step.image, step.image + ADS841_MSG_SIZE))
        << step.what;
    // The second query must find nothing. Besides proving that one frame was sent, it leaves the
    // queue empty, so the next step cannot read a frame of this one.
    EXPECT_EQ(CANQueryMsg(uint16_t(ports->listener->cardPort), &ready, got), 0);
    EXPECT_EQ(ready, 0) << step.what << ": one frame a send";
  }
}

// The pixels of a widget's cell as the window shows them (the front buffer).
std::vector<uint8_t> Shown(gwWindow* window, const gwWgt* x) {
  // glReadPixels reads from the current context, so the window's own must be selected first;
  // glFinish then completes pending drawing before the pixels are taken.
  EXPECT_TRUE(gwGLMakeCurrent(window));
  glFinish();
  glReadBuffer(GL_FRONT);
  const int width = (int)x->cellWidth, height = (int)x->cellHeight;
  // Anchored widgets measure their offset from the right or bottom edge. With a client width of
  // 400, x = 10 and a cell 50 wide, the left edge is 400 - 10 - 50 = 340.
  const int left = (x->flags & GW_ANCHOR_RIGHT) ? (int)(window->clientWidth - x->x - x->cellWidth) : (int)x->x;
  const int top = (x->flags & GW_ANCHOR_BOTTOM) ? (int)(window->clientHeight - x->y - x->cellHeight) : (int)x->y;
  // Four bytes a pixel make each row a multiple of 4, so GL's default pack alignment adds no
  // padding and this size is exact.
  std::vector<uint8_t> pixels((size_t)(width * height * 4));
  // GL counts rows from the bottom edge of the window.
  glReadPixels(left, window->clientHeight - top - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glReadBuffer(GL_BACK);
  return pixels;
}

// A change that rewrites another cell of the row draws that cell too: what the window shows is
// what a full redraw draws.
TEST_F(SenderWindow, CellsRewrittenByAnEditAreDrawn) {
  Open();
  Lines(1);
  const struct {
    const char* what;
    int cell;            // the cell the user changes
    const char* typed;   // null: a click
    int rewritten;       // the cell the change rewrites
    const char* text;    // its text afterwards
  } cases[] = {
      {"a byte beyond DLen", SW_CELL_DATA + 5, "12", SW_CELL_DLEN, "6"},
      {"state E to D", SW_CELL_STATE, nullptr, SW_CELL_CYCLES, "0"},
  };
  for (const auto& c : cases) {
    if (c.typed)
      Edit(Cell(0, c.cell), c.typed);
    else
      Click(Cell(0, c.cell));
    ASSERT_EQ(Text(Cell(0, c.rewritten)), c.text) << c.what;
    // The pixels must be captured before the redraw below, which would paint over a stale cell and
    // hide the difference being looked for.
    const std::vector<uint8_t> shown = Shown(w, Cell(0, c.rewritten));
    ASSERT_TRUE(gwGLMakeCurrent(w));
    // The full redraw is swapped to the front because Shown reads the front buffer; both captures
    // then come from the same place.
    gwWindowDraw(w);
    platSwapBuffers(w->hdc);
    EXPECT_TRUE(shown == Shown(w, Cell(0, c.rewritten))) << c.what << ": the cell shows its old text";
  }
}

TEST_F(SenderWindow, RejectedEditsKeepTheLineAndSayWhy) {
  Open();
  Lines(1);
  const struct {
    int cell;
    const char* typed;
    const char* status;
    const char* shown;
  } cases[] = {
      {SW_CELL_ID8, "zz", "Bad value: bad id8...", "01"},
      {SW_CELL_ID3, "q", "Bad value: bad id8...", "0"},
      {SW_CELL_RTR, "x", "Bad value: bad rtr bit...", "0"},
      {SW_CELL_DLEN, "-", "Bad value: bad data len...", "1"},
      {SW_CELL_DATA + 2, "zz", "Bad value: bad data value...", "00"},
      {SW_CELL_DELAY, "x", "Bad value: bad time format...", "00:00:00:000"},
      {SW_CELL_CYCLES, "(", "Bad value: bad format...", "1"},
  };
  for (const auto& c : cases) {
    SenderStatus()->statusLevel = STATUS_NONE;  // each failure is shown
    Edit(Cell(0, c.cell), c.typed);
    EXPECT_EQ(Status(), c.status) << c.typed;
    EXPECT_EQ(Text(Cell(0, c.cell)), c.shown) << c.typed;
  }
  SendItem* item = Line(1);
  EXPECT_EQ((item->frame.id >> 3), 1);
  // Data index 2 lies beyond the length of 1. Had its rejected text been taken as an edit, the
  // length would now be 3.
  EXPECT_EQ(item->frame.len, 1);
}

TEST_F(SenderWindow, CyclesZeroDeactivatesAndAnEditReactivates) {
  Open();
  Lines(2);
  Edit(Cell(0, SW_CELL_CYCLES), "0");
  EXPECT_EQ(Text(Cell(0, SW_CELL_STATE)), "D");
  EXPECT_FALSE(Cell(0, SW_CELL_STATE)->pressed);
  EXPECT_EQ(Line(1)->state.load(), SEND_ITEM_INACTIVE);
  EXPECT_EQ(Text(Cell(0, SW_CELL_CYCLES)), "0");
  // A nonzero count on an inactive line both sets the count and switches the line on: 3 cycles are
  // stored as 2 repeats, and the loop is drawn as one bar.
  Edit(Cell(0, SW_CELL_CYCLES), "3");
  SendItem* item = Line(1);
  EXPECT_EQ(item->state.load(), SEND_ITEM_ACTIVE);
  EXPECT_EQ(Text(Cell(0, SW_CELL_STATE)), "E");
  EXPECT_EQ(item->loopCount.load(), 2u);
  EXPECT_EQ(item->loopStart.load(), item) << "the line loops on itself";
  EXPECT_EQ(SenderViewState().loopBars, 1);
  // The state switch, then an ID edit brings the line back.
  Click(Cell(1, SW_CELL_STATE));
  EXPECT_EQ(Line(2)->state.load(), SEND_ITEM_INACTIVE);
  EXPECT_EQ(Text(Cell(1, SW_CELL_STATE)), "D");
  EXPECT_EQ(Text(Cell(1, SW_CELL_CYCLES)), "0");
  Edit(Cell(1, SW_CELL_ID8), "44");
  EXPECT_EQ(Line(2)->state.load(), SEND_ITEM_ACTIVE);
  EXPECT_EQ(Text(Cell(1, SW_CELL_STATE)), "E");
}

TEST_F(SenderWindow, EditsOnAnEmptyRowDoNothing) {
  Open();
  Lines(1);
  gwWgt* cell = Cell(3, SW_CELL_ID8);
  cell->hidden = 0;  // a row that shows no line
  gwWgtSetText(cell, "7F");
  Click(cell);
  Key(VK_RETURN);
  // With one line in the list, row 3 has nothing behind it. Enter must neither create a line nor
  // write 7F into the existing one.
  EXPECT_EQ(List()->liveCount, 1);
  EXPECT_EQ((Line(1)->frame.id >> 3), 1);
}

TEST_F(SenderWindow, SelectionDragUpThenSendSelectedSendsThoseLines) {
  Open();
  Lines(6);
  gwWgt* strip = SenderStrip(SW_STRIP_SELECTION);
  const int x = Cx(strip);
  // The press fixes the anchor at row 4 and the moves carry only the end, so an upward drag leaves
  // the anchor greater than the end. The selection is still rows 1 to 4.
  Down(x, RowY(strip, 4));
  Move(x, RowY(strip, 3));
  Move(x, RowY(strip, 1));
  Up(x, RowY(strip, 1));
  SenderView v = SenderViewState();
  EXPECT_EQ(v.anchor, 4);
  EXPECT_EQ(v.end, 1);
  for (int r = 0; r < kSwRows; ++r)
    EXPECT_EQ(Cell(r, SW_CELL_ID8)->color == 0, r >= 1 && r <= 4) << "row " << r;
  Click(Slot(SW_SLOT_SEND_SELECTED));
  ASSERT_TRUE(RunEnds());
  EXPECT_EQ(ports->ReceivedId8(), (std::vector<uint8_t>{2, 3, 4, 5}));
  EXPECT_EQ(Status(), "Send 4 message's...");
  // A click on the only selected row clears the selection.
  Click(x, RowY(strip, 2));
  // The click before this one replaced the four-row range with row 2 alone; now that row is the
  // whole selection and the same click clears it.
  Click(x, RowY(strip, 2));
  EXPECT_EQ(SenderViewState().anchor, -1);
  EXPECT_NE(Cell(2, SW_CELL_ID8)->color, 0u);
}

TEST_F(SenderWindow, SendRunsTheListAndCountsIt) {
  Open();
  Lines(3);
  Click(Slot(SW_SLOT_SEND));
  ASSERT_TRUE(RunEnds());
  EXPECT_EQ(Status(), "Send 3 message's...");
  EXPECT_EQ(ports->ReceivedId8(), (std::vector<uint8_t>{1, 2, 3}));
  // A notification without failures always shows the count.
  Click(Slot(SW_SLOT_SEND));
  ASSERT_TRUE(RunEnds());
  // The count is that of one run: a second pass over three lines reads 3 again, not 6.
  EXPECT_EQ(Status(), "Send 3 message's...");
}

TEST_F(SenderWindow, ErrorPoliciesAgainstABusThatDoesNotAcknowledge) {
  Open(true);
  Lines(3);
  Click(Slot(SW_SLOT_SEND));
  ASSERT_TRUE(RunEnds());
  EXPECT_EQ(Status(), "Can`t send message's...") << "to stop";

  Click(Slot(SW_SLOT_POLICY));
  EXPECT_EQ(Text(Slot(SW_SLOT_POLICY)), "up to success");
  EXPECT_EQ(List()->errorPolicy.load(), SEND_POLICY_RETRY);
  Click(Slot(SW_SLOT_SEND));
  // Under this policy the run does not end by itself. Waiting for a counted failure before
  // pressing Send again makes sure the stop has one to report.
  ASSERT_TRUE(gwtest::PumpUntil([&] { return List()->errorCount.load() >= 1; }));
  EXPECT_TRUE(SendListRunActive(List())) << "retries until stopped";
  Click(Slot(SW_SLOT_SEND));
  ASSERT_TRUE(RunEnds());
  EXPECT_EQ(Status(), "Can`t send 1 message's (send 0)...") << "a line retried counts once";

  Click(Slot(SW_SLOT_POLICY));
  EXPECT_EQ(Text(Slot(SW_SLOT_POLICY)), "next msg send");
  Click(Slot(SW_SLOT_SEND));
  ASSERT_TRUE(RunEnds());
  // This policy moves on after a failure, so all three lines are tried and each adds one to the
  // count.
  EXPECT_EQ(Status(), "Can`t send 3 message's (send 0)...");
  Click(Slot(SW_SLOT_POLICY));
  EXPECT_EQ(Text(Slot(SW_SLOT_POLICY)), "to stop");
}

TEST_F(SenderWindow, DeleteDuringARunWaitsForTheNotification) {
  Open();
  // The 100 ms delays and the loop switch keep the run going while the row is selected and
  // deleted; a run that ended early would not exercise the deferred removal.
  Lines(5, 100);
  Click(Slot(SW_SLOT_LOOP));
  EXPECT_EQ(List()->loop.load(), 1u);
  Click(Slot(SW_SLOT_SEND));
  ASSERT_TRUE(SendListRunActive(List()));
  gwWgt* strip = SenderStrip(SW_STRIP_SELECTION);
  Click(Cx(strip), RowY(strip, 0));
  Click(Slot(SW_SLOT_DELETE));
  EXPECT_EQ(SenderViewState().shownRows, 5) << "the rows stay until the engine has purged";
  EXPECT_EQ(Text(Cell(0, SW_CELL_ID8)), "01");
  // The rows change when the engine's notification is handled, so the test has to pump window
  // messages here rather than just wait.
  ASSERT_TRUE(gwtest::PumpUntil([] { return SenderViewState().shownRows == 4; }));
  EXPECT_EQ(Text(Cell(0, SW_CELL_ID8)), "02");
  EXPECT_TRUE(SendListRunActive(List())) << "the run restarted";
  Click(Slot(SW_SLOT_SEND));
  ASSERT_TRUE(RunEnds());
}

TEST_F(SenderWindow, TwentyLinesScrollByTheThumb) {
  Open();
  Lines(20);
  SenderView v = SenderViewState();
  // The thumb takes the share of the track that eight visible rows have of twenty lines, with a
  // floor of 10 pixels so that it can still be grabbed on a long list.
  float expected = v.trackLength * 8 / 20;
  if (expected < 10) expected = 10;
  EXPECT_FLOAT_EQ(v.thumbHeight, expected);
  EXPECT_EQ(v.shownRows, 8);
  gwWgt* bar = SenderStrip(SW_STRIP_SCROLL);
  const int x = Cx(bar);
  // The press lands in the middle of the thumb: 3 pixels of inset above the track, then half the
  // thumb's height.
  int y = static_cast<int>(bar->y + 3 + v.thumbHeight / 2);
  Down(x, y);
  int largest = 0;
  // Sixty moves of 3 pixels drag 180 pixels down, and the largest offset seen is kept so that an
  // overshoot corrected later would still be caught. The limit is 20 - 8 = 12.
  for (int step = 0; step < 60; ++step) {
    Move(x, y += 3);
    largest = std::max(largest, SenderViewState().scrollOffset);
  }
  Up(x, y);
  v = SenderViewState();
  EXPECT_EQ(v.scrollOffset, 12);
  EXPECT_EQ(largest, 12) << "never beyond total - 8";
  EXPECT_EQ(Text(Cell(0, SW_CELL_LINE)), "13");
  EXPECT_EQ(Text(Cell(7, SW_CELL_ID8)), "14");
  // Edits reach the line the row shows.
  Edit(Cell(7, SW_CELL_ID8), "AB");
  EXPECT_EQ((Line(20)->frame.id >> 3), 0xAB);
  // Back to the top.
  Down(x, static_cast<int>(bar->y + 3 + v.thumbPosition + 1));
  Move(x, static_cast<int>(bar->y));
  Up(x, static_cast<int>(bar->y));
  EXPECT_EQ(SenderViewState().scrollOffset, 0);
  EXPECT_EQ(Text(Cell(0, SW_CELL_LINE)), "1");
}

TEST_F(SenderWindow, AddInsertsAfterTheSelectionAndCopiesIt) {
  Open();
  Lines(3);
  Click(Slot(SW_SLOT_ADD));
  EXPECT_EQ(List()->liveCount, 4);
  EXPECT_EQ(Status(), "Ready...");
  gwWgt* strip = SenderStrip(SW_STRIP_SELECTION);
  Click(Cx(strip), RowY(strip, 0));
  Click(Slot(SW_SLOT_ADD));
  EXPECT_EQ(List()->liveCount, 5);
  EXPECT_EQ(Text(Cell(1, SW_CELL_ID8)), "01") << "a copy of the selected line after it";
  EXPECT_EQ(SenderViewState().anchor, -1) << "Add clears the selection";
}

TEST_F(SenderWindow, FailureStatuses) {
  Open();
  // Nothing is selected either, yet the empty list is what gets reported. The selection messages
  // are therefore tested only after lines exist.
  Click(Slot(SW_SLOT_DELETE));
  EXPECT_EQ(Status(), "Can`t delete (data empty)...");
  Click(Slot(SW_SLOT_SEND_SELECTED));
  EXPECT_EQ(Status(), "Can`t send message (empty)...");
  EXPECT_FALSE(Slot(SW_SLOT_SEND_SELECTED)->pressed);
  Click(Slot(SW_SLOT_SEND));
  EXPECT_EQ(Status(), "Can`t send message (empty)...") << "shown once";
  Lines(2);
  Click(Slot(SW_SLOT_DELETE));
  EXPECT_EQ(Status(), "Please select line's...");
  Click(Slot(SW_SLOT_SEND_SELECTED));
  EXPECT_EQ(Status(), "Please select line's...");
  Edit(Slot(SW_SLOT_PORT), "x");
  EXPECT_EQ(Status(), "Bad value: port [0,..10]...");
  SenderStatus()->statusLevel = STATUS_NONE;
  Edit(Slot(SW_SLOT_PORT), "11");
  EXPECT_EQ(Status(), "Bad value: port [0,..10]...");
  Edit(Slot(SW_SLOT_BEGIN_DELAY), "bad");
  EXPECT_EQ(Text(Slot(SW_SLOT_BEGIN_DELAY)), "00:00:00:000");
  Edit(Slot(SW_SLOT_BEGIN_DELAY), "2:5");
  // The part after the colon is a number of milliseconds and not a decimal fraction: 2:5 is 2000 +
  // 5.
  EXPECT_EQ(List()->beginDelayMs.load(), 2005u);
  EXPECT_EQ(Text(Slot(SW_SLOT_BEGIN_DELAY)), "00:00:02:005");
  // A view without its marker: switches spring back, status 2.
  gMonitorApp.views[1].marker = 0;
  Click(Slot(SW_SLOT_SEND));
  EXPECT_FALSE(Slot(SW_SLOT_SEND)->pressed);
  EXPECT_EQ(Status(), "Device not init...");
  // gMonitorApp is global and outlives this test's body, so the marker is put back.
  gMonitorApp.views[1].marker = kMonitorMarker;
}

TEST_F(SenderWindow, TabWalksTheCellsAndShiftTabGoesBack) {
  Open();
  Lines(2);
  Click(Cell(0, SW_CELL_CYCLES));
  Key(VK_TAB);
  EXPECT_EQ(gwFocusWidget(), Cell(0, SW_CELL_DELAY));
  Key(VK_TAB, {VK_LSHIFT});
  EXPECT_EQ(gwFocusWidget(), Cell(0, SW_CELL_CYCLES));
  Click(Cell(0, SW_CELL_DATA + 7));
  Key(VK_TAB);
  // From the last data cell the first Tab reaches the next row's line number and the second its
  // Cycles cell.
  Key(VK_TAB);
  EXPECT_EQ(gwFocusWidget(), Cell(1, SW_CELL_CYCLES)) << "on past the read-only line number";
  Key('4');
  Key(VK_RETURN);
  // The typed 4 is added after the 1 already in the cell, giving 14 cycles, stored as 13 repeats.
  EXPECT_EQ(Line(2)->loopCount.load(), 13u) << "Enter commits the text \"14\"";
}

// Edits while the send thread walks the list (the threaded build checks the two sides).
TEST_F(SenderWindow, CellsEditedWhileARunGoesOn) {
  Open();
  Lines(4, 1);
  Click(Slot(SW_SLOT_LOOP));
  Click(Slot(SW_SLOT_SEND));
  ASSERT_TRUE(SendListRunActive(List()));
  const char* const bytes[] = {"11", "22", "33", "44"};
  // Eight rounds visit each of the four rows twice. The two state clicks in a round switch the
  // line off and on again, so it is left active for the run.
  for (int round = 0; round < 8; ++round) {
    const int row = round % 4;
    Edit(Cell(row, SW_CELL_ID8), bytes[row]);
    Edit(Cell(row, SW_CELL_DATA + 3), bytes[(row + 1) % 4]);
    Edit(Cell(row, SW_CELL_CYCLES), round % 2 ? "2" : "1");
    Edit(Cell(row, SW_CELL_DELAY), "0:2");
    Click(Cell(row, SW_CELL_STATE));
    Click(Cell(row, SW_CELL_STATE));
    // The predicate is never true, so this pumps messages until its limit and gives the run time
    // to progress between edits.
    gwtest::PumpUntil([] { return false; }, 5);
  }
  EXPECT_TRUE(SendListRunActive(List()));
  Click(Slot(SW_SLOT_SEND));
  ASSERT_TRUE(RunEnds());
  // How many messages went out depends on when the run was stopped, so the expected text is built
  // from the engine's own counter once the run has ended.
  EXPECT_EQ(Status(), "Send " + std::to_string(List()->passSent.load()) + " message's...");
  SendItem* item = Line(2);
  EXPECT_EQ((item->frame.id >> 3), 0x22);
  EXPECT_EQ(item->frame.data[3], 0x33);
  EXPECT_EQ(item->frame.len, 4);
}

}  // namespace
