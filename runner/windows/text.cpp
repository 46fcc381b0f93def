/*
 * Converts between UTF-8 and UTF-16 with Win32, refusing invalid input rather than replacing it.
 */
#include "windows/text.h"

#include <windows.h>

#include <climits>

namespace pelorin::win {

std::optional<std::string> utf8FromWide(std::wstring_view text) {
    // Empty text is answered directly, since a length of 0 makes the conversion fail.
    if (text.empty()) return std::string();
    // The Win32 calls take the length as an int.
    if (text.size() > INT_MAX) return std::nullopt;
    const int length = static_cast<int>(text.size());
    // WC_ERR_INVALID_CHARS makes a lone surrogate an error instead of a silent U+FFFD.
    const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length,
                                           nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return std::nullopt;
    // The length is passed explicitly, so no terminator is written and embedded nulls are kept.
    std::string out(static_cast<size_t>(needed), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, out.data(), needed,
                            nullptr, nullptr) != needed)
        return std::nullopt;
    return out;
}

std::optional<std::wstring> wideFromUtf8(std::string_view text) {
    if (text.empty()) return std::wstring();
    if (text.size() > INT_MAX) return std::nullopt;
    const int length = static_cast<int>(text.size());
    // MB_ERR_INVALID_CHARS makes malformed UTF-8 an error instead of U+FFFD.
    const int needed =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (needed <= 0) return std::nullopt;
    std::wstring out(static_cast<size_t>(needed), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, out.data(),
                            needed) != needed)
        return std::nullopt;
    return out;
}

}  // namespace pelorin::win
