// file_chooser.cpp - the file chooser window.
//
//   Record          the chooser's state
//   List            rows, selection, scrolling, scroll bar, entering a folder
//   Answer          OK with its checks, Cancel
//   Input           row presses, the name field, keys, filters, close
//   Build           the window and its widgets
//   Run             the modal wait
#include "app/windows/file_chooser.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "Common/clib/common_lib.h"
#include "app/core/monitor_app.h"
#include "app/core/startup.h"
#include "app/windows/chooser_paths.h"
#include "app/windows/main_window.h"
#include "app/windows/monitor_windows.h"
#include "app/windows/scroll_bar.h"
#include "app/windows/widget_desc.h"
#include "app/windows/window_looks.h"
#include "gw/edit.h"
#include "gw/font.h"
#include "gw/glyph_font.h"
#include "gw/input.h"
#include "gw/kinds.h"
#include "gw/layout.h"
#include "gw/redraw.h"
#include "gw/render.h"
#include "gw/value_field.h"
#include "plat/cp1251.h"
#include "plat/path_rules.h"

namespace {

constexpr int kRows = 14;
constexpr int kWheelLines = 3;
constexpr uint32_t kChooserStyle = 0x12420031;  // as the sender window, without a minimise box
constexpr uint32_t kAnchor = 0x24000;
constexpr int kGuessWidth = 480, kGuessHeight = 400;  // the window fits its content when shown

constexpr uint32_t kFieldStyle = kEntryStyle | GW_WSTYLE_EDITABLE | GW_WSTYLE_TEXT_CLIP;
constexpr uint32_t kRowStyle = GW_WSTYLE_ALIGN_LEFT | GW_WSTYLE_VALIGN_CENTRE | GW_WSTYLE_TEXT_CLIP;
constexpr uint32_t kFolderStyle = kEntryStyle | GW_WSTYLE_TEXT_CLIP | GW_WSTYLE_TEXT_ELLIPSIS;
constexpr uint32_t kStripFlags = 0x800;
constexpr float kRowWidth = 440, kScrollWidth = 10, kScrollGap = 2, kFieldWidth = 372, kFolderWidth = 384;
constexpr float kThumbMin = 10;
constexpr float kFilterWidth[kChooserFilterCount] = {110, 90, 100, 100, 100, 100};  // by CHOOSER_FILTER_*
constexpr float kMargin = 6;  // between the window's edges and its widgets
constexpr int kEnterCharacter = 13;

}  // namespace

// ==== Record ================================================================================

struct FileChooser {
  FileChooserRequest request{};
  std::string title;
  gwWindow* window = nullptr;
  std::string folder;  // the listed folder, absolute
  int filter = CHOOSER_FILTER_SCRIPT;
  std::vector<ChooserEntry> entries;
  int offset = 0;     // entry shown in the first row
  int selected = -1;  // entry marked in the list
  // The entry whose shown text the field holds: OK takes its real bytes while the text is
  // unchanged, so that a name the toolkit cannot draw is still chosen as it is.
  ChooserEntry picked{};
  gwWgt* folderText = nullptr;
  gwWgt* rows[kRows] = {};
  gwWgt* scroll = nullptr;
  gwWgt* field = nullptr;
  int filterIds[kChooserFiltersMax] = {CHOOSER_FILTER_SCRIPT, CHOOSER_FILTER_ALL};
  int filterCount = 2;
  gwWgt* filters[kChooserFiltersMax] = {};
  float scrollGrab = 0;
  bool scrollPress = false;
  bool answered = false;
  std::string chosen;  // empty: cancelled
};

namespace {

FileChooser* Of(gwWindow* window) {
  FileChooser* shown = gMonitorWindows.chooser;
  return window && shown && shown->window == window ? shown : nullptr;
}

// A message box over the chooser, which takes no input meanwhile.
int Say(FileChooser* c, const std::string& text, unsigned type) {
  gwWindow* window = c->window;
  PlatWnd hwnd = window ? window->hwnd : nullptr;
  const bool enabled = hwnd && platIsWindowEnabled(hwnd);
  if (enabled) platEnableWindow(hwnd, false);
  const int answer = MonitorMessageBox(hwnd, text.c_str(), c->title.c_str(), type);
  if (enabled && c->window == window && gwWindowValid(window)) platEnableWindow(hwnd, true);
  return answer;
}

// ==== List ==================================================================================

int Count(const FileChooser* c) { return static_cast<int>(c->entries.size()); }
int LastOffset(const FileChooser* c) { return std::max(Count(c) - kRows, 0); }

float TrackLength(const FileChooser* c) { return c->scroll->height - 2 * kScrollTrackInset; }

// The thumb follows the offset: at the top of the track for the first entries, at its end for
// the last ones.
void Thumb(const FileChooser* c, float* top, float* height) {
  *top = *height = 0;
  if (Count(c) <= kRows) return;
  const float track = TrackLength(c);
  *height = std::max(kThumbMin, track * kRows / Count(c));
  *top = (track - *height) * c->offset / LastOffset(c);
}

void DrawScroll(gwWgt* s) {
  FileChooser* c = Of(s->window);
  float top = 0, height = 0;
  if (c) Thumb(c, &top, &height);
  ScrollBarDraw(s, top, height);
}

void ShowRows(FileChooser* c) {
  for (int r = 0; r < kRows; ++r) {
    const int i = c->offset + r;
    std::string text;
    if (i < Count(c)) {
      const ChooserEntry& e = c->entries[static_cast<size_t>(i)];
      // A folder ends in the separator; ".." and a root (a drive) are shown as they are.
      const bool plain = !e.folder || e.name == ".." || platPathRootLength(e.name) == e.name.size();
      text = plain ? e.shown : e.shown + platPathSeparator();
    }
    gwWgtSetText(c->rows[r], text.c_str());
    gwWgtSetColor(c->rows[r], i == c->selected ? kSelectedColor : kFieldColor);
  }
  // Not drawn: what the list shows, as the widget-tree probe reads it.
  char caption[64];
  snprintf(caption, sizeof caption, "entries %d-%d of %d", Count(c) ? c->offset + 1 : 0,
           std::min(c->offset + kRows, Count(c)), Count(c));
  gwWgtSetText(c->scroll, caption);
  gwWindowDrawNow(c->window);
}

void ScrollTo(FileChooser* c, int offset) {
  offset = std::clamp(offset, 0, LastOffset(c));
  if (offset == c->offset) return;
  c->offset = offset;
  ShowRows(c);
}

void SetField(FileChooser* c, const ChooserEntry& entry) {
  c->picked = entry;
  gwWgtSetText(c->field, entry.shown.c_str());
}

// Marks an entry, scrolled into sight; a file's name goes into the field.
void Select(FileChooser* c, int i) {
  if (i < 0 || i >= Count(c)) return;
  c->selected = i;
  if (i < c->offset) c->offset = i;
  if (i >= c->offset + kRows) c->offset = i - kRows + 1;
  const ChooserEntry& e = c->entries[static_cast<size_t>(i)];
  if (!e.folder) SetField(c, e);
  ShowRows(c);
}

// Lists folder through the filter; a folder that cannot be read is reported and the chooser
// stays where it was. true when listed.
bool Enter(FileChooser* c, const std::string& folder) {
  std::string error;
  if (!ChooserList(folder, c->filter, &c->entries, &error)) {
    Say(c, error, MB_OK | MB_ICONWARNING);
    return false;
  }
  c->folder = folder;
  c->offset = 0;
  c->selected = -1;
  gwWgtSetText(c->folderText, ChooserShown(folder).c_str());
  ShowRows(c);
  return true;
}

// ==== Answer ================================================================================

// errno tells why not.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A file without any write permission bit: saving does not replace it.
bool ReadOnly(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH));
}

void Cancel(FileChooser* c) { c->answered = true; }

// OK: the field's text resolved against the listed folder.
void Accept(FileChooser* c) {
  const std::string text = c->field->text ? c->field->text : "";
  const std::string typed = text == c->picked.shown && !c->picked.name.empty() ? c->picked.name : Cp1251ToUtf8(text);
  const ChooserTarget target = ChooserResolve(c->folder, typed, c->request.defaultExtension);
  const std::string shown = ChooserShown(target.path);
  switch (target.kind) {
    case CHOOSE_EMPTY:
      return;
    case CHOOSE_FOLDER:
      if (Enter(c, target.path)) SetField(c, ChooserEntry{});
      return;
    case CHOOSE_NO_FOLDER:
      Say(c, shown + "\nThe folder does not exist.\nCheck the name and try again.", MB_OK | MB_ICONWARNING);
      return;
    case CHOOSE_TOO_LONG:
      Say(c, shown + "\nThe name is too long: a path has at most " + std::to_string(kChooserPathMax) + " characters.", MB_OK | MB_ICONWARNING);
      return;
    default:
      break;
  }
  if (c->request.mode == CHOOSER_OPEN && !Exists(target.path)) {
    // A name that is there but cannot be followed (a loop of links, a path too long) says so.
    if (errno == ENOENT)
      Say(c, shown + "\nFile not found.\nCheck the file name and try again.", MB_OK | MB_ICONWARNING);
    else
      Say(c, shown + "\n" + strerror(errno) + ".", MB_OK | MB_ICONWARNING);
    return;
  }
  if (c->request.mode == CHOOSER_SAVE && ReadOnly(target.path)) {
    Say(c, shown + "\nThis file is set to read-only.\nTry again with a different file name.", MB_OK | MB_ICONWARNING);
    return;
  }
  if (c->request.mode == CHOOSER_SAVE && Exists(target.path) &&
      Say(c, shown + " already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  const std::string folder = ChooserFolderOf(target.path);
  if (chdir(folder.c_str()) != 0) {
    Say(c, "Can`t change to folder " + ChooserShown(folder) + ": " + strerror(errno), MB_OK | MB_ICONWARNING);
    return;
  }
  c->chosen = target.path;
  c->answered = true;
}

// ==== Input =================================================================================

int RowOf(const FileChooser* c, const gwWgt* row) {
  for (int r = 0; r < kRows; ++r)
    if (c->rows[r] == row) return r;
  return -1;
}

// A press on a row: the first press marks the entry, the second of a double click opens it.
void OnRow(gwWgt* row, void*) {
  FileChooser* c = Of(row->window);
  const int r = c ? RowOf(c, row) : -1;
  if (r < 0 || c->offset + r >= Count(c)) return;
  const int i = c->offset + r;
  // The keys go to the list from now on.
  if (gwFocusWidget() == c->field && !gwEditEnd(c->field)) return;
  Select(c, i);
  if (!gwPressIsDoubleClick()) return;
  const ChooserEntry& e = c->entries[static_cast<size_t>(i)];
  if (!e.folder) return Accept(c);
  // A folder that went away meanwhile is reported by the listing.
  Enter(c, ChooserResolve(c->folder, e.name, c->request.defaultExtension).path);
}

void OnWheel(gwWgt* widget, int delta, int) {
  if (FileChooser* c = Of(widget->window)) ScrollTo(c, c->offset + (delta > 0 ? -kWheelLines : kWheelLines));
}

int OnScrollPress(gwWgt*, void*) {
  if (gMonitorWindows.chooser) gMonitorWindows.chooser->scrollPress = true;
  return 1;
}

void OnScrollDrag(gwWgt* bar, gwPoint* pointer) {
  FileChooser* c = Of(bar->window);
  if (!c || Count(c) <= kRows) return;
  float top, height;
  Thumb(c, &top, &height);
  const float y = pointer->y - bar->y - kScrollTrackInset;
  if (c->scrollPress) {
    c->scrollPress = false;
    // Grabbed on the thumb: it keeps its place under the pointer; elsewhere it centres there.
    c->scrollGrab = y >= top && y <= top + height ? y - top : height / 2;
  }
  const float room = TrackLength(c) - height;
  const float position = std::clamp(y - c->scrollGrab, 0.0f, room);
  ScrollTo(c, static_cast<int>(lroundf(position / room * LastOffset(c))));
}

// The field's edit ended: Enter is OK, any other end (Tab, a click elsewhere) only keeps the text.
void OnFieldChange(gwWgt* field, void*) {
  FileChooser* c = Of(field->window);
  const gwKeyEvent* key = gwKeyDownEvent();
  if (c && key && key->character == kEnterCharacter) Accept(c);
}

int OnKey(gwWindow* window, gwKeyEvent* event) {
  FileChooser* c = Of(window);
  if (!c) return 0;
  const int last = Count(c) - 1;
  const int at = c->selected;
  switch (GwKeyNumber(event->code)) {
    case GW_KEYNUM_ENTER: Accept(c); return 1;
    case GW_KEYNUM_ESCAPE: Cancel(c); return 1;
    case GW_KEYNUM_UP: Select(c, std::max(at - 1, 0)); return 1;
    case GW_KEYNUM_DOWN: Select(c, std::min(at + 1, last)); return 1;
    case GW_KEYNUM_PAGE_UP: Select(c, std::max(at - (kRows - 1), 0)); return 1;
    case GW_KEYNUM_PAGE_DOWN: Select(c, std::min(std::max(at, 0) + kRows - 1, last)); return 1;
    case GW_KEYNUM_HOME: Select(c, 0); return 1;
    case GW_KEYNUM_END: Select(c, last); return 1;
    default: return 0;
  }
}

void OnFilter(gwWgt* widget, void*) {
  FileChooser* c = Of(widget->window);
  if (!c) return;
  int filter = c->filter;
  for (int f = 0; f < c->filterCount; ++f)
    if (widget == c->filters[f]) filter = c->filterIds[f];
  const int before = c->filter;
  c->filter = filter;
  if (!Enter(c, c->folder)) c->filter = before;
  for (int f = 0; f < c->filterCount; ++f) c->filters[f]->pressed = c->filterIds[f] == c->filter;
  gwWindowDrawNow(c->window);
}

void OnOk(gwWgt* widget, void*) {
  if (FileChooser* c = Of(widget->window)) Accept(c);
}

void OnCancel(gwWgt* widget, void*) {
  if (FileChooser* c = Of(widget->window)) Cancel(c);
}

// The close box is Cancel; the run frees the window.
int OnClose(gwWindow* window, void*) {
  if (FileChooser* c = Of(window)) Cancel(c);
  return 0;
}

void OnDestroy(gwWindow* window, void*) {
  if (FileChooser* c = Of(window)) {
    c->window = nullptr;
    c->answered = true;
  }
}

// ==== Build =================================================================================

bool Build(FileChooser* c) {
  gwWindow* window = c->window;
  gwSetAnchor(window, kAnchor);
  gwGroup* g = gwGroupGet(window, kAnchor);
  if (!g) return false;
  gwSetGroupOrigin(window, kAnchor, kMargin, kMargin);
  gwSetGroupFlow(window, GW_FLOW_ROWS);

  AddControl(window, GW_KIND_LABEL, -1, kLabelColor, "Folder:", kLabelStyle);
  c->folderText = AddControl(window, GW_KIND_TEXT, kFolderWidth, kFieldColor, " ", kFolderStyle);
  EndLine(g);

  gwWgtDesc d = WidgetDesc(GW_KIND_PANEL_HOT, kScrollWidth, kWidgetHeight, kScrollColor, nullptr, 0);
  d.color2 = kSecondColor;
  d.drawFn = DrawScroll;
  c->scroll = gWgtAdd(window, nullptr, &d, GW_FLAG_OUTSIDE_LAYOUT);
  if (!c->scroll) return false;
  c->scroll->filter = OnScrollPress;
  c->scroll->onDrag = OnScrollDrag;
  c->scroll->onWheel = OnWheel;
  c->scroll->pressable = c->scroll->interactive = 1;
  c->scroll->eventMask |= GW_EVENT_MOTION;
  c->scroll->flags |= kStripFlags;

  const float padRight = g->linePadRight;
  g->linePadRight = padRight + kScrollWidth + kScrollGap + kMargin;
  for (gwWgt*& row : c->rows) {
    row = AddControl(window, GW_KIND_BUTTON, kRowWidth, kFieldColor, "", kRowStyle, OnRow);
    if (!row) return false;
    row->flags |= GW_FLAG_ACTION_ON_PRESS;
    row->drawFn = gwWgtDrawFlatButton;
    row->onWheel = OnWheel;
    EndLine(g);
  }
  g->linePadRight = padRight;
  const gwWgt* first = c->rows[0];
  const gwWgt* lastRow = c->rows[kRows - 1];
  c->scroll->height = c->scroll->cellHeight = lastRow->y + lastRow->cellHeight - first->y;
  gwWgtMove(c->scroll, first->x + first->cellWidth + kScrollGap, first->y);

  AddControl(window, GW_KIND_LABEL, -1, kLabelColor, "File name:", kLabelStyle);
  d = WidgetDesc(GW_KIND_FIELD, kFieldWidth, kWidgetHeight, kFieldColor, "", kFieldStyle);
  d.color2 = kSecondColor;
  c->field = gWgtAdd(window, nullptr, &d, 0);
  if (!c->field) return false;
  c->field->maxLength = static_cast<int32_t>(kChooserPathMax);
  gwWgtSetChange(c->field, OnFieldChange, nullptr);
  EndLine(g);

  for (int f = 0; f < c->filterCount; ++f) {
    const int id = c->filterIds[f];
    c->filters[f] = AddControl(window, GW_KIND_BUTTON_2, kFilterWidth[id], kSwitchColor, kChooserFilters[id].caption,
                               kSwitchStyle, OnFilter);
    if (!c->filters[f]) return false;
  }
  c->filters[0]->pressed = 1;
  const struct {
    const char* text;
    gwWgtActionFn action;
  } buttons[] = {{"OK", OnOk}, {"Cancel", OnCancel}};
  for (const auto& button : buttons) {
    gwWgtDesc b = WidgetDesc(GW_KIND_BAR_BUTTON, 80, 18, kButtonColor, button.text, kButtonStyle);
    b.color2 = kSecondColor;
    b.flags |= GW_FRAME_MASK;
    b.onAction = button.action;
    if (!gWgtAdd(window, nullptr, &b, 0)) return false;
  }
  EndLine(g);
  // The window fits its content: an empty line keeps the margin below the buttons.
  gwWgtDesc margin = WidgetDesc(GW_KIND_FRAME, 1, kMargin, kGwNoColor, nullptr, 0);
  gWgtAdd(window, nullptr, &margin, 0);
  EndLine(g);
  return true;
}

}  // namespace

FileChooser* FileChooserOpen(const FileChooserRequest& request, const char* startName) {
  if (gMonitorWindows.chooser) return nullptr;
  auto* c = new (std::nothrow) FileChooser{};
  if (!c) {
    ReportError("FileChooserOpen", CLIB_ERR_ALLOC);
    return nullptr;
  }
  c->request = request;
  c->title = request.title ? request.title : "";
  if (request.filterCount > 0) {
    c->filterCount = std::min(request.filterCount, kChooserFiltersMax);
    for (int f = 0; f < c->filterCount; ++f) c->filterIds[f] = request.filters[f];
  }
  c->filter = c->filterIds[0];
  char cwd[4096];
  std::string error;
  if (!getcwd(cwd, sizeof cwd) || !ChooserList(cwd, c->filter, &c->entries, &error)) {
    LogMessage("file chooser: %s", error.empty() ? "the current directory is unknown" : error.c_str());
    delete c;
    return nullptr;
  }
  c->folder = cwd;
  gwWindow* owner = gwWindowValid(request.owner);
  const int x = owner ? owner->x + std::max((owner->clientWidth - kGuessWidth) / 2, 0) : 0;
  const int y = owner ? owner->y + std::max((owner->clientHeight - kGuessHeight) / 2, 0) : 0;
  gwSetDefaultFontSource(&gwGlyphFontLarge);
  c->window = gwWindowCreate(x, y, kGuessWidth, kGuessHeight, owner, c, kChooserStyle);
  if (!c->window) {
    delete c;
    return nullptr;
  }
  gMonitorWindows.chooser = c;
  c->window->onClose = OnClose;
  c->window->onDestroy = OnDestroy;
  c->window->onKeyDown = OnKey;
  MainWindowBackgroundSet(c->window);
  if (!Build(c)) {
    LogMessage("file chooser: can`t build the window");
    FileChooserClose(c, nullptr);
    return nullptr;
  }
  const std::string start = startName ? startName : "";
  SetField(c, ChooserEntry{start, ChooserShown(start), false});
  gwWgtSetText(c->folderText, ChooserShown(c->folder).c_str());
  ShowRows(c);
  gwWindowShow(c->window, c->title.c_str(), 0);
  // Typing goes to the name field at once and replaces the start name.
  if (gwWgt* previous = gwEditBegin(c->field); previous && previous != c->field) gwEditEnd(previous);
  gwEditSelectAllAndShow(c->field);
  return c;
}

gwWindow* FileChooserWindow(const FileChooser* c) { return c ? c->window : nullptr; }

bool FileChooserAnswered(const FileChooser* c) { return !c || c->answered; }

int FileChooserClose(FileChooser* c, char* pathBuffer) {
  if (!c) return 0;
  if (gwWindow* w = gwWindowValid(c->window)) {
    c->window = nullptr;
    gwWindowFree(w);
  }
  const int chosen = !c->chosen.empty() ? 1 : 0;
  if (chosen && pathBuffer) snprintf(pathBuffer, kChooserBufferSize, "%s", c->chosen.c_str());
  if (gMonitorWindows.chooser == c) gMonitorWindows.chooser = nullptr;
  delete c;
  return chosen;
}

// ==== Run ===================================================================================

int FileChooserRun(const FileChooserRequest& request, ChooserPathBuffer& pathBuffer) {
  FileChooser* c = FileChooserOpen(request, pathBuffer);
  if (!c) return 0;
  // Modal: every other window of the program takes no input until the chooser is answered;
  // those it disables are enabled again afterwards, and only those.
  struct Disabled {
    gwWindow* chooser;
    std::vector<gwWindow*> windows;
  } disabled{c->window, {}};
  gwWindowEach(
      [](gwWindow* w, void* user) {
        auto* d = static_cast<Disabled*>(user);
        if (w == d->chooser || !w->hwnd || !platIsWindowEnabled(w->hwnd)) return;
        platEnableWindow(w->hwnd, false);
        d->windows.push_back(w);
      },
      &disabled);
  const int wasOpen = gMonitorApp.messageBoxOpen;
  gMonitorApp.messageBoxOpen = 1;
  PlatMsg msg;
  while (!FileChooserAnswered(c)) {
    if (!platGetMessage(&msg)) {
      // The program is ending: the loop outside sees the quit as well.
      platPostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    platDispatchMessage(&msg);
  }
  gMonitorApp.messageBoxOpen = wasOpen;
  for (gwWindow* w : disabled.windows)
    if (gwWindowValid(w) && w->hwnd) platEnableWindow(w->hwnd, true);
  return FileChooserClose(c, pathBuffer);
}
