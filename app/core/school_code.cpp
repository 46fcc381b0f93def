/*
 * Turns typed or scanned text into a school code or a school server address, and fetches a code's
 * entry from the directory service. The directory base lives in one global that setDirectoryBase
 * changes; fromScan and lookupUrl read it on each call, so a change affects later calls only.
 */
#include "core/school_code.h"

#include "core/api.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QCoroNetworkReply>

namespace pelorin {

namespace {

QString gDirectory = QString::fromLatin1(kDefaultDirectory);

const QRegularExpression &codePattern() {
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9](?:[a-z0-9-]*[a-z0-9])?$"));
    return pattern;
}

QString withoutWhitespace(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace()) out.append(c);
    return out;
}

}  // namespace

QString directoryBase() { return gDirectory; }

// Trailing slashes are dropped so lookupUrl can append paths; a base ending in "//" loses both.
void setDirectoryBase(const QString &address) {
    gDirectory = address;
    while (gDirectory.endsWith(QLatin1Char('/'))) gDirectory.chop(1);
}

std::optional<QString> normalizeCode(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    const QString trimmed = text->trimmed();
    QString out;
    for (const char32_t c : trimmed.toUcs4()) {
        // Arabic-Indic and Extended Arabic-Indic digits become ASCII digits and whitespace
        // anywhere is dropped: "AB ١٢" gives "ab12" after lowercasing.
        if (c >= 0x0660 && c <= 0x0669) {
            out.append(QChar(u'0' + (c - 0x0660)));
        } else if (c >= 0x06F0 && c <= 0x06F9) {
            out.append(QChar(u'0' + (c - 0x06F0)));
        } else if (QChar::isSpace(c)) {
            continue;
        } else {
            out.append(QString::fromUcs4(&c, 1));
        }
    }
    out = out.toLower();
    // Length counts characters, so a surrogate pair is one (it fails the pattern anyway).
    const auto length = out.toUcs4().size();
    // Codes are 2 to 40 characters of lowercase letters, digits and inner hyphens: "a-1" passes,
    // "-a1" and "a" do not.
    if (length < 2 || length > 40 || !codePattern().match(out).hasMatch()) return std::nullopt;
    return out;
}

std::optional<QString> cleanAddress(const QString &text) {
    QString address = withoutWhitespace(text.trimmed());
    if (address.isEmpty()) return std::nullopt;
    const QString lower = address.toLower();
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://"))) {
        if (address.contains(QLatin1String("://"))) return std::nullopt;
        address.prepend(QLatin1String("https://"));
    }
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString host = url.host().toLower();
    // A host needs a dot unless it is localhost, so a single typed word is not taken as a server.
    if (!host.contains(QLatin1Char('.')) && host != QLatin1String("localhost")) return std::nullopt;
    // Path, query, user info and fragment are dropped and scheme and host lowercased; a port
    // written out, even 443, is kept because port() reports it.
    QString clean = url.scheme().toLower() + QStringLiteral("://") + host;
    if (url.port() != -1) clean += QLatin1Char(':') + QString::number(url.port());
    return clean;
}

std::optional<Scan> fromScan(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    // Text with neither "://" nor a dot can only be a code; when it is not a valid one the scan
    // gives nothing rather than an address.
    if (!trimmed.contains(QLatin1String("://")) && !trimmed.contains(QLatin1Char('.'))) {
        if (auto code = normalizeCode(trimmed)) return Scan{std::move(code), std::nullopt};
        return std::nullopt;
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString directoryHost = QUrl(gDirectory).host().toLower();
    if (url.isValid() && url.scheme().toLower() == QLatin1String("https")) {
        const QString host = url.host().toLower();
        if (!directoryHost.isEmpty() &&
            (host == directoryHost || host == QLatin1String("www.") + directoryHost)) {
            std::optional<QString> code;
            const QUrlQuery query(url);
            if (query.hasQueryItem(QStringLiteral("school"))) {
                code = normalizeCode(query.queryItemValue(QStringLiteral("school"),
                                                          QUrl::FullyDecoded));
            } else if (url.path().startsWith(QLatin1String("/s/"))) {
                // The decoded path after "/s/" with trailing slashes removed: "/s/abc/" gives
                // "abc".
                QString rest = url.path(QUrl::FullyDecoded).mid(3);
                while (rest.endsWith(QLatin1Char('/'))) rest.chop(1);
                code = normalizeCode(rest);
            }
            if (code) return Scan{std::move(code), std::nullopt};
            return std::nullopt;
        }
    }
    // Anything else, including http links to the directory's host, is tried as a school address.
    if (auto address = cleanAddress(trimmed)) return Scan{std::nullopt, std::move(address)};
    return std::nullopt;
}

QString lookupUrl(const QString &code) {
    // The base always ends in a slash here, so the loop leaves exactly one before the code: code
    // "abc" ends in "/app/schools/abc.json".
    QString base = gDirectory + QStringLiteral("/app/schools/");
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base + QLatin1Char('/') + code + QStringLiteral(".json");
}

std::optional<QString> addressFromDirectory(const QJsonObject &entry) {
    const QJsonValue url = entry.value("url");
    if (!url.isString()) return std::nullopt;
    return cleanAddress(url.toString());
}

QCoro::Task<std::optional<QJsonObject>> lookUpSchool(QString url, QNetworkAccessManager *client) {
    std::unique_ptr<QNetworkAccessManager> own;
    if (!client) {
        own = std::make_unique<QNetworkAccessManager>();
        // The fallback client refuses redirects from HTTPS to HTTP.
        own->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        client = own.get();
    }
    QNetworkRequest request{QUrl(url)};
    // One limit covers connecting and receiving alike: the directory answers small documents.
    request.setTransferTimeout(10000);
    // Qt would otherwise announce the system's languages; the directory needs none of that.
    request.setRawHeader("Accept-Language", "*");
    // Deleted later: the reply is still inside its own finished signal when we resume.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        client->get(request), [](QNetworkReply *r) { r->deleteLater(); });
    if (!reply->isFinished()) co_await reply.get();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        const int code = status.toInt();
        if (code == 404 || code == 410) co_return std::nullopt;
        if (code >= 200 && code < 300) {
            const auto document = QJsonDocument::fromJson(reply->readAll());
            if (document.isObject()) co_return document.object();
        }
    }
    // No HTTP status (connection failure or timeout), any other status, or a 2xx body that is not
    // a JSON object all end as offline.
    throw ApiException(Failure::offline);
}

}  // namespace pelorin
