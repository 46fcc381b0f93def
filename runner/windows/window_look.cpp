/*
 * Places the main window in device pixels, gives it the program's icon at the sizes its monitor
 * asks for, and hides or shows it through the window manager's cloak. `setProgramIcon` chooses its
 * icon sizes through `metricForWindow`. That helper reads system metrics at the window's own DPI
 * when user32 exports the per-DPI functions, and otherwise at the system DPI.
 */
#include "windows/window_look.h"

#include "windows/resource.h"

#include <dwmapi.h>

namespace pelorin::win {
namespace {

// GetSystemMetricsForDpi is Windows 10 1607 and later.
using MetricsForDpiFn = int(WINAPI *)(int, UINT);

// Both functions are looked up at run time, so the program still loads on systems that lack them.
// Both must be found and `GetDpiForWindow` must report a nonzero DPI; otherwise `GetSystemMetrics`
// answers for the system DPI.
int metricForWindow(HWND window, int index) {
    using GetDpiForWindowFn = UINT(WINAPI *)(HWND);
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 != nullptr) {
        const auto forDpi = reinterpret_cast<MetricsForDpiFn>(
            reinterpret_cast<void *>(GetProcAddress(user32, "GetSystemMetricsForDpi")));
        const auto dpiOf = reinterpret_cast<GetDpiForWindowFn>(
            reinterpret_cast<void *>(GetProcAddress(user32, "GetDpiForWindow")));
        if (forDpi != nullptr && dpiOf != nullptr)
            if (const UINT dpi = dpiOf(window); dpi != 0) return forDpi(index, dpi);
    }
    return GetSystemMetrics(index);
}

}  // namespace

// No `LR_SHARED` is passed, so each call creates a new icon. `LoadImageW` picks the image in the
// resource closest to `side` and scales it to that size.
HICON loadProgramIcon(int side) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_PELORIN),
                                         IMAGE_ICON, side, side, LR_DEFAULTCOLOR));
}

Frame placeWindow(HWND window, const Frame &logical) {
    // The DPI is taken at the frame's top-left point before scaling, so a frame whose origin lies
    // on another monitor is sized for that monitor.
    const Frame device = scaleFrame(logical, dpiNearPoint(POINT{logical.x, logical.y}));
    SetWindowPos(window, nullptr, device.x, device.y, device.width, device.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    return device;
}

bool setProgramIcon(HWND window) {
    // The window keeps using them until it is destroyed, which is the end of the program.
    const HICON bigIcon = loadProgramIcon(metricForWindow(window, SM_CXICON));
    const HICON smallIcon = loadProgramIcon(metricForWindow(window, SM_CXSMICON));
    // Both icons are checked before either is sent, so the window never gets only one of the pair.
    if (bigIcon == nullptr || smallIcon == nullptr) return false;
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    return true;
}

bool setCloaked(HWND window, bool cloaked) {
    const BOOL value = cloaked ? TRUE : FALSE;
    // `DWMWA_CLOAK` takes a `BOOL`, not a `bool`, hence the conversion above; the HRESULT becomes
    // the answer.
    return SUCCEEDED(DwmSetWindowAttribute(window, DWMWA_CLOAK, &value, sizeof(value)));
}

}  // namespace pelorin::win
