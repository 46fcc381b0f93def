// The application module's entry point. The host has made the application object, the main window
// and the platform services; this opens the store, restores the session and fills the window from
// stored data alone, then lets the network catch up.

#include "entry.h"

#include "core/display.h"
#include "core/outbox.h"
#include "core/platform.h"
#include "core/profile.h"
#include "core/push.h"
#include "core/school_code.h"
#include "core/session.h"
#include "core/storage.h"
#include "core/photo_cache.h"
#include "desktop/desktop_alerts.h"
#include "desktop/pelorin_app.h"
#include "features/placeholder_screens.h"
#include "theme/theme.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace {

// For the start-up benchmark: with PELORIN_EXIT_AFTER_FIRST_FRAME set, the program prints the
// wall-clock time once its first frame is painted and quits.
class FirstFrameProbe final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && !_seen) {
            _seen = true;
            QTimer::singleShot(0, [] {
                const auto now = std::chrono::system_clock::now().time_since_epoch();
                std::printf("first-frame %lld\n",
                            (long long)std::chrono::duration_cast<std::chrono::microseconds>(now).count());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    bool _seen = false;
};

struct Program {
    std::unique_ptr<pelorin::MemorySecureStore> fallbackSecureStore;
    std::unique_ptr<pelorin::Storage> storage;
    std::unique_ptr<pelorin::Session> session;
    std::unique_ptr<pelorin::Display> display;
    std::unique_ptr<pelorin::PushOpened> pushOpened;
    std::unique_ptr<pelorin::Push> push;
    std::unique_ptr<pelorin::DesktopAlerts> alerts;
    std::unique_ptr<pelorin::PhotoCache> photos;
    std::unique_ptr<pelorin::Outbox> outbox;
};

Program *program = nullptr;

QCoro::Task<> refreshThenPush(pelorin::Session *session, pelorin::Push *push) {
    auto refreshing = session->refresh();
    co_await refreshing;
    // Only a refresh that completed without an error starts push for this run.
    auto starting = push->start();
    co_await starting;
}

}  // namespace

extern "C" PELORIN_MODULE_EXPORT int pelorin_app_main(const PelorinHostContext *context) {
    QStringList arguments;
    for (int i = 0; i < context->argc; ++i) arguments.push_back(QString::fromUtf8(context->argv[i]));
    const auto options = pelorin::parseStartOptions(arguments);
    pelorin::setDirectoryBase(options.directory);
    // Read before our own theme replaces the platform's palette.
    (void)pelorin::systemPrefersDark();

    program = new Program;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
        if (program && program->storage) program->storage->drain();
    });
    pelorin::SecureStore *secure = context->platform ? context->platform->secureStore : nullptr;
    if (!secure) {
        program->fallbackSecureStore = std::make_unique<pelorin::MemorySecureStore>();
        secure = program->fallbackSecureStore.get();
    }
    try {
        program->storage = pelorin::Storage::open(options.storeFile(), *secure);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "Pelorin: cannot open the settings store: %s\n", error.what());
        return 1;
    }
    program->session = std::make_unique<pelorin::Session>(
        *program->storage, context->platform ? context->platform->channels : nullptr);
    QCoro::waitFor(program->session->load());

    program->photos = std::make_unique<pelorin::PhotoCache>(options.profileDir);
    // No photo of a signed-out user stays on the machine.
    QObject::connect(program->session.get(), &pelorin::Session::forgotLocally,
                     program->photos.get(), &pelorin::PhotoCache::clear);
    program->display = std::make_unique<pelorin::Display>(*program->storage);
    program->pushOpened = std::make_unique<pelorin::PushOpened>();
    // The one outbox of the run: the home screen sends what waits when the program comes back to
    // the front, the teacher's screens put their offline writes in it.
    program->outbox = std::make_unique<pelorin::Outbox>();
    auto *layout = new QVBoxLayout(context->window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *root = new pelorin::PelorinApp(
        *program->session, *program->display, *program->pushOpened,
        pelorin::placesWith(*program->outbox, context->platform ? context->platform->launcher : nullptr),
        context->window);
    layout->addWidget(root);

    if (qEnvironmentVariableIsSet("PELORIN_EXIT_AFTER_FIRST_FRAME"))
        context->window->installEventFilter(new FirstFrameProbe(context->window));

    program->push = std::make_unique<pelorin::Push>(*program->session);
    refreshThenPush(program->session.get(), program->push.get());

    program->alerts = std::make_unique<pelorin::DesktopAlerts>(
        *program->session, *program->pushOpened,
        context->platform ? context->platform->notifier : nullptr);
    program->alerts->start();
    if (options.alertTest) program->alerts->test();
    return 0;
}
