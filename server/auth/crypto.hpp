#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

// Must be called once before anything below (sodium_init).
void initCrypto();

// Argon2id (libsodium's interactive limits); the string carries its own salt and parameters.
[[nodiscard]] std::string hashPassword(const std::string &password);
[[nodiscard]] bool verifyPassword(const std::string &hash, const std::string &password);
// A hash of a random password, verified against when the login names nobody,
// so that an unknown login costs the same time as a wrong password.
[[nodiscard]] const std::string &decoyPasswordHash();

// 256 random bits, URL-safe base64 without padding.
[[nodiscard]] std::string newToken();
// What is stored instead of a token or a recovery code: BLAKE2b, hex. Both carry
// enough entropy that a fast hash is safe; only the hash ever reaches the disk.
[[nodiscard]] std::string secretDigest(const std::string &secret);
[[nodiscard]] bool equalConstantTime(const std::string &a, const std::string &b);
[[nodiscard]] std::string randomChars(size_t count, const std::string &alphabet);
[[nodiscard]] std::vector<unsigned char> randomBytes(size_t count);

// Seals small secrets (TOTP keys) with a key kept in a 0600 file beside the database.
class Secrets final {
public:
    explicit Secrets(const std::filesystem::path &keyFile);
    [[nodiscard]] std::vector<unsigned char> seal(const std::vector<unsigned char> &plain) const;
    [[nodiscard]] std::optional<std::vector<unsigned char>> open(
        const std::vector<unsigned char> &sealed) const;

private:
    std::vector<unsigned char> _key;
};

}  // namespace pelorin
