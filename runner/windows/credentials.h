#pragma once
// Generic entries of the user's Credential Manager, which Windows encrypts with the user's logon
// secret. The text is kept as UTF-8 bytes.

#include <windows.h>

#include <string>
#include <string_view>

namespace pelorin::win {

// What one entry may hold (CRED_MAX_CREDENTIAL_BLOB_SIZE).
inline constexpr size_t kMaxCredentialBytes = 5 * 512;

// "Pelorin/<key>": the name under which Credential Manager lists the program's entries.
[[nodiscard]] std::wstring credentialTarget(std::wstring_view key);

struct CredentialRead {
    enum class Status { found, missing, failed } status = Status::missing;
    std::string value;
    DWORD error = ERROR_SUCCESS;  // set when failed
};

[[nodiscard]] CredentialRead readCredential(std::wstring_view target);

// Replaces any entry of that name. Refuses values longer than kMaxCredentialBytes.
[[nodiscard]] bool writeCredential(std::wstring_view target, std::string_view value);

// An entry that is not there counts as deleted.
[[nodiscard]] bool deleteCredential(std::wstring_view target);

}  // namespace pelorin::win
