/*
 * Maps the secure store onto Credential Manager entries, holding text as UTF-8.
 */
#include "windows/credentials.h"
#include "windows/services_win.h"

namespace pelorin::win {

QCoro::Task<std::optional<QString>> CredentialSecureStore::read(QString key) {
    const CredentialRead read = readCredential(credentialTarget(key.toStdWString()));
    // Missing and failed reads both answer nothing.
    if (read.status != CredentialRead::Status::found) co_return std::nullopt;
    co_return QString::fromUtf8(read.value.data(), static_cast<qsizetype>(read.value.size()));
}

QCoro::Task<> CredentialSecureStore::write(QString key, QString value) {
    const QByteArray bytes = value.toUtf8();
    // Values over kMaxCredentialBytes of UTF-8 are refused here too and end in the throw.
    if (!writeCredential(credentialTarget(key.toStdWString()),
                         std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))))
        throw PlatformError("Credential Manager did not keep the entry " + key.toStdString());
    co_return;
}

QCoro::Task<> CredentialSecureStore::remove(QString key) {
    // An entry already gone is not an error, so removing twice does not throw.
    if (!deleteCredential(credentialTarget(key.toStdWString())))
        throw PlatformError("Credential Manager did not delete the entry " + key.toStdString());
    co_return;
}

}  // namespace pelorin::win
