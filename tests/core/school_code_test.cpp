/*
 * Checks the school-code helpers. A typed code is normalised, a typed or scanned address is
 * cleaned down to scheme, host and port, and scanned text is read as either a directory code or a
 * school address. Codes are turned into directory lookup URLs, and lookUpSchool fetches an entry
 * and sorts its failures.
 */
#include "core/api.h"
#include "core/school_code.h"
#include "support/scripted_server.h"
#include "support/sync.h"

#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::test;

namespace {

using Maybe = std::optional<QString>;

TEST(SchoolCode, NormalizeCode) {
    // Judging by the table, whitespace anywhere is removed, letters are lowercased, and
    // Arabic-Indic digits become ASCII digits. The result must be 2 to 40 ASCII letters, digits or
    // inner hyphens, or there is no result.
    const std::vector<std::pair<Maybe, Maybe>> table{
        {std::nullopt, std::nullopt},
        {"  AL-Noor ", "al-noor"},
        {"a l - n o o r", "al-noor"},
        {"school\t42\n", "school42"},
        {"٤٢ab", "42ab"},                 // Arabic-Indic digits
        {"۴۲ab", "42ab"},                 // Extended Arabic-Indic digits
        {"x", std::nullopt},              // too short
        {"ab", "ab"},
        {QString(40, 'a'), QString(40, 'a')},
        {QString(41, 'a'), std::nullopt},  // too long
        {"-abc", std::nullopt},
        {"abc-", std::nullopt},
        {"ab_c", std::nullopt},
        {"ab.c", std::nullopt},
        {"مدرسة", std::nullopt},
        {"ab😀", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[in, out] : table) EXPECT_EQ(normalizeCode(in), out) << in.value_or("(none)").toStdString();
}

TEST(SchoolCode, CleanAddress) {
    // Only http and https survive, with https assumed when no scheme is given. Host and scheme are
    // lowercased, and path, query and fragment are dropped. A bare name without a dot is refused
    // unless it is localhost. An explicit port, even 443, is kept.
    const std::vector<std::pair<QString, Maybe>> table{
        {"HTTPS://School.Example.COM:8443/path/x?y=1#z", "https://school.example.com:8443"},
        {"school.example.com", "https://school.example.com"},
        {" school. example.com / ", "https://school.example.com"},
        {"http://school.example.com", "http://school.example.com"},
        {"localhost", "https://localhost"},
        {"http://localhost:8470", "http://localhost:8470"},
        {"intranet", std::nullopt},
        {"ftp://school.example.com", std::nullopt},
        {"javascript://x.y", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"https://", std::nullopt},
        {"https://school.example.com:443", "https://school.example.com:443"},
    };
    for (const auto &[in, out] : table) EXPECT_EQ(cleanAddress(in), out) << in.toStdString();
}

TEST(SchoolCode, FromScan) {
    setDirectoryBase("https://directory.pelorin.app");
    // Plain text becomes a code. An https link on the directory host, optionally with www and
    // trailing slashes, gives a code from ?school= or /s/<code>. Any other path there gives
    // nothing. Any other host gives just its cleaned address.
    const std::vector<std::pair<QString, std::optional<Scan>>> table{
        {" AL-NOOR ", Scan{"al-noor", {}}},
        {"https://directory.pelorin.app/join?school=Al-Noor", Scan{"al-noor", {}}},
        {"HTTPS://WWW.directory.pelorin.app/s/al-noor/", Scan{"al-noor", {}}},
        {"https://directory.pelorin.app/s/al-noor//", Scan{"al-noor", {}}},
        {"https://directory.pelorin.app/other", std::nullopt},
        {"https://directory.pelorin.app/s/-bad-", std::nullopt},
        {"school.example.com", Scan{{}, "https://school.example.com"}},
        {"https://school.example.com/s/al-noor", Scan{{}, "https://school.example.com"}},
        // A plain http link to the directory is not one of the program's links: just an address.
        {"http://directory.pelorin.app/s/al-noor", Scan{{}, "http://directory.pelorin.app"}},
        {"x", std::nullopt},
        {"", std::nullopt},
        {"ftp://a.b", std::nullopt},
    };
    for (const auto &[in, out] : table) EXPECT_EQ(fromScan(in), out) << in.toStdString();
}

TEST(SchoolCode, LookupUrlAndDirectoryEntries) {
    // A trailing slash on the base does not double the slash in the built URL.
    setDirectoryBase("https://directory.pelorin.app/");
    EXPECT_EQ(lookupUrl("al-noor"), "https://directory.pelorin.app/app/schools/al-noor.json");
    // The entry's url runs through the same cleaning as a typed address. A missing or non-string
    // url gives nothing.
    EXPECT_EQ(addressFromDirectory(QJsonObject{{"url", "HTTPS://Noor.Example/"}}),
              "https://noor.example");
    EXPECT_EQ(addressFromDirectory(QJsonObject{{"url", 5}}), std::nullopt);
    EXPECT_EQ(addressFromDirectory(QJsonObject{}), std::nullopt);
    // Puts the default base back so later tests see the usual directory.
    setDirectoryBase(kDefaultDirectory);
}

// A 200 answer gives the parsed entry. An unregistered path and a 410 both give nothing. A 500 or
// an unreachable host is thrown as an offline failure with no message and no field errors.
TEST(SchoolCode, LookUpSchoolAnswersTheEntryOrNothingOrOffline) {
    ScriptedServer directory;
    directory.on("GET", "/app/schools/demo.json", Reply{200, R"({"url":"http://127.0.0.1:1","name":"Demo"})"});
    directory.on("GET", "/app/schools/gone.json", Reply{410, ""});
    directory.on("GET", "/app/schools/broken.json", Reply{500, ""});
    const auto base = directory.address() + "/app/schools/";
    const auto entry = run(lookUpSchool(base + "demo.json"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->value("name"), "Demo");
    EXPECT_FALSE(run(lookUpSchool(base + "unknown.json")));
    EXPECT_FALSE(run(lookUpSchool(base + "gone.json")));
    for (const auto &url : {base + "broken.json", closedAddress() + "/app/schools/x.json"}) {
        try {
            run(lookUpSchool(url));
            ADD_FAILURE() << url.toStdString();
        } catch (const ApiException &error) {
            EXPECT_EQ(error.failure, Failure::offline);
            EXPECT_FALSE(error.message);
            EXPECT_TRUE(error.errors.isEmpty());
        }
    }
    // The directory sees none of the school's headers, nor the user's language.
    const auto request = directory.seen().at(0);
    EXPECT_FALSE(request.has("authorization"));
    EXPECT_FALSE(request.has("x-app-version"));
    EXPECT_EQ(request.header("accept-language"), "*");
}

}  // namespace
