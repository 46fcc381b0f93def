#include "linux/keychain_store.h"
#include "support/sync.h"

#include <gtest/gtest.h>

using namespace pelorin;
using pelorin::test::run;

namespace {

// Uses the machine's real secret service when it has one; otherwise checks the run-only fallback.
TEST(KeychainSecureStore, RoundTripsTheTokenAndForgetsIt) {
    KeychainSecureStore store(QStringLiteral("Pelorin-test"));
    run(store.write("token", "tok-abc"));
    EXPECT_EQ(run(store.read("token")), "tok-abc");
    run(store.write("token", "tok-def"));
    EXPECT_EQ(run(store.read("token")), "tok-def");
    run(store.remove("token"));
    EXPECT_EQ(run(store.read("token")), std::nullopt);
    run(store.remove("token"));  // removing what is not there is fine
    if (!store.available()) GTEST_SKIP() << "no secret service here: the memory fallback was tested";
}

}  // namespace
