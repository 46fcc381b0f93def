/*
 * Builds the demo school in an empty database. people() and pupils() hold the fixed roster. seed()
 * first hashes one password for every account, then writes settings, users and roles, grades,
 * sections, subjects, two terms, teaching assignments, periods and a generated weekly timetable,
 * all inside one transaction. After those come students with guardians, the dated records and the
 * admin's second factor. Short keys such as "t.math" or "5a" tie the tables together through maps
 * of row ids filled as rows go in, so each table must be written after the ones it refers to.
 * accounts() is a separate listing of sign-ins for testers.
 */
#include "demo/demo_school.hpp"

#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "auth/crypto.hpp"
#include "auth/second_factor.hpp"

namespace pelorin::demo {

namespace {

// One seeded account. key is how later steps find the user's id, and a null phone or email is
// stored as NULL. temporaryPassword sets must_change_password.
struct Person {
    const char *key;
    const char *name;
    const char *nameEn;
    const char *phone;
    const char *email;
    std::vector<const char *> roles;
    bool temporaryPassword = false;
};

// Everybody with an account. Phones and e-mail addresses use reserved, unreachable forms.
const std::vector<Person> &people() {
    // Order matters: seed() hashes by index into this list, so hashes[i] belongs to entry i.
    static const std::vector<Person> list = {
        {"admin",
         "د. هالة صالح",
         "Dr. Hala Saleh",
         "0790000001",
         "admin@nakheel.example",
         {"admin"}},
        {"office",
         "خالد العمري",
         "Khaled Al-Omari",
         "0790000002",
         "office@nakheel.example",
         {"office"}},
        {"nurse", "منى يوسف", "Mona Youssef", "0790000003", "nurse@nakheel.example", {"nurse"}},
        {"canteen",
         "فادي نصّار",
         "Fadi Nassar",
         "0790000004",
         "canteen@nakheel.example",
         {"canteen"}},
        {"counsellor",
         "رنا عيسى",
         "Rana Issa",
         "0790000005",
         "counsellor@nakheel.example",
         {"counsellor"}},
        {"driver", "محمود قاسم", "Mahmoud Qasem", "0790000006", nullptr, {"driver"}},
        {"t.math",
         "سارة الخطيب",
         "Sarah Al-Khatib",
         "0790000101",
         "sarah@nakheel.example",
         {"teacher"}},
        {"t.science", "عمر حداد", "Omar Haddad", "0790000102", "omar@nakheel.example", {"teacher"}},
        {"t.arabic",
         "ليلى منصور",
         "Layla Mansour",
         "0790000103",
         "layla@nakheel.example",
         {"teacher"}},
        {"p.two",
         "أحمد الكردي",
         "Ahmad Al-Kurdi",
         "0790000201",
         "ahmad.kurdi@mail.example",
         {"parent"}},
        {"p.one", "نور الحسيني", "Nour Al-Husseini", "0790000202", nullptr, {"parent"}},
        {"p.none", "باسل عوض", "Basel Awad", "0790000203", nullptr, {"parent"}},
        {"p.temp", "هبة الزعبي", "Hiba Al-Zoubi", "0790000204", nullptr, {"parent"}, true},
        {"s.layan", "ليان الحسيني", "Layan Al-Husseini", nullptr, nullptr, {"student"}},
    };
    return list;
}

// One seeded student. section, account and each entry of parents are keys resolved through
// seed()'s section and user maps. A null account leaves the student without a sign-in, and an
// empty parents list writes no guardian rows.
struct Pupil {
    const char *first;
    const char *firstEn;
    const char *family;
    const char *familyEn;
    const char *number;
    const char *section;  // key of the section
    const char *birth;
    char gender;
    const char *account;  // key of their own account, if any
    std::vector<const char *> parents;
};

const std::vector<Pupil> &pupils() {
    static const std::vector<Pupil> list = {
        {"يوسف",
         "Yousef",
         "الكردي",
         "Al-Kurdi",
         "20240101",
         "5a",
         "2014-03-12",
         'm',
         nullptr,
         {"p.two"}},
        {"مريم",
         "Maryam",
         "الكردي",
         "Al-Kurdi",
         "20220315",
         "7a",
         "2012-07-02",
         'f',
         nullptr,
         {"p.two"}},
        {"ليان",
         "Layan",
         "الحسيني",
         "Al-Husseini",
         "20230107",
         "6a",
         "2013-01-25",
         'f',
         "s.layan",
         {"p.one"}},
        {"كريم",
         "Karim",
         "الزعبي",
         "Al-Zoubi",
         "20240122",
         "5b",
         "2014-09-30",
         'm',
         nullptr,
         {"p.temp"}},
        {"جود", "Joud", "عوض", "Awad", "20240140", "5b", "2014-05-04", 'f', nullptr, {}},
        {"آدم", "Adam", "السعدي", "Al-Saadi", "20240103", "5a", "2014-02-18", 'm', nullptr, {}},
        {"تالا", "Tala", "النجار", "Al-Najjar", "20240104", "5a", "2014-11-07", 'f', nullptr, {}},
        {"زيد",
         "Zaid",
         "البرغوثي",
         "Al-Barghouthi",
         "20240125",
         "5b",
         "2014-06-21",
         'm',
         nullptr,
         {}},
        {"سلمى", "Salma", "الشريف", "Al-Sharif", "20230110", "6a", "2013-04-15", 'f', nullptr, {}},
        {"حمزة", "Hamza", "العلي", "Al-Ali", "20230111", "6a", "2013-08-09", 'm', nullptr, {}},
        {"لين", "Leen", "خليل", "Khalil", "20220318", "7a", "2012-12-01", 'f', nullptr, {}},
        {"عمر", "Omar", "الطويل", "Al-Tawil", "20220319", "7a", "2012-10-19", 'm', nullptr, {}},
    };
    return list;
}

// The school year that holds the day: one that starts in September, or the one before.
std::string schoolYearStart(DayNumber today) {
    // Takes year and month from the yyyy-MM-dd text. January to July belong to the year that began
    // the autumn before, so a March day of year Y gives Y-1, while August onward gives Y itself.
    const auto text = formatDay(today);
    const int year = std::stoi(text.substr(0, 4));
    const int month = std::stoi(text.substr(5, 2));
    return std::to_string(month < 8 ? year - 1 : year);
}

}  // namespace

// Built once and never read from the database. Nothing here derives it from people(), so its
// logins and notes match the roster only as long as both lists agree.
const std::vector<Account> &accounts() {
    static const std::vector<Account> list = {
        {"administrator", "admin@nakheel.example", "د. هالة صالح (Dr. Hala Saleh)",
         "second factor: TOTP"},
        {"office staff", "0790000002", "خالد العمري (Khaled Al-Omari)", ""},
        {"nurse", "0790000003", "منى يوسف (Mona Youssef)", ""},
        {"canteen", "0790000004", "فادي نصّار (Fadi Nassar)", ""},
        {"counsellor", "0790000005", "رنا عيسى (Rana Issa)", ""},
        {"driver", "0790000006", "محمود قاسم (Mahmoud Qasem)",
         "the desktop program refuses the driver's screens"},
        {"teacher (maths, homeroom 5 A)", "0790000101", "سارة الخطيب (Sarah Al-Khatib)", ""},
        {"teacher (science, English, homeroom 6 A)", "0790000102", "عمر حداد (Omar Haddad)", ""},
        {"teacher (Arabic, Islamic, social studies)", "0790000103", "ليلى منصور (Layla Mansour)",
         ""},
        {"parent of two", "0790000201", "أحمد الكردي (Ahmad Al-Kurdi)",
         "Yousef (5 A) and Maryam (7 A)"},
        {"parent of one", "0790000202", "نور الحسيني (Nour Al-Husseini)", "Layan (6 A)"},
        {"parent, children not linked yet", "0790000203", "باسل عوض (Basel Awad)", ""},
        {"parent, temporary password", "0790000204", "هبة الزعبي (Hiba Al-Zoubi)",
         "must choose a password; Karim (5 B)"},
        {"student", "20230107", "ليان الحسيني (Layan Al-Husseini)",
         "signs in with the student number"},
    };
    return list;
}

// True only when the count row comes back and is zero; a failed step reads as not empty.
bool isEmpty(Context &ctx) {
    auto conn = ctx.db.conn();
    auto q = conn.query("SELECT COUNT(*) FROM users");
    return q.step() && q.i64(0) == 0;
}

// Returns the admin's recovery codes, which exist in plain form only in this result. Every row is
// written before the single commit at the end.
Seeded seed(Context &ctx, const std::string &password) {
    const auto now = ctx.now();
    // Hashing is the slow part of seeding: two at a time, each with its own salt.
    std::vector<std::string> hashes(people().size());
    {
        // Worker w hashes indexes w, w+2, and so on, so with fourteen people each thread does
        // seven. The vector is sized beforehand, so the threads write disjoint slots and need no
        // lock.
        std::vector<std::thread> workers;
        for (size_t w = 0; w < 2; ++w)
            workers.emplace_back([&, w] {
                for (size_t i = w; i < hashes.size(); i += 2) hashes[i] = hashPassword(password);
            });
        // Both threads are joined before any row is written, so every hash is ready.
        for (auto &t : workers) t.join();
    }

    auto conn = ctx.db.conn();
    Tx tx(conn);
    Seeded seeded;
    // INSERT OR REPLACE lets these keys overwrite any values already stored under them.
    for (const auto &[k, v] : std::map<std::string, std::string>{
             {setting::schoolName, "مدرسة النخيل النموذجية"},
             {setting::schoolNameEn, "Al-Nakheel Model School"},
             {setting::schoolCode, kSchoolCode},
             {setting::appEnabled, "1"},
             {setting::studentAppEnabled, "1"},
             {setting::english, "1"},
         })
        conn.run("INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)", k, v);

    std::map<std::string, std::int64_t> user;
    for (size_t i = 0; i < people().size(); ++i) {
        const auto &p = people()[i];
        // Null phone or email pointers become std::nullopt, stored as NULL; both timestamps take
        // the same now.
        conn.run(
            "INSERT INTO users(name, name_en, phone, email, password_hash, must_change_password, "
            "created_at,"
            " password_changed_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
            p.name, p.nameEn, p.phone ? std::optional<std::string>(p.phone) : std::nullopt,
            p.email ? std::optional<std::string>(p.email) : std::nullopt, hashes[i],
            p.temporaryPassword, now, now);
        // Remembers the new row id under the person's key for roles, homerooms, teaching, students
        // and guardians.
        user[p.key] = conn.lastId();
        for (const char *role : p.roles)
            conn.run("INSERT INTO user_roles(user_id, role) VALUES(?, ?)", user[p.key], role);
    }

    std::map<int, std::int64_t> grade;
    for (const auto &[level, ar, en] :
         std::vector<std::tuple<int, const char *, const char *>>{{5, "الصف الخامس", "Grade 5"},
                                                                  {6, "الصف السادس", "Grade 6"},
                                                                  {7, "الصف السابع", "Grade 7"}}) {
        conn.run("INSERT INTO grades(level, name, name_en) VALUES(?, ?, ?)", level, ar, en);
        grade[level] = conn.lastId();
    }
    std::map<std::string, std::int64_t> section;
    for (const auto &[key, level, ar, en, homeroom, room] : std::vector<
             std::tuple<const char *, int, const char *, const char *, const char *, const char *>>{
             {"5a", 5, "أ", "A", "t.math", "101"},
             {"5b", 5, "ب", "B", "t.arabic", "102"},
             {"6a", 6, "أ", "A", "t.science", "201"},
             {"7a", 7, "أ", "A", "t.arabic", "301"}}) {
        // Homeroom teachers are looked up by key, so the users must already exist; t.arabic is the
        // homeroom teacher of both 5b and 7a.
        conn.run(
            "INSERT INTO sections(grade_id, name, name_en, homeroom_teacher_id, room) VALUES(?, ?, "
            "?, ?, ?)",
            grade[level], ar, en, user[homeroom], room);
        section[key] = conn.lastId();
    }

    std::map<std::string, std::int64_t> subject;
    for (const auto &[key, ar, en] :
         std::vector<std::tuple<const char *, const char *, const char *>>{
             {"math", "الرياضيات", "Mathematics"},
             {"arabic", "اللغة العربية", "Arabic"},
             {"english", "اللغة الإنجليزية", "English"},
             {"science", "العلوم", "Science"},
             {"islamic", "التربية الإسلامية", "Islamic Education"},
             {"social", "الدراسات الاجتماعية", "Social Studies"}}) {
        conn.run("INSERT INTO subjects(name, name_en) VALUES(?, ?)", ar, en);
        subject[key] = conn.lastId();
    }

    // Both terms follow the school year of today: the first runs September 1 to December 31 of the
    // start year, the second January 12 to June 15 of the next.
    const auto today = ctx.today();
    const auto year = schoolYearStart(today);
    const auto next = std::to_string(std::stoi(year) + 1);
    conn.run("INSERT INTO terms(name, name_en, starts_on, ends_on) VALUES(?, ?, ?, ?)",
             "الفصل الدراسي الأول", "First term", year + "-09-01", year + "-12-31");
    conn.run("INSERT INTO terms(name, name_en, starts_on, ends_on) VALUES(?, ?, ?, ?)",
             "الفصل الدراسي الثاني", "Second term", next + "-01-12", next + "-06-15");

    // Who teaches what where: maths by Sarah (not in 7 A), science and English by Omar
    // (not in 5 B), the humanities by Layla everywhere.
    const std::map<std::string, std::vector<std::pair<const char *, const char *>>> teaching = {
        {"5a",
         {{"math", "t.math"},
          {"science", "t.science"},
          {"english", "t.science"},
          {"arabic", "t.arabic"},
          {"islamic", "t.arabic"},
          {"social", "t.arabic"}}},
        {"5b",
         {{"math", "t.math"},
          {"arabic", "t.arabic"},
          {"islamic", "t.arabic"},
          {"social", "t.arabic"}}},
        {"6a",
         {{"math", "t.math"},
          {"science", "t.science"},
          {"english", "t.science"},
          {"arabic", "t.arabic"},
          {"islamic", "t.arabic"},
          {"social", "t.arabic"}}},
        {"7a",
         {{"science", "t.science"},
          {"english", "t.science"},
          {"arabic", "t.arabic"},
          {"islamic", "t.arabic"},
          {"social", "t.arabic"}}},
    };
    // std::map iterates keys in sorted order, so rows go in for 5a, 5b, 6a, then 7a.
    for (const auto &[sec, list] : teaching)
        for (const auto &[subj, teacher] : list)
            conn.run("INSERT INTO teaching(teacher_id, section_id, subject_id) VALUES(?, ?, ?)",
                     user[teacher], section[sec], subject[subj]);

    // Period ids in period-number order; the index p below walks this vector.
    std::vector<std::int64_t> periods;
    for (const auto &[n, from, to] :
         std::vector<std::tuple<int, const char *, const char *>>{{1, "07:45", "08:30"},
                                                                  {2, "08:35", "09:20"},
                                                                  {3, "09:25", "10:10"},
                                                                  {4, "10:30", "11:15"},
                                                                  {5, "11:20", "12:05"},
                                                                  {6, "12:10", "12:55"}}) {
        conn.run("INSERT INTO periods(number, starts_at, ends_at) VALUES(?, ?, ?)", n, from, to);
        periods.push_back(conn.lastId());
    }
    // Lessons that no demo account teaches fill the periods the three teachers cannot.
    std::vector<std::int64_t> fillers;
    // Inserted after the six core subjects and kept out of the subject map, so they only appear as
    // teacherless timetable fillers.
    for (const auto &[ar, en] : std::vector<std::pair<const char *, const char *>>{
             {"التربية الفنية", "Art"},
             {"التربية الرياضية", "Physical Education"},
             {"الحاسوب", "Computing"}}) {
        conn.run("INSERT INTO subjects(name, name_en) VALUES(?, ?)", ar, en);
        fillers.push_back(conn.lastId());
    }
    // The school week runs Sunday to Thursday. Each period gives every section the subject it
    // has had least of (against a weekly share), once a day at most, and never puts a teacher
    // in two rooms at once.
    const std::map<std::string, int> share = {{"math", 5},    {"arabic", 5},  {"english", 5},
                                              {"science", 5}, {"islamic", 3}, {"social", 3}};
    // Weekday numbers in filling order. With Monday as 1 and Sunday as 7, d = 0 is Sunday and d =
    // 4 is Thursday.
    const int week[] = {7, 1, 2, 3, 4};
    std::vector<std::string> sectionKeys;
    for (const auto &[sec, _] : teaching) sectionKeys.push_back(sec);
    // used counts each section's lessons per subject over the whole week; fillerTurn rotates the
    // fillers per section.
    std::map<std::string, std::map<std::string, int>> used;
    std::map<std::string, size_t> fillerTurn;
    // Each section has 5 days × 6 periods = 30 slots. 5a's shares add to 26, so at least 4 slots
    // go to fillers. 5b teaches only four subjects, 5 + 5 + 3 + 3 = 16, leaving at least 14.
    for (int d = 0; d < 5; ++d) {
        // Reset each day, so a subject appears at most once a day per section.
        std::map<std::string, std::set<std::string>> todays;
        for (int p = 0; p < static_cast<int>(periods.size()); ++p) {
            // Reset each period: a teacher can be claimed by only one section per period.
            std::set<std::string> busy;
            for (size_t k = 0; k < sectionKeys.size(); ++k) {
                // Rotates which section picks first, so the same one does not always win a
                // contested teacher. On day 0, period 1 the order starts at 5b.
                const auto &sec =
                    sectionKeys[(k + static_cast<size_t>(d + p)) % sectionKeys.size()];
                const auto &list = teaching.at(sec);
                std::optional<std::tuple<double, size_t, size_t>> best;  // load, turn, index
                for (size_t i = 0; i < list.size(); ++i) {
                    const auto &[subj, teacher] = list[i];
                    if (busy.contains(teacher) || todays[sec].contains(subj)) continue;
                    const double load = used[sec][subj] / static_cast<double>(share.at(subj));
                    // A load of 1 means the weekly share is used up; maths at 5 per week stops
                    // after five lessons.
                    if (load >= 1) continue;
                    // Ties in load are broken by a position that shifts with day and period. For
                    // 5a (six subjects) on day 1, period 0, subject i gets order (i + 2) % 6, so
                    // index 4 comes first.
                    const auto order = (i + static_cast<size_t>(d * 2 + p)) % list.size();
                    const std::tuple candidate{load, order, i};
                    // Tuples compare element by element: the lowest load wins, then the lowest
                    // order. Orders are distinct within a list, so the index only identifies the
                    // winner.
                    if (!best || candidate < *best) best = candidate;
                }
                // The filler turn advances on every slot, filled or not. Which filler lands in a
                // gap therefore depends on how many slots the section has had so far. The filler
                // is replaced below when a subject was found.
                std::int64_t subjectId = fillers[fillerTurn[sec]++ % fillers.size()];
                std::optional<std::int64_t> teacherId;
                // Claims the teacher for this period and the subject for today before the next
                // section picks.
                if (best) {
                    const auto &[subj, teacher] = list[std::get<2>(*best)];
                    busy.insert(teacher);
                    todays[sec].insert(subj);
                    ++used[sec][subj];
                    subjectId = subject[subj];
                    teacherId = user[teacher];
                }
                // teacherId stays empty for fillers, and the room is copied from the section's own
                // row by subquery.
                conn.run(
                    "INSERT INTO timetable(section_id, weekday, period_id, subject_id, teacher_id, "
                    "room) VALUES(?, ?, ?, ?, ?, (SELECT room FROM sections WHERE id = ?))",
                    section[sec], week[d], periods[static_cast<size_t>(p)], subjectId, teacherId,
                    section[sec]);
            }
        }
    }

    // Full names join first and family name with one space; the gender char becomes a one-letter
    // string.
    for (const auto &s : pupils()) {
        const std::string name = std::string(s.first) + " " + s.family;
        const std::string nameEn = std::string(s.firstEn) + " " + s.familyEn;
        conn.run(
            "INSERT INTO students(user_id, student_number, first_name, first_name_en, name, "
            "name_en, section_id,"
            " birth_date, gender) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
            s.account ? std::optional<std::int64_t>(user[s.account]) : std::nullopt, s.number,
            s.first, s.firstEn, name, nameEn, section[s.section], s.birth,
            std::string(1, s.gender));
        const auto id = conn.lastId();
        // Each listed parent key becomes a guardian row pointing at the student just inserted.
        for (const char *parent : s.parents)
            conn.run("INSERT INTO guardians(parent_id, student_id, relation) VALUES(?, ?, ?)",
                     user[parent], id, "parent");
    }

    // The dated records are laid out around today and rely on the users, sections and students
    // above. The day is stored so that moveToToday can later tell how far to shift them.
    seedRecords(conn, today, now);
    conn.run("INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)", kDemoDaySetting,
             formatDay(today));

    (void)enableTotp(conn, ctx.secrets, user["admin"]);
    seeded.recoveryCodes = newRecoveryCodes(conn, user["admin"]);
    tx.commit();
    // Runs after the commit so the cached settings pick up the school rows written above.
    ctx.settings.reload();
    return seeded;
}

std::string secondFactorSecret(Context &ctx) {
    auto conn = ctx.db.conn();
    std::int64_t id = 0;
    {
        // Finds the second-factor account by its e-mail, returning empty when no such user exists.
        // The query is scoped so that it is finished before conn is used again.
        auto q = conn.query("SELECT id FROM users WHERE email = ?", kSecondFactorLogin);
        if (!q.step()) return {};
        id = q.i64(0);
    }
    return totpSecretOf(conn, ctx.secrets, id);
}

}  // namespace pelorin::demo
