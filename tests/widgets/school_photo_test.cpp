#include "widgets/school_photo.h"

#include "core/photo_cache.h"
#include "core/session.h"
#include "support/scripted_server.h"
#include "support/sync.h"
#include "theme/theme.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace pelorin;
using namespace pelorin::test;
using namespace std::chrono_literals;

namespace {

// The image is the same 40x30 size as the widget, so whichever pixel is sampled shows this one
// colour.
std::string png(const QColor &colour) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class SchoolPhotoTest : public ::testing::Test {
protected:
    void SetUp() override {
        storage = Storage::open(dir.filePath("prefs.sqlite"), secure);
        run(storage->setSchool(server.address(), "Al Noor"));
        session = std::make_unique<Session>(*storage);
        run(session->load());
        server.on("POST", "/api/v1/auth/login", Reply{200, R"({"token":"tok-1"})"});
        server.on("GET", "/api/v1/me", Reply{200, "{}"});
        // The login has to succeed first, because the first test checks that both media requests
        // carry the token "tok-1" it returns.
        ASSERT_EQ(run(session->login("a", "b", std::nullopt)), LoginResult::ok);
        // The 300ms in the fourth field goes with the red photo, which the first test expects to
        // arrive after the blue thumbnail is already shown and while the state is still loading.
        server.on("GET", "/media/red.png", Reply{200, png(Qt::red), {}, 300ms});
        server.on("GET", "/media/blue.png", Reply{200, png(Qt::blue)});
        server.on("GET", "/media/broken.png", Reply{200, "not an image"});
        server.on("GET", "/media/missing.png", Reply{404, "{}"});
        cache = std::make_unique<PhotoCache>(dir.path());
    }
    void TearDown() override { setReducedMotion(true); }

    std::unique_ptr<SchoolPhoto> make(const QString &name, std::optional<QString> thumbnail = {}) {
        auto photo = std::make_unique<SchoolPhoto>(*session, *cache, address(name),
                                                   Qt::KeepAspectRatioByExpanding, thumbnail);
        photo->resize(40, 30);
        return photo;
    }
    QString address(const QString &name) const { return server.address() + "/media/" + name; }
    // (20, 15) is the middle pixel of the 40x30 widget that make() sizes.
    static QColor centre(QWidget &widget) { return widget.grab().toImage().pixelColor(20, 15); }
    static void waitDone(SchoolPhoto &photo) {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return photo.state() != SchoolPhoto::State::loading; }, 5000));
    }

    QTemporaryDir dir;
    ScriptedServer server;
    MemorySecureStore secure;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<Session> session;
    std::unique_ptr<PhotoCache> cache;
};

TEST_F(SchoolPhotoTest, TheThumbnailStandsInUntilThePhotoArrives) {
    auto photo = make("red.png", address("blue.png"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return photo->hasThumbnail(); }, 5000));
    EXPECT_EQ(photo->state(), SchoolPhoto::State::loading);
    EXPECT_EQ(centre(*photo), QColor(Qt::blue));
    waitDone(*photo);
    EXPECT_EQ(photo->state(), SchoolPhoto::State::shown);
    EXPECT_EQ(centre(*photo), QColor(Qt::red));
    // Both came from the school with the token.
    EXPECT_EQ(server.seen("GET", "/media/red.png").at(0).header("authorization"), "Bearer tok-1");
    EXPECT_EQ(server.seen("GET", "/media/blue.png").at(0).header("authorization"), "Bearer tok-1");
}

TEST_F(SchoolPhotoTest, WithoutAThumbnailASandBoxWaitsAndAFailureShowsTheOfflineIcon) {
    const QColor sand = PelorinShades::current().sandFill;
    auto loading = make("red.png");
    EXPECT_EQ(centre(*loading), sand);
    for (const char *name : {"missing.png", "broken.png"}) {
        SCOPED_TRACE(name);
        auto photo = make(name, address("blue.png"));
        waitDone(*photo);
        EXPECT_EQ(photo->state(), SchoolPhoto::State::failed);
        const QImage shot = photo->grab().toImage();
        // A sand corner shows that the failure replaced the blue thumbnail rather than drawing
        // over it.
        EXPECT_EQ(shot.pixelColor(1, 1), sand);  // no thumbnail left behind
        int inked = 0;
        // This counts the pixels in the central 24x24 square (x 8 to 31, y 3 to 26) that differ
        // from sand.
        for (int y = 3; y < 27; ++y)
            for (int x = 8; x < 32; ++x) inked += shot.pixelColor(x, y) != sand;
        EXPECT_GT(inked, 20);  // the icon in the middle
    }
    // The first widget is still waiting for the red photo, so the test waits for it to finish
    // before ending.
    waitDone(*loading);
}

TEST_F(SchoolPhotoTest, TheArrivingPhotoFadesIn) {
    setReducedMotion(false);
    auto photo = make("blue.png");
    QSignalSpy changed(photo.get(), &SchoolPhoto::stateChanged);
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(photo->state(), SchoolPhoto::State::shown);
    // Reduced motion is off here, so an opacity still below 1 right after the change to shown
    // means the fade is running.
    EXPECT_LT(photo->opacity(), 1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return photo->opacity() >= 1.0; }, 5000));
    // A photo already in the cache is there at once.
    setReducedMotion(true);
    // The blue photo is already in the cache from the first widget, so this second widget is shown
    // as soon as it is built.
    auto again = make("blue.png");
    EXPECT_EQ(again->state(), SchoolPhoto::State::shown);
    EXPECT_EQ(centre(*again), QColor(Qt::blue));
}

}  // namespace
