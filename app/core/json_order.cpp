#include "core/json_order.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace pelorin {

namespace {

// A small cursor over JSON text that only knows how to skip values and read member names; the
// text was already checked to be valid JSON, so it never has to report errors.
class Cursor {
public:
    explicit Cursor(const QByteArray &text) : _text(text) {}

    void skipSpace() {
        while (_at < _text.size() && (_text[_at] == ' ' || _text[_at] == '\n' ||
                                      _text[_at] == '\r' || _text[_at] == '\t'))
            ++_at;
    }
    bool eat(char c) {
        skipSpace();
        if (_at < _text.size() && _text[_at] == c) {
            ++_at;
            return true;
        }
        return false;
    }
    char peek() {
        skipSpace();
        return _at < _text.size() ? _text[_at] : '\0';
    }
    // Reads a string literal (the cursor is on its opening quote) and decodes it through Qt, so
    // escapes come out exactly as QJsonObject holds them.
    QString readString() {
        const qsizetype start = _at;
        ++_at;
        while (_at < _text.size() && _text[_at] != '"') _at += _text[_at] == '\\' ? 2 : 1;
        ++_at;
        const QByteArray literal = '[' + _text.mid(start, _at - start) + ']';
        return QJsonDocument::fromJson(literal).array().at(0).toString();
    }
    void skipValue() {
        const char c = peek();
        if (c == '"') {
            readString();
        } else if (c == '{' || c == '[') {
            int depth = 0;
            do {
                const char d = _text[_at];
                if (d == '"') {
                    readString();
                    continue;
                }
                if (d == '{' || d == '[') ++depth;
                if (d == '}' || d == ']') --depth;
                ++_at;
            } while (depth > 0 && _at < _text.size());
        } else {
            while (_at < _text.size() && _text[_at] != ',' && _text[_at] != '}' &&
                   _text[_at] != ']')
                ++_at;
        }
    }

private:
    const QByteArray &_text;
    qsizetype _at = 0;
};

}  // namespace

QStringList memberOrder(const QByteArray &json, const QString &member) {
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return {};
    Cursor cursor(json);
    if (!cursor.eat('{')) return {};
    while (cursor.peek() == '"') {
        const QString name = cursor.readString();
        cursor.eat(':');
        if (name == member && cursor.peek() == '{') {
            QStringList names;
            cursor.eat('{');
            while (cursor.peek() == '"') {
                names.push_back(cursor.readString());
                cursor.eat(':');
                cursor.skipValue();
                cursor.eat(',');
            }
            // A duplicated key keeps the place of its first appearance.
            names.removeDuplicates();
            return names;
        }
        cursor.skipValue();
        cursor.eat(',');
    }
    return {};
}

}  // namespace pelorin
