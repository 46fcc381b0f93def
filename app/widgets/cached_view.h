#pragma once
// One server resource shown as a scrolling list: the stored copy at once (also offline, under the
// offline banner), then the network's answer; a skeleton while nothing is known; the failure note
// with its retry when nothing could be loaded. Pull down (or F5) reloads.

#include <QDateTime>
#include <QJsonObject>
#include <QWidget>
#include <QCoroTask>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace pelorin {

class Session;
class OfflineBanner;
class BusyDot;

class CachedView final : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QList<QWidget *>(const QJsonObject &data)>;

    CachedView(Session &session, QString path, Builder builder, QWidget *parent = nullptr);

    void setPadding(const QMargins &padding);
    void setOnRefresh(std::function<QCoro::Task<>()> onRefresh);
    // A different path shows that path's copy and fetches; the same path with another reload
    // value fetches again keeping what is shown.
    void setSource(const QString &path, int reload);
    void setReload(int reload) { setSource(_path, reload); }
    // Pull to refresh: runs the refresh action, then fetches; the indicator stays until the end.
    void refresh();

    [[nodiscard]] const std::optional<QJsonObject> &data() const { return _data; }
    [[nodiscard]] const std::optional<QDateTime> &fetchedAt() const { return _fetchedAt; }
    [[nodiscard]] bool offline() const { return _offline; }
    [[nodiscard]] bool loading() const { return _loading; }
    [[nodiscard]] QString path() const { return _path; }

Q_SIGNALS:
    // Emitted after every change of what is shown.
    void rendered();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _takeCopy();
    void _fetch();
    QCoro::Task<> _fetchTask(QString path);
    QCoro::Task<> _refreshTask();
    void _render();

    Session &_session;
    QString _path;
    int _reload = 0;
    Builder _builder;
    std::function<QCoro::Task<>()> _onRefresh;
    std::optional<QJsonObject> _data;
    std::optional<QDateTime> _fetchedAt;
    bool _offline = false;
    bool _loading = true;
    bool _refreshing = false;
    QScrollArea *_scroll;
    QWidget *_body = nullptr;
    QVBoxLayout *_list = nullptr;
    BusyDot *_indicator;
    QMargins _padding{16, 12, 16, 24};
};

}  // namespace pelorin
