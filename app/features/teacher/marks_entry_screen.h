#pragma once
// Typing the marks of one class in one subject and one term, component by component, checked on
// the spot and saved all at once through the outbox.

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace pelorin {

class EmptyNote;
class OfflineNote;
class Outbox;
class Session;

struct ParsedMark {
    bool accepted = false;
    std::optional<double> value;
    bool operator==(const ParsedMark &) const = default;
};

// Eastern Arabic digits and the Arabic decimal sign are read as typed; a comma is always a
// decimal point. Empty is accepted as no mark; negatives and exponents are refused.
[[nodiscard]] ParsedMark parseMark(const QString &text);
// Two decimals at most, without trailing zeros; numbers written as text are read first.
[[nodiscard]] QString formatMark(const QJsonValue &value);
[[nodiscard]] QString formatMark(double value);
// The problem of a box: "Numbers only", "Above <max>", else the server's message, else none.
[[nodiscard]] std::optional<QString> markProblem(const QString &text, const QJsonValue &max,
                                                 const std::optional<QString> &serverProblem);
// Boxes per row of a student's card `width` wide for boxes `boxWidth` wide, 8 apart.
[[nodiscard]] int boxesPerRow(double width, double boxWidth, int components);
// The total of the accepted, non-empty marks; none when there is no such mark.
[[nodiscard]] std::optional<double> marksTotal(const QStringList &texts);
// "teacher/marks" and its query for the ids given, in the order section, subject, term.
[[nodiscard]] QString marksPath(std::optional<qint64> section, std::optional<qint64> subject,
                                std::optional<qint64> term);
// The index of the `marks` entry a server field such as "marks.3.mark" names.
[[nodiscard]] std::optional<int> markEntryOfField(const QString &field, int entries);

class MarksEntryScreen final : public QWidget {
    Q_OBJECT
public:
    MarksEntryScreen(Session &session, Outbox &outbox, QWidget *parent = nullptr);

    [[nodiscard]] const std::optional<QJsonObject> &data() const { return _data; }
    [[nodiscard]] bool loading() const { return _loading; }
    [[nodiscard]] bool failed() const { return _failed; }
    [[nodiscard]] bool saving() const { return _saving; }
    [[nodiscard]] bool dirty() const { return _dirty; }
    [[nodiscard]] int version() const { return _version; }
    [[nodiscard]] QString outboxPath() const;

    // The box of a student and a component (null when not shown), its problem and the total.
    [[nodiscard]] QLineEdit *box(qint64 studentId, qint64 componentId) const;
    [[nodiscard]] std::optional<QString> problem(qint64 studentId, qint64 componentId) const;
    [[nodiscard]] QString problemText(qint64 studentId, qint64 componentId) const;
    [[nodiscard]] QString totalText(qint64 studentId) const;
    [[nodiscard]] int columnsOf(qint64 studentId) const;
    [[nodiscard]] QComboBox *sectionChooser() const { return _sectionChooser; }
    [[nodiscard]] QComboBox *subjectChooser() const { return _subjectChooser; }
    [[nodiscard]] QComboBox *termChooser() const { return _termChooser; }
    [[nodiscard]] QPushButton *saveButton() const { return _saveButton; }
    [[nodiscard]] OfflineNote *waitingNote() const { return _waitingNote; }
    [[nodiscard]] EmptyNote *failedNote() const { return _failedNote; }
    [[nodiscard]] QStringList notes() const;

    void save() { _save(); }
    // What a chooser does when the user picks an id.
    void pick(std::optional<qint64> section, std::optional<qint64> subject,
              std::optional<qint64> term) {
        _pick(section, subject, term);
    }

Q_SIGNALS:
    void changed();

private:
    struct Box {
        qint64 student;
        qint64 component;
        QJsonValue max;
        QLineEdit *edit;
        QLabel *problem;
    };

    void _startLoad(std::optional<qint64> section, std::optional<qint64> subject,
                    std::optional<qint64> term);
    QCoro::Task<> _load(std::optional<qint64> section, std::optional<qint64> subject,
                        std::optional<qint64> term);
    void _show(const QJsonObject &record);
    void _pick(std::optional<qint64> section, std::optional<qint64> subject,
               std::optional<qint64> term);
    [[nodiscard]] bool _mayLeave();
    void _save();
    QCoro::Task<> _saveTask();
    [[nodiscard]] std::optional<QString> _problem(const Box &box) const;
    void _edited(const QString &key);
    void _render();
    void _renderPickers();
    void _renderBox(const Box &box);
    void _renderTotal(qint64 student);
    void _renderWaiting();
    [[nodiscard]] static QString _key(qint64 student, qint64 component);

    Session &_session;
    Outbox &_outbox;
    std::optional<QJsonObject> _data;
    bool _loading = false;
    bool _failed = false;
    bool _saving = false;
    bool _dirty = false;
    int _version = 0;
    QString _pickersIdentity;
    std::map<QString, Box> _boxes;
    std::map<QString, QString> _serverProblems;
    std::map<qint64, QLabel *> _totals;
    std::map<qint64, QWidget *> _grids;

    QLabel *_title;
    QProgressBar *_progress;
    QStackedWidget *_pages;
    EmptyNote *_failedNote;
    QScrollArea *_scroll;
    QWidget *_list = nullptr;
    OfflineNote *_waitingNote = nullptr;
    QWidget *_pickers = nullptr;
    QComboBox *_sectionChooser = nullptr;
    QComboBox *_subjectChooser = nullptr;
    QComboBox *_termChooser = nullptr;
    QPushButton *_saveButton;
};

}  // namespace pelorin
