/*
 * Builds the home page's staff attendance and marks entry pages as new unparented screens that
 * share the app's session and the given outbox.
 */
#include "features/teacher/teacher_pages.h"

#include "desktop/pelorin_app.h"
#include "features/teacher/marks_entry_screen.h"
#include "features/teacher/register_screen.h"

namespace pelorin {

QWidget *staffAttendancePage(PelorinApp &app, Outbox &outbox) {
    return new StaffRegisterScreen(app.session(), outbox);
}

QWidget *marksEntryPage(PelorinApp &app, Outbox &outbox) {
    return new MarksEntryScreen(app.session(), outbox);
}

}  // namespace pelorin
