#pragma once
// The title bar follows the user's light or dark choice for applications. Windows draws the
// frame itself, so the toolkit's palette alone would leave a white bar over a dark window.

#include <windows.h>

#include <optional>

namespace pelorin::win {

// True for dark, false for light, nothing when "AppsUseLightTheme" cannot be read as a number
// (older systems, or a user who never chose): then the window keeps the default look.
[[nodiscard]] std::optional<bool> systemWantsDarkTitleBar();

// Reads the choice and hands it to the window manager. Answers whether the window's look was set.
bool applyTitleBarTheme(HWND window);

// The messages after which the choice may have changed: the user switching between light and
// dark ("ImmersiveColorSet") and a new accent colour.
[[nodiscard]] bool isColourSchemeChange(UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace pelorin::win
