#pragma once
// What the main window needs from Windows beyond what the toolkit gives it: its place and size in
// the device pixels of its monitor, the program's icon, and staying unseen until it has content.

#include "windows/dpi.h"

#include <windows.h>

namespace pelorin::win {

// The main window's frame (title bar and borders included) in logical pixels.
inline constexpr Frame kMainWindowFrame{10, 10, 1280, 720};

// Moves and sizes the window to `logical` scaled for the monitor nearest to its origin, without
// changing the Z-order or activating it. Answers the frame in device pixels.
Frame placeWindow(HWND window, const Frame &logical);

// The program's icon (resource IDI_PELORIN) on the title bar and in the task switcher, at the
// sizes of the window's monitor. Answers false when the resource is missing from the program.
bool setProgramIcon(HWND window);

// The program's icon at `side` × `side` pixels, or null when the resource is missing. The caller
// owns it (DestroyIcon).
[[nodiscard]] HICON loadProgramIcon(int side);

// A cloaked window is laid out and painted but not composed on screen: shown cloaked and
// uncloaked after its first frame, nobody sees an empty window.
bool setCloaked(HWND window, bool cloaked);

}  // namespace pelorin::win
