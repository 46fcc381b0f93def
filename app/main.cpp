// The application module's entry point. The host has made the application object, the main window
// and the platform services; this opens the store, restores the session and fills the window.

#include "entry.h"

#include "core/clock.h"
#include "core/platform.h"
#include "core/profile.h"
#include "core/push.h"
#include "core/school_code.h"
#include "core/session.h"
#include "core/storage.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

struct Program {
    std::unique_ptr<pelorin::MemorySecureStore> fallbackSecureStore;
    std::unique_ptr<pelorin::Storage> storage;
    std::unique_ptr<pelorin::Session> session;
};

Program *program = nullptr;

}  // namespace

extern "C" PELORIN_MODULE_EXPORT int pelorin_app_main(
    const PelorinHostContext *context) {
    QStringList arguments;
    for (int i = 0; i < context->argc; ++i) arguments.push_back(QString::fromUtf8(context->argv[i]));
    const auto options = pelorin::parseStartOptions(arguments);
    pelorin::setDirectoryBase(options.directory);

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

    // The window's content comes with the app shell; until then a plain page says where we are.
    auto *layout = new QVBoxLayout(context->window);
    auto *label = new QLabel(context->window);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    auto render = [label] {
        const auto &session = *program->session;
        QString text = QStringLiteral("بيلورين\n");
        if (!session.schoolUrl())
            text += QStringLiteral("/school");
        else if (!session.token())
            text += QStringLiteral("/login  ") + *session.schoolUrl();
        else
            text += QStringLiteral("/home  ") + session.user().value("name").toString();
        label->setText(text);
    };
    QObject::connect(program->session.get(), &pelorin::Session::changed, label, render);
    render();
    program->session->refresh();
    return 0;
}
