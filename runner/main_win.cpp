// The program's entry on Windows. The toolkit brings the window, the message loop, DPI awareness
// and DPI moves, focus and font changes; this file adds what Windows asks of a program beyond
// that, then hands over to the portable host.
//
// main() is reached through the toolkit's WinMain (the program is built for the windows
// subsystem); the arguments for the module are taken from the UTF-16 command line instead of
// argv, whose ANSI code page cannot carry Arabic.

#include "host.h"
#include "windows/arguments.h"
#include "windows/com_apartment.h"
#include "windows/console.h"
#include "windows/services_win.h"
#include "windows/title_bar.h"
#include "windows/window_look.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <windows.h>

namespace {

using namespace pelorin::win;

// If the first frame never comes, the window is revealed anyway rather than left unseen.
constexpr int kRevealAtLatestMs = 2000;

HWND handleOf(QWidget *window) {
    return reinterpret_cast<HWND>(window->winId());
}

// Follows the user's switch between light and dark. The title bar is re-dressed on the next turn
// of the loop, after the toolkit has handled the same message (it may touch the frame itself).
class ColourSchemeWatcher final : public QObject, public QAbstractNativeEventFilter {
public:
    explicit ColourSchemeWatcher(QWidget *window) : QObject(window), _window(window) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override {
        if (eventType != "windows_generic_MSG" || !_window) return false;
        const auto *msg = static_cast<const MSG *>(message);
        if (msg->hwnd != handleOf(_window)) return false;
        if (isColourSchemeChange(msg->message, msg->wParam, msg->lParam)) {
            QTimer::singleShot(0, this, [this] {
                if (_window) applyTitleBarTheme(handleOf(_window));
            });
        }
        return false;
    }

private:
    QPointer<QWidget> _window;
};

// Keeps the window cloaked until it has painted once, so nobody sees it empty or in the wrong
// place. Uncloaking is queued behind the paint, which puts the frame on screen in the same turn.
class FirstFrameReveal final : public QObject {
public:
    explicit FirstFrameReveal(QWidget *window) : QObject(window), _window(window) {
        window->installEventFilter(this);
        QTimer::singleShot(kRevealAtLatestMs, this, &FirstFrameReveal::_reveal);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == _window && event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, &FirstFrameReveal::_reveal);
        return false;
    }

private:
    void _reveal() {
        if (_window) setCloaked(handleOf(_window), false);
        deleteLater();
    }

    QPointer<QWidget> _window;
};

// Called by the host once the module has filled the window and just before it is shown.
void dressWindow(QWidget *window) {
    const HWND hwnd = handleOf(window);  // makes the native window now
    setProgramIcon(hwnd);
    applyTitleBarTheme(hwnd);
    new ColourSchemeWatcher(window);
    const bool cloaked = setCloaked(hwnd, true);
    // Placed once the host has shown it: the toolkit re-applies its own idea of the geometry when
    // showing, so placing earlier would be undone. The place is in device pixels of the monitor
    // nearest the origin, frame included; at fractional scales the toolkit rounds differently.
    QTimer::singleShot(0, window, [window, cloaked] {
        placeWindow(handleOf(window), kMainWindowFrame);
        if (cloaked) {
            new FirstFrameReveal(window);
            window->update();
        }
    });
}

}  // namespace

int main(int argc, char **argv) {
    attachOrCreateConsole();
    const ComApartment com;  // before the toolkit, which also wants this thread single-threaded

    const std::vector<std::string> arguments = processArguments();

    CredentialSecureStore secureStore;
    pelorin::PlatformChannels
        channels;  // "pelorin/legacy" and "pelorin/secure" have no handler here
    TrayNotifier notifier;
    ShellLauncher launcher;
    DialogFilePicker filePicker;
    pelorin::Platform platform;
    platform.secureStore = &secureStore;
    platform.channels = &channels;
    platform.notifier = &notifier;
    platform.launcher = &launcher;
    platform.filePicker = &filePicker;

    return runHost(argc, argv, arguments, platform, dressWindow);
}
