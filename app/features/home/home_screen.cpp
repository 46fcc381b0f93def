/*
 * Holds the signed-in shell: a TabsFrame with Home and Me always present and Messages and News
 * only when the session grants them. _buildTabs picks the tab keys from the grants and remakes
 * only the frame, reusing the same page widgets. _buildHome fills the scrolled home list from the
 * session record, and _maybeRebuild reruns it only when _signature changes, so refreshes that
 * bring the same record or a repeated language signal keep the home and its running loads. A pull,
 * F5 on the home tab and a return to the foreground start a reload or an outbox flush, and
 * fromPush moves the shell to the tab or page a tapped notification names.
 */
#include "features/home/home_screen.h"

#include "widgets/pull_to_refresh.h"

#include "core/clock.h"
#include "core/outbox.h"
#include "core/push.h"
#include "core/session.h"
#include "desktop/desktop.h"
#include "desktop/pelorin_app.h"
#include "features/child/child_screens.h"
#include "features/home/day_off.h"
#include "features/home/family_view.h"
#include "features/home/home_pieces.h"
#include "features/home/me_tab.h"
#include "features/home/staff_entries.h"
#include "features/student/student_home.h"
#include "features/teacher/teacher_today.h"
#include "l10n/app_localizations.h"
#include "theme/theme.h"
#include "widgets/notes.h"
#include "widgets/pieces.h"

#include <QApplication>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace pelorin {

namespace {

// How far the wheel must pull past the top before a reload starts.

QScrollArea *scrolling(QWidget *content) {
    // Returns an unparented scroll area that holds content; the caller places it in a layout or
    // frame.
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->setFocusPolicy(Qt::NoFocus);
    return scroll;
}

// The tab of a place whose screens come with later work: its name as the heading.
QWidget *laterTab(std::function<QString()> label) {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 24, 16, 24);
    auto *heading = headline();
    layout->addWidget(heading);
    layout->addStretch(1);
    // The heading gets its text from the onLanguage callback, which reads label() again, so a
    // place's name follows the language.
    onLanguage(page, [heading, label] { heading->setText(label()); });
    return page;
}

}  // namespace

HomeScreen::HomeScreen(Session &session, Display &display, PushOpened &opened, Outbox &outbox,
                       Launcher *launcher, QWidget *parent)
    : QWidget(parent), _session(session), _display(display), _opened(opened), _outbox(outbox),
      _launcher(launcher) {
    setObjectName(QStringLiteral("homeScreen"));
    setFocusPolicy(Qt::StrongFocus);
    // The same dashboard opener is handed to the Me tab and the staff entries, so every place
    // opens it the same way.
    _openWeb = [this] { openWebSystem(_session, _launcher); };
    _frame = new QVBoxLayout(this);
    _frame->setContentsMargins(0, 0, 0, 0);

    _homePage = new QWidget;
    auto *homeLayout = new QVBoxLayout(_homePage);
    homeLayout->setContentsMargins(0, 0, 0, 0);
    homeLayout->setSpacing(0);
    _indicator = new BusyDot(_homePage);
    _indicator->hide();
    homeLayout->addWidget(_indicator, 0, Qt::AlignHCenter);
    _homeBody = new QWidget;
    _homeBody->setObjectName(QStringLiteral("homeList"));
    _homeList = new QVBoxLayout(_homeBody);
    _homeList->setContentsMargins(16, 24, 16, 24);
    _homeList->setSpacing(16);
    _homeScroll = scrolling(_homeBody);
    // Pulls go through refresh(), which ignores a pull while a reload is already running.
    new PullToRefresh(_homeScroll, [this] { refresh(); });
    homeLayout->addWidget(_homeScroll, 1);

    _me = new MeTab(session, display, outbox, _openWeb);
    _messagesPage = laterTab([] { return tx(QStringLiteral("Messages"), QStringLiteral("الرسائل")); });
    _newsPage = laterTab([this] { return newsTabLabel(_session); });

    // Tabs come first so the frame exists when the home is filled; _buildHome also records the
    // first signature.
    _buildTabs();
    _buildHome();
    connect(&session, &Session::changed, this, [this] {
        _buildTabs();
        _maybeRebuild();
    });
    // Qt announces a language change for every translator swap; only a real one rebuilds.
    onLanguage(this, [this] {
        // _signature always ends in "en" or "ar", so _built is never empty after the first build
        // and a language signal goes to _maybeRebuild.
        if (!_built.isEmpty()) _maybeRebuild();
    });

    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] {
        // Index 0 is always the home tab, because "home" is always the first key.
        if (_tab == 0) refresh();
    });

    connect(&opened, &PushOpened::changed, this, [this] { fromPush(); });
    // Deferring to the event loop handles a notification opened before this screen existed, after
    // the constructor has returned.
    QTimer::singleShot(0, this, [this] { fromPush(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // The outbox flushes only on a return to the foreground after a stay in the background,
        // not on every activation signal.
        if (state != Qt::ApplicationActive) {
            _wasInactive = true;
        } else if (_wasInactive) {
            _wasInactive = false;
            _outbox.flush(&_session);
        }
    });
}

void HomeScreen::_buildTabs() {
    QStringList keys{QStringLiteral("home")};
    if (_session.screen(QStringLiteral("messages"))) keys << QStringLiteral("messages");
    if (_session.screen(QStringLiteral("announcements")) || _session.screen(QStringLiteral("feed")) ||
        _session.screen(QStringLiteral("stories")))
        keys << QStringLiteral("news");
    keys << QStringLiteral("me");
    // A session change that leaves the grants as they were keeps the whole frame.
    if (_tabs && keys == _tabKeys) return;
    _tabKeys = keys;
    QList<QWidget *> pages;
    QList<Destination> destinations;
    for (const QString &key : keys) {
        if (key == QLatin1String("home")) {
            pages << _homePage;
            destinations << Destination{QStringLiteral("home"), [] {
                                            return tx(QStringLiteral("Home"), QStringLiteral("الرئيسية"));
                                        }};
        } else if (key == QLatin1String("messages")) {
            pages << _messagesPage;
            destinations << Destination{QStringLiteral("chat"), [] {
                                            return tx(QStringLiteral("Messages"), QStringLiteral("الرسائل"));
                                        }};
        } else if (key == QLatin1String("news")) {
            pages << _newsPage;
            destinations << Destination{QStringLiteral("newspaper"),
                                        [this] { return newsTabLabel(_session); }};
        } else {
            // Me gets a new scroll wrapper with each frame; the old wrapper goes down with the old
            // frame, after _me has been taken out of it.
            pages << scrolling(_me);
            destinations << Destination{QStringLiteral("person"), [] {
                                            return tx(QStringLiteral("Me"), QStringLiteral("حسابي"));
                                        }};
        }
    }
    if (_tabs) {
        // The tab contents live on; only their frame is made again.
        for (QWidget *page : {_homePage, _messagesPage, _newsPage}) page->setParent(nullptr);
        _me->setParent(nullptr);
        delete _tabs;
    }
    _tabs = new TabsFrame(pages, destinations, this);
    _frame->addWidget(_tabs);
    for (QWidget *page : {_homePage, _messagesPage, _newsPage}) {
        // Any page still without a parent after the frame is built is one whose key was not
        // offered.
        if (page->parent()) continue;
        // A tab that is not offered now waits, hidden, until the grants bring it back.
        page->setParent(this);
        page->hide();
    }
    connect(_tabs->rail(), &SideRail::chosen, this, [this](int index) { _tab = index; });
    connect(_tabs->bottomBar(), &BottomBar::chosen, this, [this](int index) { _tab = index; });
    // The position is kept, not the key: on News (index 2), losing Messages puts index 2 on Me.
    selectTab(_tab);
}

void HomeScreen::selectTab(int index) {
    // _tabKeys always has at least "home" and "me", so the clamp has a valid range.
    _tab = std::clamp(index, 0, int(_tabKeys.size()) - 1);
    _tabs->select(_tab);
}

QString HomeScreen::tabLabel(int index) const {
    // value() gives an empty key for an index out of range, which falls through to an empty label.
    const QString key = _tabKeys.value(index);
    if (key == QLatin1String("home")) return tx(QStringLiteral("Home"), QStringLiteral("الرئيسية"));
    if (key == QLatin1String("messages")) return tx(QStringLiteral("Messages"), QStringLiteral("الرسائل"));
    if (key == QLatin1String("news")) return newsTabLabel(_session);
    if (key == QLatin1String("me")) return tx(QStringLiteral("Me"), QStringLiteral("حسابي"));
    return {};
}

QString HomeScreen::_signature() const {
    // The signature joins the compact user record, the school name, the offline time and the
    // language, so a change to any of them rebuilds the home.
    QString signature = _session.me() ? QString::fromUtf8(QJsonDocument(*_session.me()).toJson(QJsonDocument::Compact))
                                      : QString();
    signature += _session.schoolName().value_or(QString());
    // Adding the time of the kept record while offline lets a newer offline record rebuild its
    // banner.
    if (_session.isOffline() && _session.meAt()) signature += _session.meAt()->toString(Qt::ISODate);
    return signature + (isEnglish() ? QStringLiteral("en") : QStringLiteral("ar"));
}

void HomeScreen::_maybeRebuild() {
    // A refresh that brings the same record leaves the home as it is (and its loads alone).
    if (_signature() != _built) _buildHome();
}

void HomeScreen::_buildHome() {
    _built = _signature();
    // Taking item 0 until none is left also removes the trailing stretch, which has no widget;
    // widgets hide at once and are destroyed later.
    while (QLayoutItem *item = _homeList->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // The old views are only pending deletion, so these pointers are cleared before new ones are
    // made.
    _family = nullptr;
    _student = nullptr;
    _staff = nullptr;
    auto add = [this](QWidget *widget) {
        widget->setParent(_homeBody);
        _homeList->addWidget(widget);
        widget->show();
        return widget;
    };
    if (_session.isOffline() && _session.meAt()) add(new OfflineBanner(*_session.meAt()));
    // The school, the greeting and the name read as one block.
    auto *head = new QWidget;
    head->setObjectName(QStringLiteral("homeHead"));
    auto *headLayout = new QVBoxLayout(head);
    headLayout->setContentsMargins(0, 0, 0, 0);
    headLayout->setSpacing(2);
    auto *school = mutedLabel(_session.schoolName().value_or(tx(QStringLiteral("Pelorin"), QStringLiteral("بيلورين"))), head);
    school->setObjectName(QStringLiteral("schoolName"));
    // The greeting is picked once per build from the clock and only changes on a later rebuild.
    auto *hello = new QLabel(greeting(clock().now().time()), head);
    hello->setObjectName(QStringLiteral("greeting"));
    hello->setFont(fontFor(TextStyle::titleSmall));
    auto *name = headline(firstWord(_session.user().value(QStringLiteral("name")).toString()), head);
    name->setObjectName(QStringLiteral("firstName"));
    headLayout->addWidget(school);
    headLayout->addSpacing(6);
    headLayout->addWidget(hello);
    headLayout->addWidget(name);
    add(head);
    if (_session.screen(QStringLiteral("bus-day-off"))) add(new DayOffBlock(_session));

    const QJsonObject user = _session.user();
    const QJsonArray children = _session.children();
    // The student flag is checked first, so a user flagged as both student and parent gets the
    // student home.
    if (user.value(QStringLiteral("is_student")).toBool()) {
        _student = new StudentHome(_session);
        add(_student);
    } else if (user.value(QStringLiteral("is_parent")).toBool() && !children.isEmpty()) {
        // The chosen child survives rebuilds; if the list shrank, a kept index of 2 with two
        // children becomes 1.
        _child = std::clamp(_child, 0, int(children.size()) - 1);
        _family = new FamilyView(_session, children, _child);
        connect(_family, &FamilyView::childChosen, this, [this](int index) { _child = index; });
        add(_family);
    } else if (user.value(QStringLiteral("is_parent")).toBool()) {
        auto *note = new EmptyNote(
            QStringLiteral("groups"),
            tx(QStringLiteral("No children are linked to your account yet. Contact the school office."),
               QStringLiteral("لا يوجد أبناء مرتبطون بحسابك بعد. تواصل مع إدارة المدرسة.")));
        note->setObjectName(QStringLiteral("noChildren"));
        add(note);
    } else {
        _staff = new StaffEntries(_session, _outbox, _openWeb);
        add(_staff);
    }
    // The stretch keeps the blocks at the top when they are shorter than the page.
    _homeList->addStretch(1);
}

// Collects, in list order, the offline banner's text, the head's direct labels (school, greeting,
// name) and any empty note's text; other blocks are skipped.
QStringList HomeScreen::headTexts() const {
    QStringList out;
    for (int i = 0; i < _homeList->count(); ++i) {
        QWidget *widget = _homeList->itemAt(i)->widget();
        if (!widget) continue;
        if (auto *banner = qobject_cast<OfflineBanner *>(widget)) {
            out << banner->text();
        } else if (widget->objectName() == QLatin1String("homeHead")) {
            for (auto *label : widget->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
                out << label->text();
        } else if (auto *note = qobject_cast<EmptyNote *>(widget)) {
            out << note->text();
        }
    }
    return out;
}

void HomeScreen::refresh() {
    // One reload at a time: calls made while _refreshing is set do nothing.
    if (_refreshing) return;
    _refreshTask();
}

QCoro::Task<> HomeScreen::_refreshTask() {
    // The QPointer shows after the await whether the screen has been destroyed meanwhile.
    QPointer<HomeScreen> self(this);
    Session *session = &_session;
    _refreshing = true;
    _indicator->show();
    TeacherToday::reload().raise();
    try {
        auto refreshing = session->refresh();
        co_await refreshing;
    } catch (const ApiException &) {
        // The session keeps its last record; the banner tells the rest.
    }
    // If the screen was destroyed during the await, no member is touched.
    if (!self) co_return;
    _refreshing = false;
    _indicator->hide();
}


void HomeScreen::_closePages() {
    if (auto *app = PelorinApp::of(this))
        while (app->stack() && app->stack()->depth() > 1) app->stack()->pop();
}

void HomeScreen::fromPush() {
    if (!_opened.value()) return;
    // take() consumes the opened place, so the same notification is not handled twice.
    const auto place = _opened.take();
    if (!place) return;
    const PushReading reading = pushPlace(*place);
    const QJsonArray children = _session.children();
    std::optional<QJsonObject> child;
    for (const auto &value : children)
        if (reading.child && value.toObject().value(QStringLiteral("id")).toInteger() == *reading.child) {
            child = value.toObject();
            break;
        }
    if (!child && !children.isEmpty()) child = children.first().toObject();

    // An unknown key has index -1, which max turns into 0, the home tab.
    auto select = [this](const QString &key) { selectTab(std::max(0, int(_tabKeys.indexOf(key)))); };
    switch (reading.place) {
    case PushPlace::message:
        // The thread itself opens once the messages screen exists; until then its tab is shown.
        if (_session.screen(QStringLiteral("messages"))) {
            select(QStringLiteral("messages"));
            return;
        }
        break;
    case PushPlace::marks:
        if (_session.screen(QStringLiteral("marks")) && child) {
            // Pages already pushed are popped down to the root, so the marks page opens straight
            // over the home.
            _closePages();
            openPage(this, new MarksScreen(_session, *child));
            return;
        }
        break;
    case PushPlace::news:
        // Only the announcements grant is checked here, even though the News tab is also offered
        // for the feed or stories.
        if (_session.screen(QStringLiteral("announcements"))) {
            select(QStringLiteral("news"));
            return;
        }
        break;
    // The bus, events and staff-leave pages come with later work; until then they lead home.
    case PushPlace::bus:
    case PushPlace::events:
    case PushPlace::staffLeave:
    case PushPlace::home:
        break;
    }
    // Every case that does not return ends on the home tab.
    selectTab(0);
}

}  // namespace pelorin
