/*
 * Shows one server resource as a list that is rebuilt from scratch on each change of state. The
 * constructor reads the stored copy and renders it, then starts a fetch whose answer is written to
 * the store and replaces what is shown. Every change to _data, _loading or _offline ends in
 * _render, which discards the previous body and asks the builder for new widgets. Fetches are
 * coroutines that hold a QPointer to the view, so a view deleted while a request is pending is not
 * touched afterwards. refresh wraps a fetch in the optional refresh action and the busy indicator,
 * and _refreshing keeps two refreshes from overlapping.
 */
#include "widgets/cached_view.h"

#include "widgets/pull_to_refresh.h"

#include "core/clock.h"
#include "core/session.h"
#include "l10n/app_localizations.h"
#include "widgets/notes.h"
#include "widgets/pieces.h"
#include "widgets/skeleton.h"
#include "theme/tokens.h"

#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace pelorin {

namespace {
// How far the wheel must pull past the top before a reload starts.
}  // namespace

CachedView::CachedView(Session &session, QString path, Builder builder, QWidget *parent)
    : QWidget(parent), _session(session), _path(std::move(path)), _builder(std::move(builder)),
      _scroll(new QScrollArea(this)), _indicator(new BusyDot(this)) {
    // Strong focus lets the view receive the F5 key, which keyPressEvent turns into a refresh.
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _indicator->setColour(PelorinShades::current().accent);
    _indicator->hide();
    layout->addWidget(_indicator, 0, Qt::AlignHCenter);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Pulling the scroll area calls refresh, the same path that F5 takes.
    new PullToRefresh(_scroll, [this] { refresh(); });
    layout->addWidget(_scroll);
    // The copy is read while the view is built, so its first frame already shows it.
    _takeCopy();
    _render();
    // The callback runs once immediately and again on every language change, so the builder can
    // redo its translated text.
    onLanguage(this, [this] {
        if (_body) _render();
    });
    // The fetch starts last, so the stored copy is already on screen while the request runs;
    // _render always shows data before it considers the skeleton.
    _fetch();
}

void CachedView::setPadding(const QMargins &padding) {
    _padding = padding;
    _render();
}

void CachedView::setOnRefresh(std::function<QCoro::Task<>()> onRefresh) {
    _onRefresh = std::move(onRefresh);
}

// Example: on path "a" with reload 0, setSource("a", 1) only fetches again and keeps the shown
// data, while setSource("b", 1) clears the offline flag and shows "b"'s stored copy before
// fetching.
void CachedView::setSource(const QString &path, int reload) {
    if (path != _path) {
        _path = path;
        _reload = reload;
        _offline = false;
        _takeCopy();
        _render();
        _fetch();
    } else if (reload != _reload) {
        _reload = reload;
        _fetch();
    }
}

void CachedView::_takeCopy() {
    const auto copy = _session.storage().readCache(_path);
    if (copy) {
        _data = copy->data;
        _fetchedAt = copy->at;
    } else {
        _data.reset();
        _fetchedAt.reset();
    }
}

void CachedView::_fetch() {
    _loading = true;
    _render();
    _fetchTask(_path);
}

// The path is taken by value and the session through a local pointer, so no code after a co_await
// reads through this, which may already be deleted.
QCoro::Task<> CachedView::_fetchTask(QString path) {
    QPointer<CachedView> self(this);
    Session *session = &_session;
    std::optional<QJsonObject> answer;
    std::optional<Failure> failure;
    std::exception_ptr other;
    try {
        answer = co_await session->api().get(path);
    } catch (const ApiException &error) {
        failure = error.failure;
    } catch (...) {
        other = std::current_exception();
    }
    if (answer) {
        co_await session->storage().writeCache(path, *answer);
        // The answer is always cached, but it is shown only if the view still exists and still
        // shows the same path.
        if (self && self->_path == path) {
            self->_data = *answer;
            self->_fetchedAt = clock().now();
            self->_offline = false;
        }
    } else if (failure == Failure::unauthorized) {
        // The session decides: a refused token signs the user out and the router moves on.
        session->refresh();
    } else if (failure) {
        // Any failure other than unauthorized keeps the copy on screen and marks it offline, so
        // the banner appears when a copy time is known.
        if (self) self->_offline = true;
    }
    if (self) {
        self->_loading = false;
        self->_render();
    }
    // Other exceptions first clear the loading state and render, then leave the task.
    if (other) std::rethrow_exception(other);
}

void CachedView::refresh() {
    // While a refresh is running, further pulls and F5 presses are ignored.
    if (_refreshing) return;
    _refreshTask();
}

QCoro::Task<> CachedView::_refreshTask() {
    QPointer<CachedView> self(this);
    _refreshing = true;
    _indicator->show();
    if (_onRefresh) {
        auto extra = _onRefresh();
        co_await extra;
        if (!self) co_return;
    }
    const QString path = _path;
    _loading = true;
    _render();
    auto fetching = _fetchTask(path);
    co_await fetching;
    if (!self) co_return;
    _refreshing = false;
    _indicator->hide();
}

void CachedView::_render() {
    // The scroll position is read before the body is replaced and restored afterwards, so
    // re-rendering does not jump back to the top.
    const int scrollY = _scroll->verticalScrollBar()->value();
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(_padding);
    list->setSpacing(12);
    if (_offline && _fetchedAt) list->addWidget(new OfflineBanner(*_fetchedAt, body));
    // Data wins over everything else; the skeleton shows only while loading with no copy, and the
    // retry note shows only when a load has ended with nothing.
    if (_data) {
        for (QWidget *item : _builder(*_data)) {
            item->setParent(body);
            list->addWidget(item);
        }
    } else if (_loading) {
        list->addWidget(new Skeleton(5, true, body));
    } else {
        list->addWidget(new EmptyNote(QStringLiteral("wifi_off"), couldNotLoadText(),
                                      [this] { _fetch(); }, body));
    }
    list->addStretch(1);
    _scroll->setWidget(body);  // the previous body goes with it
    _body = body;
    _list = list;
    _scroll->verticalScrollBar()->setValue(scrollY);
    Q_EMIT rendered();
}

void CachedView::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_F5) {
        refresh();
        return;
    }
    QWidget::keyPressEvent(event);
}


}  // namespace pelorin
