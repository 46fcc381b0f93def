/*
 * Brings a database's schema up to the latest version. An ordered list of SQL scripts is applied
 * starting from the number SQLite keeps in user_version, and each script runs in its own write
 * transaction together with the step of that number. The first script creates the sign-in tables
 * and the school's structure, from grades and sections down to the weekly timetable. The second
 * adds full and pass marks to subjects and the tables for registers, attendance, leave, mark
 * components, marks, homework and buses. A database already at the last version is not touched.
 */
#include <array>
#include <string>

#include "db/db.hpp"

namespace pelorin {

namespace {

// Numbered migrations: entry N brings the schema from user_version N to N+1.
// Never edit one that has shipped; add the next.
constexpr std::array kMigrations = {
    // 1: people, sign-in and the school's structure.
    R"sql(
CREATE TABLE settings (
    key   TEXT PRIMARY KEY,
    value TEXT NOT NULL
);

CREATE TABLE users (
    id                   INTEGER PRIMARY KEY,
    name                 TEXT NOT NULL,
    name_en              TEXT,
    phone                TEXT UNIQUE,
    email                TEXT UNIQUE COLLATE NOCASE,
    password_hash        TEXT NOT NULL,
    must_change_password INTEGER NOT NULL DEFAULT 0,
    disabled             INTEGER NOT NULL DEFAULT 0,
    totp_secret          BLOB,
    totp_last_step       INTEGER NOT NULL DEFAULT 0,
    created_at           INTEGER NOT NULL,
    password_changed_at  INTEGER NOT NULL
);

-- parent, student, teacher, office, nurse, canteen, counsellor, admin, driver
CREATE TABLE user_roles (
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    role    TEXT NOT NULL,
    PRIMARY KEY (user_id, role)
);

CREATE TABLE recovery_codes (
    id        INTEGER PRIMARY KEY,
    user_id   INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    code_hash TEXT NOT NULL UNIQUE,
    used_at   INTEGER
);

CREATE TABLE tokens (
    id           INTEGER PRIMARY KEY,
    user_id      INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    token_hash   TEXT NOT NULL UNIQUE,
    device       TEXT NOT NULL DEFAULT '',
    push_token   TEXT,
    created_at   INTEGER NOT NULL,
    last_used_at INTEGER NOT NULL
);
CREATE INDEX tokens_user ON tokens(user_id);

CREATE TABLE grades (
    id      INTEGER PRIMARY KEY,
    level   INTEGER NOT NULL,
    name    TEXT NOT NULL,
    name_en TEXT NOT NULL
);

CREATE TABLE sections (
    id                  INTEGER PRIMARY KEY,
    grade_id            INTEGER NOT NULL REFERENCES grades(id),
    name                TEXT NOT NULL,
    name_en             TEXT NOT NULL,
    homeroom_teacher_id INTEGER REFERENCES users(id),
    room                TEXT
);

CREATE TABLE students (
    id             INTEGER PRIMARY KEY,
    user_id        INTEGER UNIQUE REFERENCES users(id),
    student_number TEXT NOT NULL UNIQUE,
    first_name     TEXT NOT NULL,
    first_name_en  TEXT,
    name           TEXT NOT NULL,
    name_en        TEXT,
    section_id     INTEGER REFERENCES sections(id),
    birth_date     TEXT,
    gender         TEXT CHECK (gender IN ('m', 'f')),
    active         INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX students_section ON students(section_id);

CREATE TABLE guardians (
    parent_id  INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    student_id INTEGER NOT NULL REFERENCES students(id) ON DELETE CASCADE,
    relation   TEXT NOT NULL DEFAULT 'parent',
    PRIMARY KEY (parent_id, student_id)
);
CREATE INDEX guardians_student ON guardians(student_id);

CREATE TABLE subjects (
    id      INTEGER PRIMARY KEY,
    name    TEXT NOT NULL,
    name_en TEXT NOT NULL
);

CREATE TABLE terms (
    id        INTEGER PRIMARY KEY,
    name      TEXT NOT NULL,
    name_en   TEXT NOT NULL,
    starts_on TEXT NOT NULL,
    ends_on   TEXT NOT NULL
);

-- Who teaches what to which section.
CREATE TABLE teaching (
    teacher_id INTEGER NOT NULL REFERENCES users(id),
    section_id INTEGER NOT NULL REFERENCES sections(id),
    subject_id INTEGER NOT NULL REFERENCES subjects(id),
    PRIMARY KEY (teacher_id, section_id, subject_id)
);
CREATE INDEX teaching_section ON teaching(section_id);

CREATE TABLE periods (
    id        INTEGER PRIMARY KEY,
    number    INTEGER NOT NULL UNIQUE,
    starts_at TEXT NOT NULL,
    ends_at   TEXT NOT NULL
);

-- weekday: ISO numbering, 1 = Monday ... 7 = Sunday.
CREATE TABLE timetable (
    id         INTEGER PRIMARY KEY,
    section_id INTEGER NOT NULL REFERENCES sections(id),
    weekday    INTEGER NOT NULL CHECK (weekday BETWEEN 1 AND 7),
    period_id  INTEGER NOT NULL REFERENCES periods(id),
    subject_id INTEGER NOT NULL REFERENCES subjects(id),
    teacher_id INTEGER REFERENCES users(id),
    room       TEXT,
    UNIQUE (section_id, weekday, period_id)
);
CREATE INDEX timetable_teacher ON timetable(teacher_id, weekday);
)sql",
    // 2: the school day's records: registers, marks, homework, leave and the buses' days off.
    R"sql(
ALTER TABLE subjects ADD COLUMN full_mark REAL NOT NULL DEFAULT 100;
ALTER TABLE subjects ADD COLUMN pass_mark REAL DEFAULT 50;

-- A section's register exists once it has been taken for that day.
CREATE TABLE attendance_registers (
    section_id INTEGER NOT NULL REFERENCES sections(id),
    date       TEXT NOT NULL,
    taken_by   INTEGER REFERENCES users(id),
    taken_at   INTEGER NOT NULL,
    PRIMARY KEY (section_id, date)
);

CREATE TABLE attendance (
    student_id INTEGER NOT NULL REFERENCES students(id),
    date       TEXT NOT NULL,
    section_id INTEGER NOT NULL REFERENCES sections(id),
    status     TEXT NOT NULL CHECK (status IN ('present', 'absent', 'late', 'excused')),
    note       TEXT,
    PRIMARY KEY (student_id, date)
);
CREATE INDEX attendance_section_day ON attendance(section_id, date);

CREATE TABLE staff_registers (
    date     TEXT PRIMARY KEY,
    taken_by INTEGER REFERENCES users(id),
    taken_at INTEGER NOT NULL
);

CREATE TABLE staff_attendance (
    user_id INTEGER NOT NULL REFERENCES users(id),
    date    TEXT NOT NULL,
    status  TEXT NOT NULL CHECK (status IN ('present', 'absent', 'late', 'leave')),
    note    TEXT,
    PRIMARY KEY (user_id, date)
);
CREATE INDEX staff_attendance_day ON staff_attendance(date);

-- Absences agreed in advance; only approved ones mark a person "on leave".
CREATE TABLE student_leaves (
    id         INTEGER PRIMARY KEY,
    student_id INTEGER NOT NULL REFERENCES students(id),
    starts_on  TEXT NOT NULL,
    ends_on    TEXT NOT NULL,
    reason     TEXT,
    status     TEXT NOT NULL DEFAULT 'approved' CHECK (status IN ('pending', 'approved', 'refused')),
    CHECK (ends_on >= starts_on)
);
CREATE INDEX student_leaves_student ON student_leaves(student_id, starts_on);

CREATE TABLE staff_leaves (
    id        INTEGER PRIMARY KEY,
    user_id   INTEGER NOT NULL REFERENCES users(id),
    starts_on TEXT NOT NULL,
    ends_on   TEXT NOT NULL,
    reason    TEXT,
    status    TEXT NOT NULL DEFAULT 'approved' CHECK (status IN ('pending', 'approved', 'refused')),
    CHECK (ends_on >= starts_on)
);
CREATE INDEX staff_leaves_user ON staff_leaves(user_id, starts_on);

-- The parts a term's mark is made of; max NULL: the school has not fixed it yet.
CREATE TABLE mark_components (
    id         INTEGER PRIMARY KEY,
    subject_id INTEGER NOT NULL REFERENCES subjects(id),
    term_id    INTEGER NOT NULL REFERENCES terms(id),
    name       TEXT NOT NULL,
    name_en    TEXT NOT NULL,
    max        REAL CHECK (max IS NULL OR max >= 0),
    position   INTEGER NOT NULL
);
CREATE INDEX mark_components_selection ON mark_components(subject_id, term_id, position);

CREATE TABLE marks (
    student_id   INTEGER NOT NULL REFERENCES students(id),
    component_id INTEGER NOT NULL REFERENCES mark_components(id),
    mark         REAL NOT NULL CHECK (mark >= 0),
    entered_by   INTEGER REFERENCES users(id),
    entered_at   INTEGER NOT NULL,
    PRIMARY KEY (student_id, component_id)
);
CREATE INDEX marks_component ON marks(component_id);

CREATE TABLE homework (
    id         INTEGER PRIMARY KEY,
    section_id INTEGER NOT NULL REFERENCES sections(id),
    subject_id INTEGER NOT NULL REFERENCES subjects(id),
    teacher_id INTEGER REFERENCES users(id),
    title      TEXT NOT NULL,
    details    TEXT,
    due_on     TEXT NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE INDEX homework_section_due ON homework(section_id, due_on);

CREATE TABLE buses (
    id        INTEGER PRIMARY KEY,
    name      TEXT NOT NULL,
    name_en   TEXT NOT NULL,
    plate     TEXT,
    driver_id INTEGER REFERENCES users(id)
);

CREATE TABLE bus_days_off (
    id        INTEGER PRIMARY KEY,
    date      TEXT NOT NULL,
    reason    TEXT NOT NULL,
    reason_en TEXT NOT NULL
);
CREATE INDEX bus_days_off_date ON bus_days_off(date);

-- A day off with no rows here concerns every bus.
CREATE TABLE bus_day_off_buses (
    day_off_id INTEGER NOT NULL REFERENCES bus_days_off(id) ON DELETE CASCADE,
    bus_id     INTEGER NOT NULL REFERENCES buses(id),
    PRIMARY KEY (day_off_id, bus_id)
);
)sql",
};

}  // namespace

// Runs on one borrowed connection, with scripts in list order, so each sees the tables earlier
// ones made; for example, the second script's ALTER TABLE on subjects needs the table from the
// first.
void migrate(Conn &conn) {
    size_t current = 0;
    {
        auto version = conn.query("PRAGMA user_version");
        // A fresh file reports 0. A number at or above the script count makes the loop below run
        // nothing, and so does a negative one, which becomes a huge size_t.
        if (version.step()) current = static_cast<size_t>(version.i64(0));
    }
    // For example, a database at version 1 with two scripts runs only index 1 and ends at version
    // 2, while one at version 0 runs both.
    for (size_t n = current; n < kMigrations.size(); ++n) {
        // One transaction per script: if script n fails, the Tx destructor rolls back both its
        // changes and the version bump, while scripts before it stay committed, so the next start
        // resumes at n. BEGIN IMMEDIATE also takes the write lock before the script starts.
        Tx tx(conn);
        // exec, not query, because a script holds many statements and a prepared Stmt would take
        // only the first.
        conn.exec(kMigrations[n]);
        conn.exec("PRAGMA user_version = " + std::to_string(n + 1));
        // Reached only if both exec calls succeeded; otherwise the Tx destructor rolls back this
        // script.
        tx.commit();
    }
}

}  // namespace pelorin
