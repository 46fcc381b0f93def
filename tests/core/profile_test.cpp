/*
 * Checks parseStartOptions, which builds the profile folder and directory base from command-line
 * flags, then from environment variables, then from defaults, and keeps the leftover arguments.
 */
#include "core/profile.h"
#include "core/school_code.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace pelorin;

namespace {

TEST(StartOptions, TheCommandLineWinsOverTheEnvironment) {
    qputenv("PELORIN_PROFILE", "/tmp/from-env");
    qputenv("PELORIN_DIRECTORY", "http://127.0.0.1:9/env");
    // Flags are accepted as a separate value or in name=value form. An unrecognised word lands in
    // rest.
    auto options = parseStartOptions({"--profile", "/tmp/p1", "--alert-test", "--directory=http://127.0.0.1:8470", "x"});
    EXPECT_EQ(options.profileDir, "/tmp/p1");
    EXPECT_EQ(options.storeFile(), "/tmp/p1/prefs.sqlite");
    EXPECT_EQ(options.directory, "http://127.0.0.1:8470");
    EXPECT_TRUE(options.alertTest);
    EXPECT_EQ(options.rest, QStringList{"x"});

    options = parseStartOptions({});
    EXPECT_EQ(options.profileDir, "/tmp/from-env");
    EXPECT_EQ(options.directory, "http://127.0.0.1:9/env");
    EXPECT_FALSE(options.alertTest);

    qunsetenv("PELORIN_PROFILE");
    qunsetenv("PELORIN_DIRECTORY");
    // A relative profile folder is made absolute. Without a flag or variable, the directory falls
    // back to kDefaultDirectory.
    options = parseStartOptions({"--profile", "relative/dir"});
    EXPECT_EQ(options.profileDir, QDir("relative/dir").absolutePath());
    EXPECT_EQ(options.directory, kDefaultDirectory);
    EXPECT_TRUE(parseStartOptions({}).profileDir.endsWith("/pelorin"));
}

}  // namespace
