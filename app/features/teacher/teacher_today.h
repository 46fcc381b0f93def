#pragma once
// The teacher's block on the home page: how many offline writes still wait, today's lessons and
// the teacher's classes with whether today's register was taken. Opening it sends what waits.
//
// How the home page uses it:
//   auto *today = new TeacherToday(session, outbox, parent);   // for "teacher-attendance"
//   // pull to refresh on the home page, before it refreshes the session:
//   TeacherToday::reload().raise();
// A tap on a class (or on a lesson of one) pushes its `RegisterScreen` on the page stack of the
// `PelorinApp` the block lives under, and rebuilds the block once that page is closed.

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace pelorin {

class Outbox;
class OfflineNote;
class Session;

// The process-wide reload counter shared by every `TeacherToday`: any change of its value makes
// every live today body load again. It lives for the whole run and is never reset.
class TodayReload final : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] int value() const { return _value; }
    void raise();

Q_SIGNALS:
    void changed(int value);

private:
    int _value = 0;
};

// A class's "taken" mark: done in green, pending in amber; nothing without a class.
class TakenDot final : public QWidget {
    Q_OBJECT
public:
    explicit TakenDot(std::optional<QJsonObject> section, QWidget *parent = nullptr);
    [[nodiscard]] bool taken() const { return _taken; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::optional<QJsonObject> _section;
    bool _taken = false;
};

// One row of the body: lesson or class; clickable only when it has somewhere to go.
class TodayRow final : public QWidget {
    Q_OBJECT
public:
    TodayRow(QWidget *leading, const QString &title, const QString &subtitle,
             const QColor &subtitleColour, QWidget *trailing, std::function<void()> tap,
             QWidget *parent = nullptr);
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QString leadingText() const;
    [[nodiscard]] QColor subtitleColour() const { return _subtitleColour; }
    [[nodiscard]] bool tappable() const { return bool(_tap); }
    [[nodiscard]] TakenDot *dot() const { return findChild<TakenDot *>(); }
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    QLabel *_title;
    QLabel *_subtitle;
    QColor _subtitleColour;
    std::function<void()> _tap;
};

class TodayBody final : public QWidget {
    Q_OBJECT
public:
    using Open = std::function<void(qint64 sectionId, QString sectionName)>;
    TodayBody(Session &session, Open open, QWidget *parent = nullptr);

    [[nodiscard]] const std::optional<QJsonObject> &data() const { return _data; }
    [[nodiscard]] const std::optional<QDateTime> &fetchedAt() const { return _fetchedAt; }
    [[nodiscard]] bool failed() const { return _failed; }
    [[nodiscard]] QList<TodayRow *> lessonRows() const { return _lessonRows; }
    [[nodiscard]] QList<TodayRow *> classRows() const { return _classRows; }
    // Every text shown, top to bottom (for tests and the screen reader's order).
    [[nodiscard]] QStringList texts() const;

Q_SIGNALS:
    void rendered();

private:
    void _startLoad();
    QCoro::Task<> _load();
    void _render();

    Session &_session;
    Open _open;
    std::optional<QJsonObject> _data;
    std::optional<QDateTime> _fetchedAt;
    bool _failed = false;
    QWidget *_content = nullptr;
    QVBoxLayout *_layout;
    QList<TodayRow *> _lessonRows;
    QList<TodayRow *> _classRows;
};

class TeacherToday final : public QWidget {
    Q_OBJECT
public:
    TeacherToday(Session &session, Outbox &outbox, QWidget *parent = nullptr);

    // `TeacherToday.reload`: the home page's pull to refresh raises it.
    [[nodiscard]] static TodayReload &reload();

    [[nodiscard]] int version() const { return _version; }
    [[nodiscard]] int lastWaiting() const { return _lastWaiting; }
    [[nodiscard]] TodayBody *body() const { return _body; }
    // The "<n> waiting to be sent" note; hidden while nothing waits.
    [[nodiscard]] OfflineNote *waitingNote() const { return _note; }

    // Opens the register of a class and waits until it is closed; then the body loads again.
    void open(qint64 sectionId, QString sectionName);

Q_SIGNALS:
    // A new body was built (the version was raised).
    void rebuilt();

private:
    QCoro::Task<> _flush();
    QCoro::Task<> _openTask(qint64 sectionId, QString sectionName);
    void _onWaiting(int waiting);
    void _raiseVersion();
    void _buildBody();
    void _renderNote();

    Session &_session;
    Outbox &_outbox;
    int _version = 0;
    int _lastWaiting;
    OfflineNote *_note;
    TodayBody *_body = nullptr;
    QVBoxLayout *_layout;
};

}  // namespace pelorin
