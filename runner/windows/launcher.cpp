/*
 * Checks an address against a short list of schemes before the shell opens it.
 */
#include "windows/launcher.h"

#include <windows.h>

#include <shellapi.h>

#include <cwctype>
#include <string>

namespace pelorin::win {
namespace {

// Only the text is lowered, so each prefix must be written in lower case.
bool startsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::towlower(text[i]) != prefix[i]) return false;
    return true;
}

}  // namespace

bool isOpenableAddress(std::wstring_view address) {
    for (const wchar_t c : address)
        if (c < L' ' || c == 0x7F) return false;  // no control characters, no hidden line breaks
    for (const std::wstring_view scheme : {L"http://", L"https://"})
        if (startsWithNoCase(address, scheme)) return address.size() > scheme.size();
    for (const std::wstring_view scheme : {L"mailto:", L"tel:"})
        if (startsWithNoCase(address, scheme)) return address.size() > scheme.size();
    return false;
}

bool openAddress(std::wstring_view address) {
    if (!isOpenableAddress(address)) return false;
    const std::wstring text(address);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", text.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW answers a value above 32 on success and an error code at or below it.
    return result > 32;
}

}  // namespace pelorin::win
