/*
 * Turns logical frames into device pixels and finds the dpi of the monitor at a point.
 */
#include "windows/dpi.h"

namespace pelorin::win {
namespace {

int scale(int value, unsigned dpi) {
    // For example, a width of 800 at 144 dpi gives 800 × 144 / 96 = 1200.
    return MulDiv(value, static_cast<int>(dpi), kBaseDpi);
}

// GetDpiForMonitor lives in shcore.dll from Windows 8.1 on; looked up so the program still starts
// where it is missing.
using GetDpiForMonitorFn = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

}  // namespace

Frame scaleFrame(const Frame &logical, unsigned dpi) {
    // An unknown dpi of 0 leaves the frame unscaled.
    if (dpi == 0) dpi = kBaseDpi;
    return {scale(logical.x, dpi), scale(logical.y, dpi), scale(logical.width, dpi),
            scale(logical.height, dpi)};
}

unsigned dpiNearPoint(POINT point) {
    // The nearest monitor is taken, so a point off every screen still has one.
    const HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    // The library is loaded and freed on every call; only the horizontal dpi is used.
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
        const auto getDpi = reinterpret_cast<GetDpiForMonitorFn>(
            reinterpret_cast<void *>(GetProcAddress(shcore, "GetDpiForMonitor")));
        UINT dpiX = 0, dpiY = 0;
        const bool known = monitor != nullptr && getDpi != nullptr &&
                           SUCCEEDED(getDpi(monitor, kEffectiveDpi, &dpiX, &dpiY)) && dpiX > 0;
        FreeLibrary(shcore);
        if (known) return dpiX;
    }
    // Otherwise the system dpi of the screen is used, and 96 when even that is unknown.
    if (HDC screen = GetDC(nullptr)) {
        const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
        if (dpi > 0) return static_cast<unsigned>(dpi);
    }
    return kBaseDpi;
}

}  // namespace pelorin::win
