// Text editing in value fields with injected messages: focus and keys, word steps, deleting
// with repeat counts, maxLength, paste and copy, Escape, read-only fields, triple click,
// scrolling, value formats through editing and expressions, and change callbacks that free
// their window.
#include <vector>

#include "input_fixture.h"
#include "gw/redraw.h"
#include "gw/toolkit.h"

namespace {

using gwtest::FakeInput;

// Drives text and value fields with injected mouse, key and timer messages, then checks their
// text, caret, selection, focus and clipboard. A test usually adds its fields, calls Show, starts
// the edit with Begin, sends keys and compares Text(f). The clipboard and the clock are statics of
// FakeInput, the two counters here are cleared by SetUp, and the toolkit's own state is in gwTk.
// An edit can end by Enter, Tab, Escape, a press elsewhere, a hidden field or a new caption, and
// much of the code checks what each of these keeps, restores or reports.
int gActions, gChanges;
void CountAction(gwWgt*, void*) { ++gActions; }
void CountChange(gwWgt*, void*) { ++gChanges; }

struct Edit : gwtest::InputWindow {
  void SetUp() override {
    InputWindow::SetUp();
    w->closeKey = 0;  // Escape belongs to the fields here
    gActions = gChanges = 0;
  }
  // Starts editing the field with the caret at the end of its text.
  void Begin(gwWgt* f) {
    // The edit has to be running before End is sent. A failed assertion here leaves only this
    // helper, and the calling test goes on.
    Click(f);
    ASSERT_EQ(gwFocusWidget(), f);
    Key(VK_END);
  }
  // caretIndex is the fixed end of the selection and selectionExtent the signed distance to the
  // moving end: 8 and -2 put the caret at 6.
  static int Caret(const gwWgt* f) { return f->caretIndex + f->selectionExtent; }
  static std::string Selected(const gwWgt* f) {
    // The selection may run either way, so the substring starts at the smaller end and its length
    // is the distance between the two.
    const int a = f->caretIndex, b = Caret(f);
    return Text(f).substr(static_cast<size_t>(a < b ? a : b), static_cast<size_t>(a < b ? b - a : a - b));
  }
};

TEST_F(Edit, FieldSwallowsCtrlOButNotEscape) {
  gwWgt* f = Field("12", GW_VALUE_UINT32);
  gwWgtDesc d = Desc(37, "Open");
  d.onAction = CountAction;
  gwWgt* open = Add(d);
  // Both widgets count into gActions, so the total tells whether a key reached the hot keys, not
  // which widget took it.
  gwWgt* close = Add(d);
  gwWgtAddHotKey(open, 0xC004F, GW_HOTKEY_PRESS);
  gwWgtAddHotKey(close, kGwKeyEscape, GW_HOTKEY_PRESS);
  Show();
  Begin(f);
  Key('O', {VK_LCONTROL});
  EXPECT_EQ(gActions, 0) << "Ctrl+O gives a character: the field takes it";
  EXPECT_EQ(gwFocusWidget(), f);
  EXPECT_EQ(Text(f), "12");
  Key(VK_ESCAPE);
  EXPECT_EQ(gwFocusWidget(), nullptr) << "Escape ends the edit";
  EXPECT_EQ(gActions, 1) << "and goes on to the hot keys";
  Key('O', {VK_LCONTROL});
  EXPECT_EQ(gActions, 2) << "without a field being edited Ctrl+O is a hot key";
}

TEST_F(Edit, CtrlLeftStepsOverWords) {
  gwWgt* f = Field("12.5 kHz", 0, 120);
  Show();
  Begin(f);
  ASSERT_EQ(Caret(f), 8);
  // In "12.5 kHz" the stops are the k at 5, the 5 at 3, the point at 2 and the start. The point
  // counts as a word of its own, and the blank is passed together with the 5 before it.
  for (int expected : {5, 3, 2, 0}) {
    Key(VK_LEFT, {VK_LCONTROL});
    EXPECT_EQ(Caret(f), expected);
  }
  Key(VK_RIGHT, {VK_LCONTROL, VK_LSHIFT});
  EXPECT_EQ(Selected(f), "12");
  Key(VK_RIGHT, {VK_LSHIFT});
  EXPECT_EQ(Selected(f), "12.");
}

struct KeyCase {
  const char* what;
  const char* text;
  int caret;          // placed with Home and Right
  uint32_t vk;
  std::initializer_list<uint32_t> held;
  // Repeats on top of the first stroke: 0 is a single press, and 3 deletes the four characters
  // cdef.
  int repeat;
  const char* after;
  int caretAfter;
};

TEST_F(Edit, DeletingKeys) {
  // Repeats that run out of text do nothing: six Backspaces at caret 2 remove just the two
  // characters there. Ctrl+X without a selection works like Backspace, taking the c before caret
  // 3.
  const KeyCase cases[] = {
      {"Delete held, repeat 3", "abcdefgh", 2, VK_DELETE, {}, 3, "abgh", 2},
      {"Backspace", "abcdefgh", 2, VK_BACK, {}, 0, "acdefgh", 1},
      {"Backspace held past the start", "abcdefgh", 2, VK_BACK, {}, 5, "cdefgh", 0},
      {"Ctrl+X without selection", "abcdefgh", 3, 'X', {VK_LCONTROL}, 0, "abdefgh", 2},
      {"Delete at the end", "abc", 3, VK_DELETE, {}, 0, "abc", 3},
  };
  gwWgt* f = Field("", 0, 120);
  Show();
  for (const KeyCase& c : cases) {
    gwWgtSetText(f, c.text);
    Click(f);
    // Starting from Home makes the caret position independent of where the click landed.
    Key(VK_HOME);
    for (int i = 0; i < c.caret; ++i) Key(VK_RIGHT);
    Key(c.vk, c.held, c.repeat);
    EXPECT_EQ(Text(f), c.after) << c.what;
    EXPECT_EQ(Caret(f), c.caretAfter) << c.what;
    // Ends the edit, so the next case sets its text on a field that is not being edited.
    Key(VK_RETURN);
  }
}

TEST_F(Edit, SelectionDeleteAndCut) {
  gwWgt* f = Field("abcdefgh", 0, 120);
  Show();
  Begin(f);
  // Repeat 1 makes two steps, from 8 to 6.
  Key(VK_LEFT, {VK_LSHIFT}, 1);  // two to the left, selected
  EXPECT_EQ(Selected(f), "gh");
  Key(VK_DELETE, {}, 2);  // the selection, then two more... none left after the caret
  EXPECT_EQ(Text(f), "abcdef");
  Key(VK_HOME);
  Key(VK_RIGHT, {VK_LSHIFT}, 1);
  // If the repeats counted after the cut, c and d would go as well and "ef" would be left.
  Key(VK_DELETE, {VK_LSHIFT}, 2);  // a cut: copied, deleted, nothing more
  EXPECT_EQ(FakeInput::clipboard, "ab");
  EXPECT_EQ(Text(f), "cdef");
  Key('A', {VK_LCONTROL});
  EXPECT_EQ(Selected(f), "cdef");
  Key('C', {VK_LCONTROL});
  EXPECT_EQ(FakeInput::clipboard, "cdef");
  Key('X', {VK_LCONTROL});
  EXPECT_EQ(Text(f), "");
}

TEST_F(Edit, MaxLengthAndPaste) {
  gwWgt* f = Field("1234", 0, 120);
  f->maxLength = 6;
  Show();
  Begin(f);
  Type("56789");
  EXPECT_EQ(Text(f), "123456") << "typing stops at maxLength";
  // Two strokes take the text back to "1234", which leaves room for two characters under the limit
  // of 6.
  Key(VK_BACK, {}, 1);
  FakeInput::clipboard = "ab\tc\r\nsecond line";
  Key('V', {VK_LCONTROL});
  EXPECT_EQ(Text(f), "1234ab") << "the paste is cut to the room";
  // A maxLength of 0 means no limit, so the next paste goes in whole.
  f->maxLength = 0;
  Key(VK_INSERT, {VK_LSHIFT});
  EXPECT_EQ(Text(f), "1234abab c") << "only the first line, tabs as blanks";
  // With a clipboard that cannot be read, the paste must leave the text as it is.
  FakeInput::clipboardFails = true;
  Key('V', {VK_LCONTROL});
  EXPECT_EQ(Text(f), "1234abab c");
}

TEST_F(Edit, EscapeRestores) {
  gwWgt* f = Field("0000", 0);
  gwWgtSetChange(f, CountChange, nullptr);
  Show();
  Begin(f);
  Type("12");
  EXPECT_EQ(Text(f), "000012");
  Key(VK_ESCAPE);
  EXPECT_EQ(Text(f), "0000");
  // Escape drops the change without calling onChange; Enter further down calls it once.
  EXPECT_EQ(gChanges, 0);
  EXPECT_EQ(Caret(f), 0) << "the caret goes home";
  Begin(f);
  Type("7");
  Key(VK_RETURN);
  EXPECT_EQ(Text(f), "00007");
  EXPECT_EQ(gChanges, 1);
}

TEST_F(Edit, ReadOnlyFieldsSelectAndCopyOnly) {
  gwWgtDesc d = Desc(6, "fixed text");
  d.width = 120;
  d.style = GW_WSTYLE_EDITABLE | GW_WSTYLE_TEXT_CLIP | GW_WSTYLE_READ_ONLY;
  gwWgt* f = Add(d);
  gwWgtSetChange(f, CountChange, nullptr);
  Show();
  Begin(f);
  Type("x");
  Key(VK_BACK);
  Key(VK_DELETE);
  FakeInput::clipboard = "pasted";
  Key('V', {VK_LCONTROL});
  Key(VK_INSERT, {VK_LSHIFT});
  EXPECT_EQ(Text(f), "fixed text");
  // Selects the word at the caret. Begin left the caret at the end, so that word is "text".
  Key('W', {VK_LCONTROL});
  Key('C', {VK_LCONTROL});
  EXPECT_EQ(FakeInput::clipboard, "text");
  Key('A', {VK_LCONTROL});
  // A cut in a read-only field still copies but deletes nothing. The clipboard held "text" before,
  // so the new content proves the copy.
  Key('X', {VK_LCONTROL});
  EXPECT_EQ(FakeInput::clipboard, "fixed text");
  EXPECT_EQ(Text(f), "fixed text");
  Key(VK_RETURN);
  EXPECT_EQ(gwFocusWidget(), nullptr);
  EXPECT_EQ(gChanges, 0) << "read-only fields end without onChange";
  EXPECT_EQ(Caret(f), 0);
}

// Value fields are text by their kind: the styles the monitor gives them (receive rows
// read-only, setup entries plain) name no editing, yet a click starts the edit, the text can be
// selected and copied, and the field is never left pressed.
TEST_F(Edit, ValueFieldsAreSelectableTextByTheirKind) {
  const struct {
    const char* what;
    uint32_t style;
  } cases[] = {
      {"receive row", 0x50040C1},
      {"setup entry", 0x40040C1},
  };
  std::vector<gwWgt*> fields;
  for (const auto& c : cases) {
    gwWgtDesc d = Desc(6, "1A2B");
    d.width = 80;
    d.style = c.style;
    fields.push_back(Add(d));
  }
  Show();
  for (size_t i = 0; i < fields.size(); ++i) {
    gwWgt* f = fields[i];
    // The edit state is there before the first click, although neither style asks for editing.
    EXPECT_NE(f->editState, nullptr) << cases[i].what;
    Click(f);
    EXPECT_EQ(f->pressed, 0) << cases[i].what << ": left pressed by a click";
    EXPECT_EQ(gwFocusWidget(), f) << cases[i].what;
    // Both fields hold the same text, so without this the first field's copy would let the second
    // one pass.
    FakeInput::clipboard.clear();
    Key('A', {VK_LCONTROL});
    Key('C', {VK_LCONTROL});
    EXPECT_EQ(FakeInput::clipboard, "1A2B") << cases[i].what;
    Key(VK_ESCAPE);
    EXPECT_EQ(f->pressed, 0) << cases[i].what;
  }
}

TEST_F(Edit, DoubleAndTripleClick) {
  gwWgt* f = Field("12.5 kHz", 0, 120);
  Show();
  Begin(f);
  Key(VK_HOME);
  Key(VK_RIGHT);
  // Windows sends this message in place of the second press, so only a release has to follow. Four
  // pixels from the left edge is inside the first word.
  Send(WM_LBUTTONDBLCLK, static_cast<int>(f->x + 4), Cy(f));
  Up(static_cast<int>(f->x + 4), Cy(f));
  EXPECT_FALSE(Selected(f).empty()) << "a double click selects the word at the caret";
  EXPECT_NE(Selected(f), "12.5 kHz");
  // Inside the 900 ms in which another press counts as the third click; the 950 further down is
  // past it.
  FakeInput::now += 300;
  Click(f);
  EXPECT_EQ(Selected(f), "12.5 kHz") << "a press soon after the double click selects all";
  // Later than 900 ms it is a plain press.
  Send(WM_LBUTTONDBLCLK, Cx(f), Cy(f));
  Up(Cx(f), Cy(f));
  FakeInput::now += 950;
  Click(f);
  EXPECT_EQ(Selected(f), "");
}

TEST_F(Edit, SelectAllInAWideTextScrollsToTheEnd) {
  gwWgt* f = Field("0123456789012345678901234567890123456789", 0, 60);
  Show();
  Click(f);
  Key(VK_HOME);
  EXPECT_EQ(f->scroll, 0);
  Key('A', {VK_LCONTROL});
  EXPECT_GT(f->scroll, 0);
  // scroll is the index of the first character shown, so adding the visible count gives the end of
  // the shown part, here the full 40.
  EXPECT_EQ(f->scroll + f->visibleLength, 40) << "the end of the text is shown";
  EXPECT_EQ(Caret(f), 40);
  Key(VK_HOME);
  EXPECT_EQ(f->scroll, 0);
  // Stepping to the end one key at a time must scroll just as far as selecting everything did.
  for (int i = 0; i < 40; ++i) Key(VK_RIGHT);
  EXPECT_EQ(f->scroll + f->visibleLength, 40);
}

TEST_F(Edit, TabMovesToTheNextField) {
  gwWgt* a = Field("1", GW_VALUE_UINT32);
  gwWgt* b = Field("2", GW_VALUE_UINT32);
  Show();
  Begin(a);
  // Typed after the existing 1, so the field reads "10+3" when Tab commits it.
  Type("0+3");
  Key(VK_TAB);
  EXPECT_EQ(Text(a), "13") << "committed in expression mode";
  EXPECT_EQ(gwFocusWidget(), b);
  Key(VK_TAB);
  EXPECT_EQ(gwFocusWidget(), a) << "the last field wraps to the first";
}

// ---- Values through editing ----------------------------------------------------------------

struct ValueCase {
  const char* what;
  int format;
  const char* start;
  const char* typed;  // replaces the whole text
  const char* after;
};

TEST_F(Edit, ValuesRoundTripThroughEditing) {
  // Some results are less than obvious: 0x10+1 is 16 + 1, the 2 in the bits case is read as a set
  // bit, and 370 degrees wraps to 10.
  const ValueCase cases[] = {
      {"expression in a decimal field", GW_VALUE_UINT32, "0", "0x10+1", "17"},
      {"negative in a signed field", GW_VALUE_INT32, "3", "-5", "-5"},
      {"hexadecimal", GW_VALUE_HEX, "0000", "1f", "0000001F"},  // 8 digits by maxLength
      {"bits", GW_VALUE_BITS, "00000000", "1021", "00001011"},
      {"time", GW_VALUE_TIME_MS, "00:00:00:000", "1:2:3", "00:01:02:003"},
      {"duration", GW_VALUE_DURATION, "0:00", "1:0:0:0", "1:00:00"},
      {"degrees wrap", GW_VALUE_DEGREES, "0\xB0", "370", "10\xB0"},
      {"not a number keeps the value", GW_VALUE_UINT32, "42", "x", "42"},
  };
  gwWgt* f = Field("", 0, 120);
  Show();
  for (const ValueCase& c : cases) {
    f->format = c.format;
    f->maxLength = 8;
    // One field serves all the cases, so the value and limits of the previous format are cleared
    // first. Limits that are both zero do not bound the integer cases: 17 gets through.
    f->value = gwValueSlot{};
    f->minValue = gwValueSlot{};
    f->maxValue = gwValueSlot{};
    // The upper limit lies above 370, so that case shows the wrap and not the clamp.
    if (c.format == GW_VALUE_DEGREES) f->maxValue.f64 = 720;
    gwWgtSetText(f, c.start);
    // Loads the start text into the value, which gives the "not a number" case its 42 to go back
    // to.
    gwValueParse(f, 0);
    Begin(f);
    Key('A', {VK_LCONTROL});
    Type(c.typed);
    Key(VK_RETURN);
    EXPECT_EQ(Text(f), c.after) << c.what;
  }
}

TEST_F(Edit, PlainAndExpressionReading) {
  gwWgt* f = Field("-5", GW_VALUE_INT32);
  Show();
  // A value unlike the text, so that a refused read can be told from a successful one.
  f->value.i32 = 1;
  EXPECT_EQ(gwValueParse(f, 0), 0) << "plain mode takes no sign";
  EXPECT_EQ(f->value.i32, 1);
  EXPECT_EQ(gwValueParse(f, 1), 1);
  EXPECT_EQ(f->value.i32, -5);
  f->format = GW_VALUE_DEGREES;
  f->minValue.f64 = 0;
  f->maxValue.f64 = 720;
  gwWgtSetText(f, "800");
  // The clamp comes first: 800 becomes 720, two full turns, which wraps to 0. Wrapping first would
  // give 80.
  ASSERT_EQ(gwValueParse(f, 1), 1);
  EXPECT_EQ(f->value.f64, 0) << "clamped to 720, then wrapped";
  f->pressed = 1;
  EXPECT_EQ(gwValueParse(f, 1), 0) << "a pressed field is not read";
  f->pressed = 0;
  f->value.f64 = 12.5;
  char caption[kGwValueCaptionSize];
  // Formatting writes the caption into the buffer and also into the field's own text, as the two
  // checks below show.
  ASSERT_EQ(gwValueFormat(f, caption), 1);
  EXPECT_STREQ(caption, "12.5\xB0");
  EXPECT_EQ(Text(f), "12.5\xB0");
  f->format = 0;
  EXPECT_EQ(gwValueFormat(f, caption), 0) << "plain text fields are not formatted";
}

TEST_F(Edit, EscapeBringsTheUnitSignBack) {
  gwWgt* f = Field("45\xB0", GW_VALUE_DEGREES);
  Show();
  Click(f);
  EXPECT_EQ(Text(f), "45") << "the unit sign goes while the number is edited";
  Key(VK_ESCAPE);
  EXPECT_EQ(Text(f), "45\xB0");
}

// ---- Change callbacks that free their window -----------------------------------------------

void CloseOnChange(gwWgt* f, void*) {
  // Counted before the close, because the field goes with its window and must not be touched
  // afterwards.
  ++gChanges;
  gwWindowClose(f->window);
}

TEST_F(Edit, ChangeCallbackFreeingItsWindow) {
  struct Case {
    const char* what;
    bool byClick;  // the commit comes from a press on another spot instead of Enter
  } const cases[] = {{"Enter", false}, {"press elsewhere", true}, {"press on another field", true}};
  // A second window that must survive every close of w; it is checked at the end.
  gwWindow* keep = gwWindowCreate(400, 30, 100, 60, nullptr, nullptr, 0);
  // Counts the click cases: the first presses at 300,190, away from the fields, and the next one
  // presses the other field, which is freed during that very press.
  int n = 0;
  for (const Case& c : cases) {
    // The previous case freed the window, so a new one is made with the same closeKey setting as
    // in SetUp.
    if (!gwWindowValid(w)) {
      w = gwWindowCreate(30, 30, 320, 200, nullptr, nullptr, 0);
      w->closeKey = 0;
      gwSelect(w, nullptr);
    }
    gwWgt* f = Field("1", GW_VALUE_UINT32);
    gwWgt* other = Field("2", GW_VALUE_UINT32);
    gwWgtSetChange(f, CloseOnChange, nullptr);
    Show();
    Begin(f);
    Type("5");
    // Read beforehand, since w is freed while the message is being handled.
    PlatWnd h = w->hwnd;
    if (!c.byClick) Key(VK_RETURN);
    else if (++n == 1) platSendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, PlatMakeLParam(300, 190));
    else platSendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, PlatMakeLParam(Cx(other), Cy(other)));
    gChanges = 0;
    EXPECT_EQ(gwWindowValid(w), nullptr) << c.what;
    EXPECT_EQ(gwWgtValid(f), nullptr) << c.what;
    EXPECT_EQ(gwFocusWidget(), nullptr) << c.what;
    EXPECT_EQ(gwEditBufferOwner(), nullptr) << c.what;
    // No release follows the press in these cases, so the button state is cleared by hand before
    // the next one.
    gwTk.buttonState = 0;
  }
  EXPECT_NE(gwWindowValid(keep), nullptr);
}

TEST_F(Edit, CaretBlinksAndAHiddenFieldStopsEditing) {
  gwWgt* f = Field("1", 0);
  Show();
  Begin(f);
  Type("23");
  // The starting phase is not assumed: one tick must flip it and a second must bring it back.
  const int visible = f->editState->caretVisible;
  Tick(kGwTimerCaret);
  EXPECT_NE(f->editState->caretVisible, visible);
  Tick(kGwTimerCaret);
  EXPECT_EQ(f->editState->caretVisible, visible);
  gwWgtRedraw(f, 1);  // hidden
  // Hiding alone is not expected to end the edit; the next caret tick finds the field hidden and
  // gives up focus and buffer.
  Tick(kGwTimerCaret);
  EXPECT_EQ(gwFocusWidget(), nullptr);
  EXPECT_EQ(gwEditBufferOwner(), nullptr);
  EXPECT_EQ(Text(f), "123") << "the text typed so far stays";
}

}  // namespace

namespace {

TEST_F(Edit, SettingTheCaptionCancelsAnEditInProgress) {
  gwWgt* f = Field("abc", 0, 120);
  gwWgt* label = Add(Desc(4, "status"));
  Show();
  Begin(f);
  Type("de");
  // Makes sure there is a working copy to cancel; otherwise the checks below would prove nothing.
  ASSERT_EQ(gwEditBufferOwner(), f);
  gwWgtSetText(f, "new");
  EXPECT_EQ(Text(f), "new");
  EXPECT_EQ(gwFocusWidget(), nullptr);
  EXPECT_EQ(gwEditBufferOwner(), nullptr);
  EXPECT_EQ(f->pressed, 0);
  EXPECT_EQ(f->editState->active, 0);
  EXPECT_EQ(f->selectionExtent, 0);
  EXPECT_EQ(f->scroll, 0);
  // A widget without edit state shows the whole new caption.
  gwWgtSetText(label, "Ready...");
  EXPECT_EQ(Text(label), "Ready...");
  EXPECT_EQ(label->visibleLength, 8);
}

// A toolkit stopped in the middle of an edit, a press, an evaluation and with its settings
// changed starts again with nothing of that session: no widget, window or font address, no
// setting and no module hook of the last session survives gwShutdown.
TEST_F(Edit, ShutdownLeavesNothingOfTheSession) {
  gwWgt* f = Field("12", GW_VALUE_UINT32);
  Show();
  Begin(f);
  Type("+3");
  Key(VK_RETURN);  // evaluated: the evaluator has its buffers
  ASSERT_EQ(Text(f), "15");
  Begin(f);
  Type("0");       // a change in progress: the working copy exists
  // Pressed and never released, so the shutdown happens with a button down.
  Down(Cx(f), Cy(f));
  gwSetDefaultFontSource(&gwGlyphFontLarge);
  gwTextSetPath(kTextPathLists);
  // These assertions show that each piece of state is really set. Without them the checks after
  // the shutdown could pass on fields that were empty all along.
  ASSERT_EQ(gwTk.edit.owner, f);
  ASSERT_EQ(gwTk.input.focus, f);
  ASSERT_NE(gwTk.buttonState, 0);
  ASSERT_FALSE(gwTk.widgets.live.empty());
  ASSERT_NE(gwTk.widgets.theme, nullptr);
  ASSERT_NE(gwTk.calc.tokenText, nullptr);
  ASSERT_TRUE(gwTk.glLogged.info);

  gwShutdown();
  // A newly constructed toolkit supplies the expected default font source, so the test need not
  // name it.
  const gwToolkit fresh;
  EXPECT_EQ(gwTk.api, nullptr);
  EXPECT_EQ(gwTk.first, nullptr);
  EXPECT_TRUE(gwTk.live.empty());
  EXPECT_EQ(gwTk.buttonState, 0);
  const gwInputState& in = gwTk.input;
  for (const gwWgt* x : {in.pressed, in.hot, in.focus, in.repeat, in.hotKeyWidget}) EXPECT_EQ(x, nullptr);
  EXPECT_EQ(in.keyWindow, nullptr);
  EXPECT_FALSE(in.holding || in.stampPending);
  EXPECT_TRUE(gwTk.widgets.live.empty());
  EXPECT_EQ(gwTk.widgets.theme, nullptr);
  EXPECT_EQ(gwTk.widgets.currentFont, nullptr);
  EXPECT_EQ(gwTk.widgets.lastAdded, nullptr);
  EXPECT_EQ(gwTk.edit.owner, nullptr);
  EXPECT_EQ(gwTk.edit.copy, nullptr);
  EXPECT_EQ(gwTk.fontSource, fresh.fontSource);
  EXPECT_EQ(gwTk.textPath, kTextPathAuto);
  EXPECT_FALSE(gwTk.glLogged.info || gwTk.glLogged.generic || gwTk.glLogged.format);
  EXPECT_EQ(gwTk.calc.tokenText, nullptr);

  api = gwInit();  // the fixture's tear-down shuts the toolkit down again
  ASSERT_NE(api, nullptr);
}

}  // namespace
