/*
 * A secure store backed by system keychain jobs, each awaited until it finishes. After the first
 * backend error it switches for good to an in-memory store, and every later call goes there.
 */
#include "linux/keychain_store.h"

#include <QDebug>
#include "core/signal_wait.h"
#include <qt6keychain/keychain.h>

namespace pelorin {

namespace {

// The errors treated as having no usable keychain. Other errors are thrown by write and remove.
bool backendMissing(QKeychain::Error error) {
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError || error == QKeychain::AccessDeniedByUser ||
           error == QKeychain::AccessDenied;
}

}  // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : _service(std::move(service)) {}

// Only the first reason creates the fallback; later calls return at once.
void KeychainSecureStore::_fallBack(const QString &reason) {
    if (_fallback) return;
    _fallback = std::make_unique<MemorySecureStore>();
    // Said once, and never with the token.
    qDebug().noquote() << "Pelorin: no secure store on this machine (" + reason +
                              "); the sign-in is kept for this run only.";
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key) {
    if (_fallback) co_return co_await _fallback->read(key);
    // Jobs delete themselves after finishing (later, so their results can still be read here).
    auto *job = new QKeychain::ReadPasswordJob(_service);
    // The job gets no plaintext fallback, so failures show up as errors.
    job->setInsecureFallback(false);
    job->setKey(key);
    job->start();
    co_await nextSignal(job, &QKeychain::Job::finished);
    if (job->error() == QKeychain::NoError) co_return job->textData();
    // An entry that is not found is a normal empty answer and does not switch stores. Any other
    // error, listed in backendMissing or not, makes read fall back.
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    _fallBack(job->errorString());
    co_return co_await _fallback->read(key);
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value) {
    if (_fallback) co_return co_await _fallback->write(key, value);
    auto *job = new QKeychain::WritePasswordJob(_service);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(value);
    job->start();
    co_await nextSignal(job, &QKeychain::Job::finished);
    if (job->error() == QKeychain::NoError) co_return;
    // Errors not in backendMissing are thrown rather than falling back.
    if (!backendMissing(job->error()))
        throw PlatformError(("Secure store: " + job->errorString()).toStdString());
    _fallBack(job->errorString());
    // The value goes into memory, so reads later in the same run still find it.
    co_await _fallback->write(key, value);
}

QCoro::Task<> KeychainSecureStore::remove(QString key) {
    if (_fallback) co_return co_await _fallback->remove(key);
    auto *job = new QKeychain::DeletePasswordJob(_service);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->start();
    co_await nextSignal(job, &QKeychain::Job::finished);
    // Removing an entry that does not exist counts as success.
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound) co_return;
    if (!backendMissing(job->error()))
        throw PlatformError(("Secure store: " + job->errorString()).toStdString());
    _fallBack(job->errorString());
    co_await _fallback->remove(key);
}

}  // namespace pelorin
