#pragma once
// The services that the host program provides to the application module. The runner makes one
// implementation of each for its platform and hands them to the module's entry point; tests make
// their own. The module never reaches the operating system for these by any other road.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QCoroTask>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

namespace pelorin {

// The platform's protected credential store. Used for exactly one entry, the sign-in token.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

// Used when the machine has no secure store at all: the token lives for this run only.
class MemorySecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    std::map<QString, QString> _values;
};

// Thrown by PlatformChannels::invoke when nothing on this platform answers a channel.
class MissingPlugin final : public std::runtime_error {
public:
    explicit MissingPlugin(const QString &channel)
        : std::runtime_error(("No implementation found on channel " + channel).toStdString()) {}
};

// Thrown by a handler that answered with an error.
class PlatformError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Named message channels to the host ("pelorin/legacy", "pelorin/secure"). A channel without a
// handler throws MissingPlugin; callers that may run where nothing answers ignore it.
class PlatformChannels {
public:
    using Handler = std::function<QVariant(const QString &method, const QVariant &arguments)>;

    virtual ~PlatformChannels() = default;
    virtual QCoro::Task<QVariant> invoke(QString channel, QString method, QVariant arguments = {});
    void setHandler(const QString &channel, Handler handler);

private:
    std::map<QString, Handler> _handlers;
};

// One system notification (a toast). `onClick` runs when the user clicks it.
struct Toast {
    QString title;
    QString body;
    std::function<void()> onClick;
};

class Notifier {
public:
    virtual ~Notifier() = default;
    // Set up once per run before the first toast (application name, shortcut policy).
    virtual QCoro::Task<> initialize(QString applicationName) = 0;
    virtual QCoro::Task<> show(Toast toast) = 0;
};

// Opens web and telephone addresses in the system's handler.
class Launcher {
public:
    virtual ~Launcher() = default;
    virtual bool open(const QUrl &address) = 0;
};

struct PickedFile {
    QString name;
    QString path;
};

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // `filters` are name patterns such as "*.png"; empty means any file.
    virtual QCoro::Task<std::optional<PickedFile>> pickImage(QStringList filters) = 0;
};

// What the runner hands over. Pointers stay valid for the whole run; any may be null in tests.
struct Platform {
    SecureStore *secureStore = nullptr;
    PlatformChannels *channels = nullptr;
    Notifier *notifier = nullptr;
    Launcher *launcher = nullptr;
    FilePicker *filePicker = nullptr;
};

}  // namespace pelorin
