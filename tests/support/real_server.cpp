/*
 * Runs the real server binary as a child QProcess with the demo flag, a data folder of its own and
 * the demo password in its environment. start learns the address by reading stdout until a
 * "Listening on" line appears. _port starts at 0; after the first start it holds the port read
 * from that line, so a later start asks for the same port. account reads demo-accounts.json from
 * the data folder on every call. totpCode decodes a base32 secret and computes a six-digit
 * HMAC-SHA1 code, independently of the server's own code.
 */
#include "support/real_server.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

#include <stdexcept>

namespace pelorin::test {

RealServer::RealServer() { start(); }

RealServer::~RealServer() { stop(); }

void RealServer::start() {
    // A second start while running does nothing, so the constructor's start and a test's own call
    // cannot clash.
    if (running()) return;
    // A new QProcess each time; stop resets the old one.
    _process = std::make_unique<QProcess>();
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PELORIN_DEMO_PASSWORD"), password());
    _process->setProcessEnvironment(environment);
    // Keeps stderr out of the stdout being scanned for the banner; stderr is added to the error
    // message only on failure.
    _process->setProcessChannelMode(QProcess::SeparateChannels);
    const QString listen = QStringLiteral("127.0.0.1:%1").arg(_port);
    _process->start(QStringLiteral(PELORIN_SERVER_BINARY),
                    {QStringLiteral("--listen"), listen, QStringLiteral("--data"), _data.path(),
                     QStringLiteral("--demo"), QStringLiteral("--log"),
                     _data.filePath(QStringLiteral("server.log"))});
    if (!_process->waitForStarted(10000)) throw std::runtime_error("pelorin-server did not start");
    static const QRegularExpression listening(QStringLiteral("Listening on (http://\\S+)"));
    QByteArray seen;
    // Seeding the demo school hashes every password: allow it a while on a busy machine.
    for (int waited = 0; waited < 120000; waited += 100) {
        _process->waitForReadyRead(100);
        seen += _process->readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(seen));
        if (match.hasMatch()) {
            _address = match.captured(1);
            _port = _address.section(u':', -1).toInt();
            return;
        }
        // If the process has exited, stop waiting and fall through to the error.
        if (_process->state() == QProcess::NotRunning) break;
    }
    throw std::runtime_error("pelorin-server did not listen: " + seen.toStdString() +
                             _process->readAllStandardError().toStdString());
}

void RealServer::stop() {
    if (!_process) return;
    _process->terminate();
    // Asks the process to end, and kills it if it is still running after 10 seconds.
    if (!_process->waitForFinished(10000)) _process->kill();
    // Waits once more so that a killed process has ended before it is released.
    _process->waitForFinished(2000);
    _process.reset();
}

bool RealServer::running() const { return _process && _process->state() == QProcess::Running; }

QJsonObject RealServer::account(const QString &role) const {
    QFile file(_data.filePath(QStringLiteral("demo-accounts.json")));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("no demo-accounts.json");
    const auto accounts = QJsonDocument::fromJson(file.readAll()).object().value("accounts").toArray();
    for (const auto &entry : accounts)
        if (entry.toObject().value("role").toString() == role) return entry.toObject();
    throw std::runtime_error("no demo account with the role " + role.toStdString());
}

QString RealServer::login(const QString &role) const {
    return account(role).value("login").toString();
}

// Decodes the secret, letters to 0..25 and digits '2' to '7' to 26..31; a character whose value
// falls outside 0..31, such as '=' padding, is skipped.
QString totpCode(const QString &base32Secret, qint64 unixSeconds, int offset) {
    QByteArray key;
    quint64 buffer = 0;
    int bits = 0;
    for (const QChar c : base32Secret.toUpper()) {
        const int value = c.isLetter() ? c.unicode() - 'A' : (c.isDigit() ? c.unicode() - '2' + 26 : -1);
        if (value < 0 || value > 31) continue;
        // Bits are collected five at a time and a byte is emitted once eight are held, e.g. values
        // 31 then 31 give 10 bits, emit 255 and keep 2.
        buffer = (buffer << 5) | quint64(value);
        bits += 5;
        if (bits >= 8) {
            key.append(char((buffer >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    // Counter is the 30-second step plus offset, sent as 8 big-endian bytes.
    const quint64 step = quint64(unixSeconds / 30 + offset);
    QByteArray counter(8, 0);
    for (int i = 7, shift = 0; i >= 0; --i, shift += 8) counter[i] = char((step >> shift) & 0xff);
    const QByteArray hash = QMessageAuthenticationCode::hash(counter, key, QCryptographicHash::Sha1);
    // Dynamic truncation: the low four bits of the last hash byte choose where the four bytes are
    // taken from, and the top bit is cleared so the value stays below 2^31.
    const int at = hash[hash.size() - 1] & 0x0f;
    const quint32 binary = (quint32(hash[at] & 0x7f) << 24) | (quint32(quint8(hash[at + 1])) << 16) |
                           (quint32(quint8(hash[at + 2])) << 8) | quint32(quint8(hash[at + 3]));
    // Keeps the last six decimal digits, padded with leading zeros.
    return QStringLiteral("%1").arg(binary % 1000000, 6, 10, QLatin1Char('0'));
}

}  // namespace pelorin::test
