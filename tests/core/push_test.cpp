/*
 * Checks pushPlace, which reads a notification payload into a place with an optional child number
 * and optional message number. It also checks PushOpened, which holds one payload until it is
 * taken.
 */
#include "core/push.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace pelorin;

namespace {

TEST(PushPlace, ReadsEachKindOfPlace) {
    struct Case {
        const char *place;
        PushReading expected;
    };
    // Judging by the table, "type" wins over "url". Only /messages/<digits>, with an optional
    // query, becomes a message with a number. The bus place takes a bare /bus with an optional
    // query. Other paths fall back to home. The child number is taken from an integer or a digit
    // string and dropped otherwise, and staff-leave carries none.
    const std::vector<Case> table{
        {R"({"url":"/messages/42"})", {PushPlace::message, {}, 42}},
        {R"({"url":"/messages/42?from=alert","child":3})", {PushPlace::message, {}, 42}},
        {R"({"url":"/messages/abc"})", {PushPlace::home, {}, {}}},
        {R"({"url":"/messages/42/photos"})", {PushPlace::home, {}, {}}},
        {R"({"url":"/messages/"})", {PushPlace::home, {}, {}}},
        {R"({"type":"marks","url":"/bus","child":"5"})", {PushPlace::marks, 5, {}}},
        {R"({"type":"staff-leave","child":5})", {PushPlace::staffLeave, {}, {}}},
        {R"({"url":"/bus","child":5})", {PushPlace::bus, 5, {}}},
        {R"({"url":"/bus?x=1","child":"abc"})", {PushPlace::bus, {}, {}}},
        {R"({"url":"/bus/2"})", {PushPlace::home, {}, {}}},
        {R"({"url":"/announcements"})", {PushPlace::news, {}, {}}},
        {R"({"url":"/events"})", {PushPlace::events, {}, {}}},
        {R"({"child":5.5})", {PushPlace::home, {}, {}}},
        {R"({"child":"7"})", {PushPlace::home, 7, {}}},
        {R"({})", {PushPlace::home, {}, {}}},
    };
    for (const auto &c : table)
        EXPECT_EQ(pushPlace(QJsonDocument::fromJson(c.place).object()), c.expected) << c.place;
}

// set emits changed, and take hands the payload back and empties the holder, so a second take
// returns nothing.
TEST(PushOpened, TakingThePlaceClearsIt) {
    PushOpened opened;
    QSignalSpy changed(&opened, &PushOpened::changed);
    opened.set(QJsonObject{{"url", "/bus"}});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(opened.take(), (QJsonObject{{"url", "/bus"}}));
    EXPECT_FALSE(opened.value());
    EXPECT_FALSE(opened.take());
}

}  // namespace
