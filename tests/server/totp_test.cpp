/*
 * Checks the TOTP helpers: codes against RFC 6238's SHA-1 test vectors with the 20-byte ASCII
 * secret, the one-step drift window of matchingStep, and the base32 form of a secret. Eight-digit
 * codes are asked for explicitly, and six digits is the default length.
 */
#include <gtest/gtest.h>

#include "auth/totp.hpp"

namespace pelorin::totp {
namespace {

// The secret is the bytes of the ASCII digit string, not the numbers they spell.
const std::vector<unsigned char> kRfcSecret = [] {
    const std::string s = "12345678901234567890";
    return std::vector<unsigned char>(s.begin(), s.end());
}();

// The SHA-1 vectors of RFC 6238, appendix B.
TEST(Totp, MatchesTheRfc6238TestVectors) {
    const std::vector<std::pair<std::int64_t, std::string>> vectors = {
        {59, "94287082"},         {1111111109, "07081804"}, {1111111111, "14050471"},
        {1234567890, "89005924"}, {2000000000, "69279037"}, {20000000000, "65353130"},
    };
    for (const auto &[time, expected] : vectors)
        EXPECT_EQ(code(kRfcSecret, time, 8), expected) << time;
    // The default six-digit code equals the last six digits of the eight-digit code for the same
    // time.
    EXPECT_EQ(code(kRfcSecret, 59), "287082") << "six digits are the last six";
}

TEST(Totp, AcceptsOneStepOfDriftEachWayAndNoMore) {
    const std::int64_t now = 1111111111;
    // With 30-second steps, 1111111111 / 30 gives step 37037037.
    const std::int64_t step = now / kStepSeconds;
    EXPECT_EQ(matchingStep(kRfcSecret, now, code(kRfcSecret, now)), step);
    EXPECT_EQ(matchingStep(kRfcSecret, now, code(kRfcSecret, now - 30)), step - 1);
    EXPECT_EQ(matchingStep(kRfcSecret, now, code(kRfcSecret, now + 30)), step + 1);
    // Codes two steps away, in either direction, are refused.
    EXPECT_EQ(matchingStep(kRfcSecret, now, code(kRfcSecret, now - 60)), std::nullopt);
    EXPECT_EQ(matchingStep(kRfcSecret, now, code(kRfcSecret, now + 60)), std::nullopt);
    // An eight-digit code is refused even at the right step, because matching compares six-digit
    // codes.
    EXPECT_EQ(matchingStep(kRfcSecret, now, code(kRfcSecret, now, 8)), std::nullopt)
        << "six digits only";
    EXPECT_EQ(matchingStep(kRfcSecret, now, ""), std::nullopt);
}

TEST(Totp, Base32OfASecretIsWhatAuthenticatorAppsRead) {
    EXPECT_EQ(base32(kRfcSecret), "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
    // Two new secrets must differ in their base32 form.
    EXPECT_NE(base32(newSecret()), base32(newSecret()));
}

}  // namespace
}  // namespace pelorin::totp
