#pragma once
// The teacher's and the office's pages that the home page opens from its entries:
//   "Staff attendance" → app.push(staffAttendancePage(app, outbox));
//   "Enter marks"      → app.push(marksEntryPage(app, outbox));
// The outbox is the program's one `Outbox` (the same the `TeacherToday` block is given).

class QWidget;

namespace pelorin {

class Outbox;
class PelorinApp;

[[nodiscard]] QWidget *staffAttendancePage(PelorinApp &app, Outbox &outbox);
[[nodiscard]] QWidget *marksEntryPage(PelorinApp &app, Outbox &outbox);

}  // namespace pelorin
