/*
 * Reads, writes and deletes generic Credential Manager entries named under "Pelorin/".
 */
#include "windows/credentials.h"

#include <wincred.h>

namespace pelorin::win {

std::wstring credentialTarget(std::wstring_view key) {
    std::wstring target = L"Pelorin/";
    target += key;
    return target;
}

CredentialRead readCredential(std::wstring_view target) {
    const std::wstring name(target);
    PCREDENTIALW credential = nullptr;
    // GetLastError is read at once, before any other call can change it.
    if (!CredReadW(name.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_FOUND) return {CredentialRead::Status::missing, {}, ERROR_SUCCESS};
        return {CredentialRead::Status::failed, {}, error};
    }
    CredentialRead read{CredentialRead::Status::found, {}, ERROR_SUCCESS};
    // An entry with an empty blob is still found, with an empty value.
    if (credential->CredentialBlob != nullptr && credential->CredentialBlobSize > 0)
        read.value.assign(reinterpret_cast<const char *>(credential->CredentialBlob),
                          credential->CredentialBlobSize);
    CredFree(credential);
    return read;
}

bool writeCredential(std::wstring_view target, std::string_view value) {
    // The last error is set so a caller sees why, as after a refused CredWriteW.
    if (value.size() > kMaxCredentialBytes) {
        SetLastError(ERROR_BAD_LENGTH);
        return false;
    }
    std::wstring name(target);
    std::wstring user = L"Pelorin";
    // A private copy gives CredentialBlob a writable buffer that can be wiped after the write.
    std::string blob(value);
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = name.data();
    credential.UserName = user.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    // Kept on this machine for this user across sign-outs, but not roamed to other machines.
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    const bool written = CredWriteW(&credential, 0) != FALSE;
    // The copy is wiped whether or not the write took, and SecureZeroMemory is not removed as a
    // dead store.
    SecureZeroMemory(blob.data(), blob.size());
    return written;
}

bool deleteCredential(std::wstring_view target) {
    const std::wstring name(target);
    // GetLastError is consulted only when CredDeleteW failed, because of the short circuit.
    return CredDeleteW(name.c_str(), CRED_TYPE_GENERIC, 0) || GetLastError() == ERROR_NOT_FOUND;
}

}  // namespace pelorin::win
