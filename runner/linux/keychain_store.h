#pragma once
// The sign-in token in the desktop's secret service. Where the machine has none, the token is
// kept in memory for this run only, and the rest of the program works as usual.

#include "core/platform.h"

namespace pelorin {

class KeychainSecureStore final : public SecureStore {
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("Pelorin"));
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // False once the secret service proved missing; the memory fallback holds the token then.
    [[nodiscard]] bool available() const { return !_fallback; }

private:
    void _fallBack(const QString &reason);

    QString _service;
    std::unique_ptr<MemorySecureStore> _fallback;
};

}  // namespace pelorin
