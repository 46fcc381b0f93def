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
};

}  // namespace

void migrate(Conn &conn) {
    size_t current = 0;
    {
        auto version = conn.query("PRAGMA user_version");
        if (version.step()) current = static_cast<size_t>(version.i64(0));
    }
    for (size_t n = current; n < kMigrations.size(); ++n) {
        Tx tx(conn);
        conn.exec(kMigrations[n]);
        conn.exec("PRAGMA user_version = " + std::to_string(n + 1));
        tx.commit();
    }
}

}  // namespace pelorin
