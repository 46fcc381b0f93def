#pragma once
// Opening web, mail and telephone addresses in the user's own handlers.

#include <string_view>

namespace pelorin::win {

// Only "http://", "https://", "mailto:" and "tel:" addresses: the shell would just as well run a
// program or open a local file given to it, and addresses reach us from the school's server.
[[nodiscard]] bool isOpenableAddress(std::wstring_view address);

// Hands an openable address to the shell. Answers whether the shell took it.
bool openAddress(std::wstring_view address);

}  // namespace pelorin::win
