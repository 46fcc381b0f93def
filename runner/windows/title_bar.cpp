/*
 * Matches the window's title bar to the user's light or dark app setting and recognises the
 * messages that announce a change to it.
 */
#include "windows/title_bar.h"

#include <dwmapi.h>

#include <cwchar>

namespace pelorin::win {
namespace {

constexpr wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

// The attribute took the number 20 in Windows 10 20H1; the builds before it answered to 19.
constexpr DWORD kImmersiveDarkMode = 20;
constexpr DWORD kImmersiveDarkModeBefore20H1 = 19;

}  // namespace

std::optional<bool> systemWantsDarkTitleBar() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    // The value lives in the current user's personalisation settings; when it cannot be read, the
    // frame is left as it is.
    if (RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, RRF_RT_REG_DWORD,
                     nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    // A value of 0 means apps are set to dark, so the title bar goes dark.
    return value == 0;
}

bool applyTitleBarTheme(HWND window) {
    const std::optional<bool> dark = systemWantsDarkTitleBar();
    if (!dark || window == nullptr) return false;
    const BOOL on = *dark ? TRUE : FALSE;
    // The newer attribute number is tried first and the older one only when it is refused.
    if (SUCCEEDED(DwmSetWindowAttribute(window, kImmersiveDarkMode, &on, sizeof(on)))) return true;
    return SUCCEEDED(DwmSetWindowAttribute(window, kImmersiveDarkModeBefore20H1, &on, sizeof(on)));
}

bool isColourSchemeChange(UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_DWMCOLORIZATIONCOLORCHANGED) return true;
    // A WM_SETTINGCHANGE without a name in lParam says nothing about the colour set.
    if (message != WM_SETTINGCHANGE || lParam == 0) return false;
    return std::wcscmp(reinterpret_cast<const wchar_t *>(lParam), L"ImmersiveColorSet") == 0;
}

}  // namespace pelorin::win
