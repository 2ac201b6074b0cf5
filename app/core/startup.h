// startup.h - the monitor's entry, start-up and shutdown: the single-instance rule, the common
// library with the log file, the text buffers, device enumeration and port attachment, and
// their release in reverse order.
//
// Leaves out: the GUI phase (app/windows/gui_phase.h: the windows stand on this layer, so the
// program hands its phase in) and the processor gate that runs before the entry (main.cpp).
#pragma once

// The GUI phase of a run: 0 when the toolkit could not be started, 1 otherwise.
using MonitorGuiPhaseFn = int (*)();

// The entry: instance check, start-up, the GUI phase (none when null), shutdown. Exit code: 0
// after a normal run and when another instance runs, 1 when start-up fails.
int MonitorMain(MonitorGuiPhaseFn guiPhase);

int MonitorStartup();  // 1 success; 0 after its message box, with everything undone
void MonitorShutdown();
// Closes both port slots' ports: their threads stopped, the devices reset and closed.
void MonitorPortsClose();
// The platform layer's hook for a lost X server (plat/gui/window.h): logs it with the display's
// name, closes the ports and writes the log's last line; the platform layer ends the process.
void MonitorDisplayLost(const char* display);
// Enumerates the card devices, attaches both port slots and writes the status text.
void CanDevicesInit();
// The message hook given to the common library.
int MonitorMessageBox(void* owner, const char* text, const char* caption, unsigned type);
