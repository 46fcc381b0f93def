/*
 * Shows toasts as balloons of one tray icon that lives for the rest of the run.
 */
#include "windows/services_win.h"
#include "windows/window_look.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <windows.h>

namespace pelorin::win {
namespace {

constexpr int kToastMilliseconds = 10000;

QIcon programIcon() {
    QIcon icon;
    // Each size the program icon offers is added, so the tray can pick the sharpest one.
    for (const int side : {16, 20, 24, 32, 48}) {
        if (const HICON handle = loadProgramIcon(side)) {
            icon.addPixmap(QPixmap::fromImage(QImage::fromHICON(handle)));
            DestroyIcon(handle);
        }
    }
    return icon;
}

}  // namespace

void TrayNotifier::_ensureIcon(const QString &tip) {
    // Before the application object exists nothing is made; show tries again later.
    if (_tray || qApp == nullptr) return;
    _tray = new QSystemTrayIcon(programIcon(), qApp);
    _tray->setToolTip(tip);
    // The click handler is read at click time, so it is the one of the latest toast.
    QObject::connect(_tray, &QSystemTrayIcon::messageClicked, _tray, [this] {
        if (_onClick) _onClick();
    });
    // A balloon needs its icon in the notification area; the icon stays for the run.
    _tray->show();
}

QCoro::Task<> TrayNotifier::initialize(QString applicationName) {
    _ensureIcon(applicationName);
    co_return;
}

QCoro::Task<> TrayNotifier::show(Toast toast) {
    _ensureIcon(QApplication::applicationDisplayName());
    // Without tray or balloon support the toast is dropped quietly.
    if (!_tray || !QSystemTrayIcon::supportsMessages()) co_return;
    _onClick = std::move(toast.onClick);
    _tray->showMessage(toast.title, toast.body, _tray->icon(), kToastMilliseconds);
    co_return;
}

}  // namespace pelorin::win
