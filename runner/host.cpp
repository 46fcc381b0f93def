/*
 * Creates the application, loads the module library data/app.so from the executable's folder, and
 * resolves its entry function. It builds a titled window, passes the arguments, platform and
 * window to the entry in a context, and runs the event loop. It exits with 2 when the module or
 * its entry is missing, and with 1 when the entry returns non-zero.
 */
#include "host.h"

#include "entry.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QWidget>

#include <cstdio>

namespace {

// Top-left corner and size of the main window.
constexpr int kLeft = 10;
constexpr int kTop = 10;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

}  // namespace

int runHost(int argc, char **argv, const std::vector<std::string> &arguments,
            pelorin::Platform &platform, const std::function<void(QWidget *window)> &onWindowReady) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelorin"));
    QApplication::setOrganizationName(QStringLiteral("Pelorin"));
    QApplication::setQuitOnLastWindowClosed(true);

    const QString modulePath =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app.so"));
    QLibrary module(modulePath);
    if (!module.load()) {
        std::fprintf(stderr, "Pelorin: cannot load the application module %s: %s\n",
                     qPrintable(modulePath), qPrintable(module.errorString()));
        return 2;
    }
    auto entry = reinterpret_cast<PelorinEntryPoint>(module.resolve(PELORIN_ENTRY_POINT_NAME));
    if (!entry) {
        std::fprintf(stderr, "Pelorin: the application module %s has no entry point %s\n",
                     qPrintable(modulePath), PELORIN_ENTRY_POINT_NAME);
        return 2;
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("بيلورين"));
    window.setGeometry(kLeft, kTop, kWidth, kHeight);
    if (onWindowReady) onWindowReady(&window);

    // The pointers stay valid because arguments outlives the entry call.
    std::vector<const char *> pointers;
    pointers.reserve(arguments.size());
    for (const auto &argument : arguments) pointers.push_back(argument.c_str());
    const PelorinHostContext context{int(pointers.size()), pointers.data(), &platform, &window};
    if (entry(&context) != 0) {
        std::fprintf(stderr, "Failed to create view controller.\n");
        return 1;
    }
    window.show();
    const int code = application.exec();
    // The module's objects may still reference the window; the library stays loaded until exit.
    return code;
}
