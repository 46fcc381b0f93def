#pragma once
// The place "/home": tabs built from the grants, the home tab (family, student or staff), the me
// tab; it opens what a clicked alert leads to and sends waiting writes when the program returns.

#include "features/home/family_view.h"
#include "features/home/staff_entries.h"
#include "features/student/student_home.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <QCoroTask>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace pelorin {

class BusyDot;
class Display;
class Launcher;
class MeTab;
class Outbox;
class PushOpened;
class Session;
class TabsFrame;

class HomeScreen final : public QWidget {
    Q_OBJECT
public:
    HomeScreen(Session &session, Display &display, PushOpened &opened, Outbox &outbox,
               Launcher *launcher, QWidget *parent = nullptr);

    // The keys of the tabs that exist, in order: "home", "messages", "news", "me".
    [[nodiscard]] QStringList tabKeys() const { return _tabKeys; }
    [[nodiscard]] int tab() const { return _tab; }
    void selectTab(int index);
    [[nodiscard]] TabsFrame *tabs() const { return _tabs; }
    [[nodiscard]] QString tabLabel(int index) const;
    [[nodiscard]] int child() const { return _child; }

    // What the home tab shows now (one of them, or none).
    [[nodiscard]] FamilyView *family() const { return _family; }
    [[nodiscard]] StudentHome *student() const { return _student; }
    [[nodiscard]] StaffEntries *staff() const { return _staff; }
    [[nodiscard]] MeTab *me() const { return _me; }
    // The texts of the home tab's list, top to bottom, up to the role's part.
    [[nodiscard]] QStringList headTexts() const;

    // Pull to refresh: the teacher's today card loads again and the user record is fetched.
    void refresh();
    [[nodiscard]] bool refreshing() const { return _refreshing; }
    // Opens the place of the last clicked alert, if any.
    void fromPush();

protected:

private:
    void _buildTabs();
    void _buildHome();
    void _maybeRebuild();
    QCoro::Task<> _refreshTask();
    void _closePages();
    QString _signature() const;

    Session &_session;
    Display &_display;
    PushOpened &_opened;
    Outbox &_outbox;
    Launcher *_launcher;
    std::function<void()> _openWeb;

    QStringList _tabKeys;
    int _tab = 0;
    int _child = 0;
    QString _built;
    bool _refreshing = false;
    bool _wasInactive = false;

    TabsFrame *_tabs = nullptr;
    QVBoxLayout *_frame;
    QWidget *_homePage = nullptr;
    QScrollArea *_homeScroll = nullptr;
    BusyDot *_indicator = nullptr;
    QVBoxLayout *_homeList = nullptr;
    QWidget *_homeBody = nullptr;
    MeTab *_me = nullptr;
    QWidget *_messagesPage = nullptr;
    QWidget *_newsPage = nullptr;
    QPointer<FamilyView> _family;
    QPointer<StudentHome> _student;
    QPointer<StaffEntries> _staff;
};

}  // namespace pelorin
