#pragma once
// Where this run keeps its files and which directory service it asks, from the command line and
// the environment.

#include <QString>
#include <QStringList>

namespace pelorin {

struct StartOptions {
    QString profileDir;       // --profile DIR, else PELORIN_PROFILE, else the user's data folder
    QString directory;        // --directory URL, else PELORIN_DIRECTORY, else the built-in one
    bool alertTest = false;   // --alert-test
    QStringList rest;         // everything else, in order

    [[nodiscard]] QString storeFile() const { return profileDir + QStringLiteral("/prefs.sqlite"); }
};

[[nodiscard]] StartOptions parseStartOptions(const QStringList &arguments);

}  // namespace pelorin
