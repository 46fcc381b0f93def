#pragma once
// Today's attendance register of one class (taken by its teacher) and of the school's staff
// (taken by the office). Both save the whole register at once through the outbox, so a register
// taken without a connection stays on this machine and is sent later.

#include <QColor>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace pelorin {

class ChoiceChips;
class EmptyNote;
class Outbox;
class Session;

enum class RegisterKind { students, staff };

struct RegisterCounts {
    int present = 0;
    int absent = 0;
    int late = 0;
    bool operator==(const RegisterCounts &) const = default;
};

struct StatusChoice {
    QString key;
    QString english;
    QString arabic;
    QColor colour;
};

// The rules of a register, apart from any widget.
class RegisterState final {
public:
    explicit RegisterState(RegisterKind kind) : _kind(kind) {}

    // The server's register (or today's copy of it): the people and their statuses.
    void apply(const QJsonObject &record);
    // A register waiting in the outbox: its statuses win over the server's until it is sent.
    void applyWaiting(const QJsonObject &entry);
    // Whether a waiting register is the one of `date` (an older day's is ignored by the screen).
    [[nodiscard]] static bool isOfDay(const std::optional<QJsonObject> &entry, const QString &date);

    void setStatus(qint64 id, const QString &key) { _statuses[id] = key; }
    // Everybody present, except people on leave, who keep their status.
    void allPresent();

    [[nodiscard]] QString status(qint64 id) const;
    [[nodiscard]] RegisterCounts counts() const;
    // The PUT body: the date and one record per person in the list's order.
    [[nodiscard]] QJsonObject saved(const QString &date) const;

    [[nodiscard]] bool applied() const { return _people.has_value(); }
    [[nodiscard]] QJsonArray people() const { return _people.value_or(QJsonArray()); }
    [[nodiscard]] bool taken() const { return _taken; }
    [[nodiscard]] RegisterKind kind() const { return _kind; }
    [[nodiscard]] QString listKey() const;
    [[nodiscard]] QString idKey() const;
    [[nodiscard]] QList<StatusChoice> choices() const;

private:
    RegisterKind _kind;
    std::optional<QJsonArray> _people;
    std::map<qint64, QString> _statuses;
    bool _taken = false;
};

// The screen of the twins; `RegisterScreen` and `StaffRegisterScreen` are its two forms.
class AttendanceRegister : public QWidget {
    Q_OBJECT
public:
    [[nodiscard]] const RegisterState &state() const { return _state; }
    [[nodiscard]] QString date() const { return _date; }
    [[nodiscard]] QString key() const { return _key; }
    [[nodiscard]] bool dirty() const { return _dirty; }
    [[nodiscard]] bool saving() const { return _saving; }
    [[nodiscard]] bool failed() const { return _failed; }
    [[nodiscard]] QPushButton *saveButton() const { return _saveButton; }
    [[nodiscard]] QPushButton *allPresentButton() const { return _allPresent; }
    [[nodiscard]] QString countsText() const;
    [[nodiscard]] QString titleText() const;
    // The chips of one person (null when the person is not shown).
    [[nodiscard]] ChoiceChips *chipsOf(qint64 id) const;
    [[nodiscard]] EmptyNote *failedNote() const { return _failedNote; }

    void save() { _save(); }
    // Loads again (the staff register's pull to refresh; F5).
    void reload() { _startLoad(); }

Q_SIGNALS:
    void changed();

protected:
    AttendanceRegister(Session &session, Outbox &outbox, RegisterKind kind, QString key,
                       QString sectionName, QWidget *parent);
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _open();
    void _startLoad();
    QCoro::Task<> _load();
    QCoro::Task<> _saveTask();
    void _save();
    void _choose(qint64 id, int index);
    void _allPresentClicked();
    void _render();
    void _renderChips();
    void _renderCounts();

    Session &_session;
    Outbox &_outbox;
    RegisterState _state;
    QString _key;
    QString _sectionName;
    QString _date;
    bool _failed = false;
    bool _saving = false;
    bool _dirty = false;

    QLabel *_title;
    QStackedWidget *_pages;
    EmptyNote *_failedNote;
    QScrollArea *_scroll;
    QWidget *_list = nullptr;
    QLabel *_counts = nullptr;
    QPushButton *_allPresent = nullptr;
    QPushButton *_saveButton;
    std::map<qint64, ChoiceChips *> _chips;
};

class RegisterScreen final : public AttendanceRegister {
    Q_OBJECT
public:
    RegisterScreen(Session &session, Outbox &outbox, qint64 sectionId, QString sectionName,
                   QWidget *parent = nullptr);
    [[nodiscard]] qint64 sectionId() const { return _sectionId; }
    [[nodiscard]] static QString pathFor(qint64 sectionId);

private:
    qint64 _sectionId;
};

class StaffRegisterScreen final : public AttendanceRegister {
    Q_OBJECT
public:
    explicit StaffRegisterScreen(Session &session, Outbox &outbox, QWidget *parent = nullptr);
};

}  // namespace pelorin
