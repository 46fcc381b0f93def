#include <algorithm>
#include <map>
#include <set>

#include "auth/access.hpp"

namespace pelorin {

namespace {

using Keys = std::vector<const char *>;

// What each role opens. A person with several roles gets the union.
const std::map<std::string, Keys> &roleScreens() {
    static const std::map<std::string, Keys> table = {
        {"parent",
         {"attendance", "marks", "homework", "timetable", "fees", "events", "leave", "bus",
          "bus-day-off", "bus-lost-items"}},
        {"student",
         {"attendance", "marks", "homework", "timetable", "events", "bus", "bus-day-off"}},
        {"teacher",
         {"teacher-attendance", "teacher-marks", "teacher-homework", "teacher-announcements",
          "behaviour", "counselling", "staff-leave"}},
        {"office",
         {"approvals", "family-changes", "exit-permits", "announcements-send", "events-manage",
          "staff-attendance", "staff-leave", "bus-day-off", "bus-lost-items"}},
        {"nurse", {"nurse", "staff-leave"}},
        {"canteen", {"canteen", "staff-leave"}},
        {"counsellor", {"counselling", "behaviour", "staff-leave"}},
        {"admin",
         {"admin-home", "key-numbers", "approvals", "family-changes", "exit-permits",
          "staff-leave-approvals", "announcements-send", "events-manage", "staff-attendance",
          "staff-leave"}},
        // The desktop program never opens "drive"; a phone app for drivers would.
        {"driver", {"drive", "bus-lost-items", "staff-leave"}},
    };
    return table;
}

// School switches ("module.<name>" = "0") that take whole areas away from everybody.
const std::map<std::string, Keys> &modules() {
    static const std::map<std::string, Keys> table = {
        {"bus", {"bus", "bus-day-off", "bus-lost-items", "drive"}},
        {"fees", {"fees"}},
        {"canteen", {"canteen"}},
        {"clinic", {"nurse"}},
        {"feed", {"feed"}},
        {"stories", {"stories"}},
        {"messages", {"messages"}},
        {"counselling", {"counselling"}},
        {"leave", {"leave"}},
    };
    return table;
}

}  // namespace

std::vector<std::string> screensFor(const AuthUser &user, const Settings &settings,
                                    bool hasChildren) {
    std::set<std::string> keys = {"feed", "stories", "announcements", "messages", "calendar"};
    for (const auto &role : user.roles) {
        // A parent whose children are not linked yet has no family pages to open.
        if (role == "parent" && !hasChildren) continue;
        // Neither has a student without a class.
        if (role == "student" && !user.studentId) continue;
        const auto it = roleScreens().find(role);
        if (it != roleScreens().end()) keys.insert(it->second.begin(), it->second.end());
    }
    for (const auto &[module, moduleKeys] : modules()) {
        if (settings.flag("module." + module, true)) continue;
        for (const char *k : moduleKeys) keys.erase(k);
    }
    if (keys.contains("messages") || keys.contains("announcements")) keys.insert("desktop-alerts");
    return {keys.begin(), keys.end()};
}

}  // namespace pelorin
