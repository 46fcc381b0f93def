/*
 * Wraps libsodium for password hashing, random tokens and codes, digests of stored secrets, and
 * sealing small values with a key kept in a file. `initCrypto` must succeed before any other
 * function here runs. `Secrets` reads or creates its key once in the constructor. `seal` and
 * `open` then share one layout: nonce, then MAC, then ciphertext.
 */
#include "auth/crypto.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace pelorin {

void initCrypto() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
}

std::string hashPassword(const std::string &password) {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    // `crypto_pwhash_str` writes a NUL-terminated string that fits in `STRBYTES`, so `out`
    // converts directly.
    return out;
}

bool verifyPassword(const std::string &hash, const std::string &password) {
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

const std::string &decoyPasswordHash() {
    // The static is built once, on first call, and C++ makes that initialisation thread-safe; the
    // first caller pays one Argon2 hash.
    static const std::string decoy = hashPassword(newToken());
    return decoy;
}

std::vector<unsigned char> randomBytes(size_t count) {
    std::vector<unsigned char> bytes(count);
    randombytes_buf(bytes.data(), count);
    return bytes;
}

std::string newToken() {
    const auto bytes = randomBytes(32);
    std::string out(
        sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    // The base64 alphabet has no NUL, so the first NUL marks the end of the text.
    out.resize(out.find('\0'));
    return out;
}

std::string secretDigest(const std::string &secret) {
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest,
                       reinterpret_cast<const unsigned char *>(secret.data()), secret.size(),
                       nullptr, 0);
    // A 32-byte unkeyed BLAKE2b digest gives 64 hex digits plus a NUL, hence 65.
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

bool equalConstantTime(const std::string &a, const std::string &b) {
    // Lengths are compared directly; only equal-length contents go through `sodium_memcmp`.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string randomChars(size_t count, const std::string &alphabet) {
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i)
        out.push_back(alphabet[randombytes_uniform(static_cast<uint32_t>(alphabet.size()))]);
    return out;
}

Secrets::Secrets(const std::filesystem::path &keyFile) {
    _key.resize(crypto_secretbox_KEYBYTES);
    const int fd = ::open(keyFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        const auto n = ::read(fd, _key.data(), _key.size());
        ::close(fd);
        // A file shorter than `KEYBYTES` makes this read short and the constructor throws.
        if (n != static_cast<ssize_t>(_key.size()))
            throw std::runtime_error("key file is damaged: " + keyFile.string());
        return;
    }
    crypto_secretbox_keygen(_key.data());
    // `O_EXCL` makes creation fail if the file appeared in the meantime, rather than overwriting a
    // key that may already seal data.
    const int out = ::open(keyFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) throw std::runtime_error("cannot create key file: " + keyFile.string());
    const auto written = ::write(out, _key.data(), _key.size());
    ::fsync(out);
    ::close(out);
    if (written != static_cast<ssize_t>(_key.size()))
        throw std::runtime_error("cannot write key file");
}

// Example: 20 plain bytes give 24 (nonce) + 16 (MAC) + 20 = 60 bytes. A fresh random nonce is
// drawn on every call.
std::vector<unsigned char> Secrets::seal(const std::vector<unsigned char> &plain) const {
    std::vector<unsigned char> out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                   plain.size());
    randombytes_buf(out.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out.data() + crypto_secretbox_NONCEBYTES, plain.data(), plain.size(),
                          out.data(), _key.data());
    return out;
}

std::optional<std::vector<unsigned char>> Secrets::open(
    const std::vector<unsigned char> &sealed) const {
    // Anything shorter than nonce plus MAC cannot be valid. A wrong key or altered bytes also
    // yield `nullopt` below.
    if (sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    std::vector<unsigned char> plain(sealed.size() - crypto_secretbox_NONCEBYTES -
                                     crypto_secretbox_MACBYTES);
    if (crypto_secretbox_open_easy(plain.data(), sealed.data() + crypto_secretbox_NONCEBYTES,
                                   sealed.size() - crypto_secretbox_NONCEBYTES, sealed.data(),
                                   _key.data()) != 0)
        return std::nullopt;
    return plain;
}

}  // namespace pelorin
