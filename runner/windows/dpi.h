#pragma once
// Logical pixels (96 per inch) to the device pixels of a monitor.

#include <windows.h>

namespace pelorin::win {

inline constexpr int kBaseDpi = 96;

struct Frame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Frame &, const Frame &) = default;
};

// Every coordinate times dpi / 96, rounded to the nearest pixel with halves away from zero
// (MulDiv's rule, and the toolkit's): at 120 dpi the origin 10 becomes 13.
[[nodiscard]] Frame scaleFrame(const Frame &logical, unsigned dpi);

// The dots per inch of the monitor nearest to a point in device pixels; 96 where the system
// cannot tell (before Windows 8.1, or with no monitor at all).
[[nodiscard]] unsigned dpiNearPoint(POINT point);

}  // namespace pelorin::win
