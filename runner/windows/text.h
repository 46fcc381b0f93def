#pragma once
// UTF-8 <-> UTF-16 for the places where Win32 meets the rest of the program.

#include <optional>
#include <string>
#include <string_view>

namespace pelorin::win {

// Strict: text that is not valid UTF-16 (an unpaired surrogate) has no UTF-8 form.
[[nodiscard]] std::optional<std::string> utf8FromWide(std::wstring_view text);
[[nodiscard]] std::optional<std::wstring> wideFromUtf8(std::string_view text);

}  // namespace pelorin::win
