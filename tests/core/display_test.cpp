/*
 * Checks four parts of the display layer. The first is the text scaler, which multiplies the
 * system factor by the chosen size's factor and caps the product at 1.6. The second is the Display
 * model, which reads the stored size and appearance names when it is built. The third is the order
 * in which a Display change is announced and then written. The last is the count CaptureProtection
 * keeps while it sends "on" and "off" over a platform channel.
 */
#include "core/display.h"
#include "core/platform.h"
#include "core/storage.h"
#include "support/sync.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pelorin;
using pelorin::test::run;

namespace {

TEST(TextScaler, NeverGoesAboveOnePointSixTimesTheDesignedSize) {
    struct Case {
        double system;
        TextSize chosen;
        double scaled16;
    };
    // The table implies factors of 1.0, 1.2 and 1.4 for normal, large and larger. For example, 1.5
    // × 1.4 = 2.1 is capped to 1.6, giving 16 × 1.6 = 25.6. Also 1.25 × 1.2 = 1.5 stays under the
    // cap and gives 24.
    for (const auto &c : {Case{1.0, TextSize::normal, 16.0}, Case{1.0, TextSize::large, 19.2},
                          Case{1.0, TextSize::larger, 22.4}, Case{1.5, TextSize::larger, 25.6},
                          Case{1.5, TextSize::normal, 24.0}, Case{1.25, TextSize::large, 24.0},
                          Case{2.0, TextSize::normal, 25.6}}) {
        const PelorinTextScaler scaler(c.system, textSizeFactor(c.chosen));
        EXPECT_NEAR(scaler.scale(16), c.scaled16, 1e-9) << c.system;
        // factor() is the same combined, capped multiplier that scale() applies, so it always
        // equals scaled16 / 16.
        EXPECT_NEAR(scaler.factor(), c.scaled16 / 16, 1e-9) << c.system;
    }
    EXPECT_EQ(PelorinTextScaler(1.5, 1.2), PelorinTextScaler(1.5, 1.2));
    // Equality compares both inputs, so a different system factor with the same chosen factor is
    // unequal.
    EXPECT_FALSE(PelorinTextScaler(1.5, 1.2) == PelorinTextScaler(1.0, 1.2));
}

// Each new Display reads the current stored names. A name it does not know, such as "huge" or
// "sepia", reads as the default, just as no name at all does.
TEST(DisplayModel, StoredNamesAreReadOnceAndUnknownOnesFallBack) {
    QTemporaryDir dir;
    MemorySecureStore secure;
    auto storage = Storage::open(dir.filePath("prefs.sqlite"), secure);
    EXPECT_EQ(Display(*storage).text(), TextSize::normal);
    EXPECT_EQ(Display(*storage).appearance(), Appearance::automatic);
    run(storage->setTextSize("huge"));
    run(storage->setAppearance("sepia"));
    EXPECT_EQ(Display(*storage).text(), TextSize::normal);
    EXPECT_EQ(Display(*storage).appearance(), Appearance::automatic);
    run(storage->setTextSize("larger"));
    run(storage->setAppearance("dark"));
    EXPECT_EQ(Display(*storage).text(), TextSize::larger);
    EXPECT_EQ(Display(*storage).appearance(), Appearance::dark);
}

TEST(DisplayModel, AChoiceIsSeenBeforeItIsWritten) {
    QTemporaryDir dir;
    MemorySecureStore secure;
    auto storage = Storage::open(dir.filePath("prefs.sqlite"), secure);
    Display display(*storage);
    // Starts as a non-null marker so that a later nullopt proves the handler ran and found nothing
    // stored yet.
    std::optional<QString> storedWhenNotified = QString("unset");
    QObject::connect(&display, &Display::changed, [&] {
        EXPECT_EQ(display.appearance(), Appearance::dark);
        storedWhenNotified = storage->appearanceName();
    });
    // The in-memory value changes and changed fires during this call. The write to storage happens
    // only when the returned task is run.
    auto pending = display.setAppearance(Appearance::dark);
    EXPECT_EQ(storedWhenNotified, std::nullopt);
    run(std::move(pending));
    EXPECT_EQ(storage->appearanceName(), "dark");
    run(display.setText(TextSize::large));
    EXPECT_EQ(storage->textSizeName(), "large");
}

// Only the first acquire sends "on" and only the release that brings the count to zero sends
// "off". A release at zero is ignored, so the count never goes negative.
TEST(CaptureProtection, TwoProtectedScreensSayOnOnceAndOffOnce) {
    PlatformChannels channels;
    QStringList told;
    channels.setHandler("pelorin/secure", [&](const QString &method, const QVariant &) {
        told.push_back(method);
        return QVariant();
    });
    CaptureProtection protection(&channels);
    protection.acquire();
    protection.acquire();
    protection.release();
    protection.release();
    protection.release();  // one too many changes nothing
    EXPECT_EQ(told, (QStringList{"on", "off"}));
    EXPECT_EQ(protection.count(), 0);

    // With no channels, or with channels but no handler for the name, acquire still returns
    // without failing and still counts.
    CaptureProtection nobodyListens(nullptr);
    PlatformChannels empty;
    CaptureProtection noHandler(&empty);
    nobodyListens.acquire();
    noHandler.acquire();
    EXPECT_EQ(noHandler.count(), 1);
}

}  // namespace
