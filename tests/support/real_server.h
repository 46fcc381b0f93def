#pragma once
// The real pelorin-server with its demo school, started by a test on a free loopback port with a
// data folder of its own. Stopping and starting it again keeps its data and its address, so a test
// can take the school away and bring it back.

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace pelorin::test {

class RealServer final {
public:
    RealServer();
    ~RealServer();

    // Starts (again) and waits until it listens. Throws std::runtime_error if it does not.
    void start();
    void stop();
    [[nodiscard]] bool running() const;

    [[nodiscard]] QString address() const { return _address; }
    [[nodiscard]] QString dataDir() const { return _data.path(); }
    [[nodiscard]] static QString password() { return QStringLiteral("test-demo-password-42"); }

    // The demo account whose role text is exactly `role` (as in demo-accounts.json).
    [[nodiscard]] QJsonObject account(const QString &role) const;
    [[nodiscard]] QString login(const QString &role) const;

private:
    QTemporaryDir _data;
    std::unique_ptr<QProcess> _process;
    QString _address;
    int _port = 0;
};

// The current six-digit code of a base32 TOTP secret (30-second steps, SHA-1), `offset` steps away.
[[nodiscard]] QString totpCode(const QString &base32Secret, qint64 unixSeconds, int offset = 0);

}  // namespace pelorin::test
