/*
 * Reads the run's options from the arguments, then fills the profile folder and the directory
 * address from the environment and then from built-in defaults when no flag gave them.
 */
#include "core/profile.h"

#include "core/school_code.h"

#include <QDir>
#include <QStandardPaths>

namespace pelorin {

StartOptions parseStartOptions(const QStringList &arguments) {
    StartOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        auto valueOf = [&](const QString &flag) -> std::optional<QString> {
            // A bare flag takes the next argument and moves i past it; as the last argument it
            // takes nothing and, if no other flag matches it, lands in rest.
            if (argument == flag && i + 1 < arguments.size()) return arguments[++i];
            if (argument.startsWith(flag + QLatin1Char('='))) return argument.mid(flag.size() + 1);
            return std::nullopt;
        };
        if (auto dir = valueOf(QStringLiteral("--profile"))) {
            options.profileDir = *dir;
        } else if (auto url = valueOf(QStringLiteral("--directory"))) {
            options.directory = *url;
        } else if (argument == QLatin1String("--alert-test")) {
            options.alertTest = true;
        } else {
            options.rest.push_back(argument);
        }
    }
    if (options.profileDir.isEmpty()) options.profileDir = qEnvironmentVariable("PELORIN_PROFILE");
    if (options.profileDir.isEmpty())
        options.profileDir =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
            QStringLiteral("/pelorin");
    // Relative folders resolve against the current working directory, so storeFile always answers
    // an absolute path.
    options.profileDir = QDir(options.profileDir).absolutePath();
    if (options.directory.isEmpty()) options.directory = qEnvironmentVariable("PELORIN_DIRECTORY");
    if (options.directory.isEmpty()) options.directory = QString::fromLatin1(kDefaultDirectory);
    return options;
}

}  // namespace pelorin
