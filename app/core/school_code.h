#pragma once
// Turning what a user typed or scanned into the address of the school's own server.

#include <QJsonObject>
#include <QString>
#include <QCoroTask>

#include <optional>

class QNetworkAccessManager;

namespace pelorin {

// What a scanned text turned out to be: exactly one of a school code or a school address.
struct Scan {
    std::optional<QString> code;
    std::optional<QString> address;
    bool operator==(const Scan &) const = default;
};

[[nodiscard]] std::optional<QString> normalizeCode(const std::optional<QString> &text);
[[nodiscard]] std::optional<QString> cleanAddress(const QString &text);
[[nodiscard]] std::optional<Scan> fromScan(const QString &text);
[[nodiscard]] QString lookupUrl(const QString &code);
[[nodiscard]] std::optional<QString> addressFromDirectory(const QJsonObject &entry);

// The directory entry for `url`, nothing when the directory has no such school (404, 410).
// Every other failure throws ApiException(offline). `client` is optional; without one a fresh
// client is made for this one request.
QCoro::Task<std::optional<QJsonObject>> lookUpSchool(QString url,
                                                     QNetworkAccessManager *client = nullptr);

// The directory service's base address (HTTPS; its host also serves the program's QR links).
[[nodiscard]] QString directoryBase();
void setDirectoryBase(const QString &address);
inline constexpr auto kDefaultDirectory = "https://directory.pelorin.app";

}  // namespace pelorin
