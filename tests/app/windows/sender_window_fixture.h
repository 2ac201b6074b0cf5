// sender_window_fixture.h - the sender panel in a shown toolkit window on view 1, bound to a
// port of the simulated bus of tests/fixtures/send_bus.reg, driven by messages injected
// through the window procedure (clicks, drags, keys).
#pragma once

#include <memory>
#include <string>

#include "app/core/monitor_app.h"
#include "app/send/send_engine.h"
#include "app/send/send_list.h"
#include "app/windows/monitor_windows.h"
#include "app/windows/sender_window.h"
#include "app/windows/status_line.h"
#include "tests/app/send/send_test_support.h"
#include "tests/gw/gui/input_fixture.h"

namespace swtest {

constexpr uint32_t kSenderStyle = 0x12420831;  // the monitor's sender window

struct SenderWindow : gwtest::InputWindow {
  std::unique_ptr<sendtest::PortPair> ports;
  char buffers[2][kTextBufferSize] = {};

  // The port the window sends on: card port 2 (acknowledged by card port 1), or with
  // lonely set card port 3, where no send is acknowledged.
  void Open(bool lonely = false) {
    ports = std::make_unique<sendtest::PortPair>(lonely ? sendtest::kDeviceLonely : sendtest::kDevicePort2,
                                                 sendtest::kDevicePort1);
    gwWindowFree(w);
    w = gwWindowCreate(20, 20, 1000, 420, nullptr, &gMonitorApp.views[1], kSenderStyle);
    ASSERT_TRUE(w && w->hwnd);
    w->closeKey = 0;
    gMonitorApp.views[1] = MonitorView{kMonitorMarker, w, ports->sender, nullptr, &ports->send};
    gwPanelRequest request = {&gMonitorWindows.viewPanels[1], 1, &kSenderPanelDesc, 6, 6};
    ASSERT_EQ(gwPanelCreate(w, &request), 1);
    Show();
  }
  void SetUp() override {
    InputWindow::SetUp();
    gMonitorApp.formatBuffer = buffers[0];
    gMonitorApp.statusBuffer = buffers[1];
  }
  void TearDown() override {
    if (ports) {
      SendRequestStop(&ports->send, SEND_STOP);
      sendtest::WaitUntil([&] { return !SendListRunActive(&ports->send); });
    }
    SenderPanelRelease();
    InputWindow::TearDown();
    ports.reset();
    gMonitorApp.views[1] = MonitorView{};
    gMonitorApp.formatBuffer = gMonitorApp.statusBuffer = nullptr;
  }

  SendList* List() { return &ports->send; }
  static gwWgt* Slot(int slot) { return gMonitorWindows.viewPanels[1].widgets[slot]; }
  static gwWgt* Cell(int row, int cell) { return SenderCell(row, cell); }
  static std::string Status() { return Text(Slot(SW_SLOT_STATUS)); }

  // Lines appended to the list, then the window refreshed as after loading a script.
  void Lines(int count, uint32_t delayMs = 0) {
    for (int i = 0; i < count; ++i) sendtest::AddLine(List(), static_cast<uint8_t>(i + 1), delayMs);
    SenderPanelUpdate(w, &gMonitorWindows.viewPanels[1]);
  }
  SendItem* Line(int position) {
    std::lock_guard<std::recursive_mutex> hold(List()->lock);
    return SendListItemAt(List(), position);
  }

  // Types text into a cell as a user would: click, select all, type, Enter.
  void Edit(gwWgt* cell, const char* text) {
    Click(cell);
    ASSERT_EQ(gwFocusWidget(), cell);
    Key('A', {VK_LCONTROL});
    Type(text);
    Key(VK_RETURN);
  }
  // Client point in the middle of a row of a column strip.
  static int RowY(const gwWgt* strip, int row) {
    const float pitch = SenderViewState().rowPitch;
    return static_cast<int>(strip->y + row * pitch + pitch / 2);
  }
  // Waits, serving the window's messages, until the engine's notification ended the run: the
  // switches are up and the "Ready" that a start or stop showed has given way to its counts.
  bool RunEnds(int ms = 5000) {
    return gwtest::PumpUntil([&] { return !SendListRunActive(List()) && !Slot(SW_SLOT_SEND)->pressed &&
                                          !Slot(SW_SLOT_SEND_SELECTED)->pressed && Status() != "Ready..."; },
                             ms);
  }
};

}  // namespace swtest
