// The Linux notifier against a real D-Bus bus: a private dbus-daemon for each test, and on it a
// small notification service of the test's own that records Notify and sends the signals a
// desktop's service sends when a toast is clicked or closed.

#include "linux/notifier.h"
#include "support/sync.h"

#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

using namespace pelorin;
using pelorin::test::run;

namespace {

class NotificationService final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString application;
        uint replaces;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        int timeout;
    };
    std::vector<Call> calls;

public Q_SLOTS:
    uint Notify(const QString &application, uint replaces, const QString &icon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &, int timeout) {
        calls.push_back({application, replaces, icon, summary, body, actions, timeout});
        return uint(100 + calls.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &action);
    void NotificationClosed(uint id, uint reason);
};

// Only what the test needs: no service files, so nothing on the machine is started on demand.
constexpr auto kBusConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

QStringList *gLines = nullptr;
void captureLine(QtMsgType, const QMessageLogContext &, const QString &message) {
    if (gLines) gLines->push_back(message);
}

class NotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        QFile config(folder.filePath("bus.conf"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QString::fromLatin1(kBusConfig).arg(folder.path()).toUtf8());
        config.close();
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config.fileName(),
                      QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        ASSERT_TRUE(daemon.waitForStarted(5000))
            << "dbus-daemon is needed for this test (Debian package dbus-daemon)";
        while (!daemon.canReadLine()) ASSERT_TRUE(daemon.waitForReadyRead(5000));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        daemon.terminate();
        daemon.waitForFinished(5000);
    }

    // The desktop's notification service appears on the bus.
    void offerService() {
        auto bus = QDBusConnection::connectToBus(address, QStringLiteral("service"));
        ASSERT_TRUE(bus.isConnected());
        ASSERT_TRUE(bus.registerObject(
            QStringLiteral("/org/freedesktop/Notifications"), &service,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }
    QDBusConnection client() {
        return QDBusConnection::connectToBus(address, QStringLiteral("client"));
    }

    QTemporaryDir folder;
    QProcess daemon;
    QString address;
    NotificationService service;
};

TEST_F(NotifierTest, NotifyCarriesTheToastAndEachClickReachesItsOwnToast) {
    offerService();
    FreedesktopNotifier notifier(client());
    run(notifier.initialize(QStringLiteral("Pelorin.App")));
    std::vector<int> clicks(3, 0);
    for (int i = 0; i < 3; ++i) {
        run(notifier.show(Toast{QStringLiteral("Title %1").arg(i),
                                QStringLiteral("بيلورين %1").arg(i),
                                [&clicks, i] { ++clicks[i]; }}));
    }
    ASSERT_EQ(service.calls.size(), 3u);
    const auto &first = service.calls[0];
    EXPECT_EQ(first.application, "Pelorin.App");
    EXPECT_EQ(first.replaces, 0u);  // every toast is a new notification
    EXPECT_EQ(first.summary, "Title 0");
    EXPECT_EQ(first.body, "بيلورين 0");
    ASSERT_EQ(first.actions.size(), 2);
    EXPECT_EQ(first.actions[0], "default");
    EXPECT_EQ(service.calls[2].summary, "Title 2");
    EXPECT_EQ(notifier.pending(), 3u);

    // Ids 101, 102, 103. Another action of toast 0, then toast 1 closed and clicked after all:
    // neither is a click. Signals arrive in order, so once toast 2's click is seen, so were those.
    Q_EMIT service.ActionInvoked(101, QStringLiteral("reply"));
    Q_EMIT service.NotificationClosed(102, 2);
    Q_EMIT service.ActionInvoked(102, QStringLiteral("default"));
    Q_EMIT service.ActionInvoked(103, QStringLiteral("default"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks[2] == 1; }, 5000));
    EXPECT_EQ(clicks, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(notifier.pending(), 1u);

    // A toast is clicked once; a second report of the same click does nothing.
    Q_EMIT service.ActionInvoked(103, QStringLiteral("default"));
    Q_EMIT service.ActionInvoked(101, QStringLiteral("default"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks[0] == 1; }, 5000));
    EXPECT_EQ(clicks, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(notifier.pending(), 0u);
}

TEST_F(NotifierTest, WithoutANotificationServiceToastsAreDroppedWithOneLineAtMost) {
    QStringList lines;
    gLines = &lines;
    const auto previous = qInstallMessageHandler(captureLine);
    {
        FreedesktopNotifier notifier(client());
        run(notifier.initialize(QStringLiteral("Pelorin.App")));
        run(notifier.show(Toast{"a", "b", [] {}}));
        run(notifier.show(Toast{"c", "d", [] {}}));
        EXPECT_EQ(notifier.pending(), 0u);
    }
    {
        // No bus at all.
        FreedesktopNotifier notifier(QDBusConnection::connectToBus(
            QStringLiteral("unix:path=") + folder.filePath("nothing-here"),
            QStringLiteral("nobus")));
        run(notifier.show(Toast{"a", "b", [] {}}));
        EXPECT_EQ(notifier.pending(), 0u);
        QDBusConnection::disconnectFromBus(QStringLiteral("nobus"));
    }
    qInstallMessageHandler(previous);
    gLines = nullptr;
    QStringList ours;
    for (const auto &line : lines)
        if (line.startsWith("System notifications unavailable")) ours.push_back(line);
    EXPECT_EQ(ours.size(), 2) << ours.join('\n').toStdString();  // one per notifier
    EXPECT_TRUE(service.calls.empty());
}

}  // namespace

#include "notifier_test.moc"
