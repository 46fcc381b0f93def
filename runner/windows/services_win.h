#pragma once
// The platform services of the program on Windows, as the application module sees them. Thin Qt
// adapters over the Win32 functions beside this file (and over the toolkit where it already
// speaks to Windows itself: the native file dialog, the notification area).

#include "core/platform.h"

#include <QPointer>

class QSystemTrayIcon;

namespace pelorin::win {

// Credential Manager, one generic entry per key, named "Pelorin/<key>".
class CredentialSecureStore final : public SecureStore {
public:
    // An entry that cannot be read counts as absent: the user signs in again.
    QCoro::Task<std::optional<QString>> read(QString key) override;
    // Throw PlatformError when Credential Manager refuses.
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
};

// Toasts through the notification area: an icon of the program sits there while it runs and each
// toast is that icon's balloon, which Windows 10 and 11 show as a toast. One toast is current at a
// time; a click reports the latest.
class TrayNotifier final : public Notifier {
public:
    QCoro::Task<> initialize(QString applicationName) override;
    QCoro::Task<> show(Toast toast) override;

private:
    void _ensureIcon(const QString &tip);

    QPointer<QSystemTrayIcon> _tray;  // owned by the application object, gone with it
    std::function<void()> _onClick;
};

class ShellLauncher final : public Launcher {
public:
    bool open(const QUrl &address) override;
};

// The system's own file dialog (the toolkit opens the Windows one).
class DialogFilePicker final : public FilePicker {
public:
    QCoro::Task<std::optional<PickedFile>> pickImage(QStringList filters) override;
};

}  // namespace pelorin::win
