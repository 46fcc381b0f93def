#pragma once
// A real store, session and display against a scripted server, and the root on top of them.

#include "core/display.h"
#include "core/push.h"
#include "core/session.h"
#include "core/storage.h"
#include "desktop/pelorin_app.h"
#include "features/placeholder_screens.h"
#include "support/scripted_server.h"
#include "support/sync.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace pelorin::test {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        using namespace std::chrono_literals;
        Api::setTimeouts({2000ms, 2000ms, 2000ms, 2000ms, 2000ms});
        storage = Storage::open(dir.filePath("prefs.sqlite"), secure);
    }
    void TearDown() override {
        app.reset();
        // Pages replaced during the test (a place change) wait for a deferred delete; they must
        // go before the session they read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Whatever window a test left behind (a page taken off the stack, a dialog) reads the
        // session too; nothing of this test may outlive it.
        QList<QPointer<QWidget>> left;
        for (QWidget *widget : QApplication::topLevelWidgets()) left.push_back(widget);
        for (const auto &widget : left) delete widget.data();
        display.reset();
        session.reset();
        storage.reset();
        Api::setTimeouts({});
    }

    void withSchool() { run(storage->setSchool(server.address(), QStringLiteral("Al Noor"))); }
    void withToken() { run(secure.write(QStringLiteral("token"), QStringLiteral("tok-1"))); }
    void withMe(const char *record) {
        run(storage->cacheMe(QJsonDocument::fromJson(record).object()));
    }

    void start() {
        session = std::make_unique<Session>(*storage);
        run(session->load());
        display = std::make_unique<Display>(*storage);
        app = std::make_unique<PelorinApp>(*session, *display, opened, &makePlace);
        app->resize(1000, 700);
    }

    // Keyboard focus and shortcuts need the window to be the active one.
    void showActive() {
        app->show();
        QApplication::setActiveWindow(app.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
    }

    // Spins the event loop until `done` or a generous limit.
    static bool waitFor(const std::function<bool()> &done) {
        return QTest::qWaitFor(done, 10000);
    }

    QTemporaryDir dir;
    ScriptedServer server;
    FakeClock clock;
    MemorySecureStore secure;
    PushOpened opened;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<Session> session;
    std::unique_ptr<Display> display;
    std::unique_ptr<PelorinApp> app;
};

}  // namespace pelorin::test
