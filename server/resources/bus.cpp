// The school buses: the days on which some or all of them do not run.

#include "auth/access.hpp"
#include "resources/resources.hpp"
#include "resources/school_day.hpp"

namespace pelorin {

namespace {

json dayOff(Call &call) {
    auto conn = call.ctx.db.conn();
    requireScreen(conn, call.ctx.settings, call.me(), "bus-day-off");
    const auto day = dayOfQuery(call);
    const bool en = english(call);
    json days = json::array();
    auto q = conn.query("SELECT d.id, d.date, " + localName("d", "reason") +
                            " FROM bus_days_off d WHERE d.date = ?2 ORDER BY d.id",
                        en, formatDay(day));
    while (q.step()) {
        json entry = {{"id", q.i64(0)}, {"date", q.text(1)}, {"reason", q.text(2)}};
        // Without a list the day off concerns every bus.
        json buses = json::array();
        auto b = conn.query("SELECT " + localName("b") +
                                " FROM bus_day_off_buses x JOIN buses b ON b.id = x.bus_id"
                                " WHERE x.day_off_id = ?2 ORDER BY b.id",
                            en, q.i64(0));
        while (b.step()) buses.push_back(b.text(0));
        if (!buses.empty()) entry["buses"] = std::move(buses);
        days.push_back(std::move(entry));
    }
    return {{"date", formatDay(day)}, {"days_off", std::move(days)}};
}

}  // namespace

void registerBus(Router &router) {
    router.get(R"(/api/v1/bus/day-off)", Access::signedIn, dayOff);
}

}  // namespace pelorin
