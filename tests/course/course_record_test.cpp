// What the course record lets an instructor trust: every answer under its right question whichever
// copies were collected, who is missing, copies that disagree, and records of other versions.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "course/class_files.h"
#include "course/course_program.h"
#include "course/course_store.h"
#include "course/csv.h"
#include "course/shared_postgres.h"

namespace labdesk::course {
namespace {

namespace fs = std::filesystem;

// Di Eve's bank: two marked questions, then an unmarked one. The master file's question-number
// line of the third still says 20, as the program has always written it.
const std::vector<std::u16string> kMarkedBank = {u"001.  Marked",
                                                 u"",
                                                 u"`q010 Ten?",
                                                 u"",
                                                 u"`q020 Twenty?",
                                                 u"",
                                                 u"Unmarked third question.",
                                                 u""};
// This is the same bank as kMarkedBank, saved as a file with LF line ends for `--bank`. The third
// question has no `q line, and the first test expects its answer numbered 3 with this bank and
// unnumbered without it.
constexpr const char* kMarkedBankFile =
    "001.  Marked\n\n`q010 Ten?\n\n`q020 Twenty?\n\nUnmarked third question.\n";

// This base is shared by both record suites: CourseProgramTest's folder and program runner, plus
// the ClassFiles the tests collect from.
class CourseRecordTest : public testing::CourseProgramTest {
 protected:
  // Adds one run of Di Eve on the marked bank to classFiles, answering "ten", "twenty" and "three"
  // in turn. Each answer is preceded by a call to `next`.
  void runDi() {
    classFiles.run(u"Di Eve", u"DE", kMarkedBank, u"12-09-2026", u"10:00:00", [&](auto& w) {
      for (const char16_t* answer : {u"ten", u"twenty", u"three"}) {
        classFiles.next(w);
        classFiles.respond(w, u"10:01:00", answer);
      }
    });
  }

  // The cells of one column of a CSV, header line included.
  static std::vector<std::string> column(const std::string& csv, std::size_t index) {
    // Yields one cell per CSV record. A record with too few fields gives an empty cell, so the
    // result always has as many entries as the CSV has records, header included.
    std::vector<std::string> cells;
    for (const CsvRecord& record : readCsv(csv)) {
      cells.push_back(index < record.fields.size() ? record.fields[index] : "");
    }
    return cells;
  }

  // Returns each record whose first field is exactly `name`, joined with a '|' after every field.
  // So "Di Eve,DE,001" becomes "Di Eve|DE|001|", and an empty field shows as "||". Records with no
  // fields are skipped.
  static std::vector<std::string> rowsWith(const std::string& csv, const std::string& name) {
    std::vector<std::string> rows;
    for (const CsvRecord& record : readCsv(csv)) {
      if (!record.fields.empty() && record.fields.front() == name) {
        std::string row;
        for (const std::string& field : record.fields) row += field + "|";
        rows.push_back(row);
      }
    }
    return rows;
  }

  testing::ClassFiles classFiles;
};

// The course record's behaviour in either store.
class CourseRecord : public ::testing::TestWithParam<testing::Store>, public CourseRecordTest {
 protected:
  // The course record of this name in the store under test, made empty when first named.
  std::string db(const std::string& name) {
    // `operator[]` inserts an empty string the first time a name is used, so an empty value means
    // no record has been made yet. SQLite gets a file name relative to the test folder, where the
    // program runs; PostgreSQL gets a new database. Later calls with the same name return that
    // same record, so the commands of one test share it.
    std::string& made = records_[name];
    if (made.empty()) {
      made = GetParam() == testing::Store::sqlite ? name + ".sqlite"
                                                  : testing::newPostgresDatabase(name);
    }
    return made;
  }

 private:
  std::map<std::string, std::string> records_;
};

// What only the SQLite file has: its versions before the second, and its file lock.
class SqliteRecord : public ::testing::Test, public CourseRecordTest {};

// The same run is collected five ways. The send file alone, the master alone, both in one collect,
// or both in two collects in either order must all number the answers alike.
TEST_P(CourseRecord, AnAnswerIsNumberedByItsOwnQuestionLineWhicheverCopiesAreCollected) {
  runDi();
  writeFile(at("bank.txt"), kMarkedBankFile);
  const std::string master = classFiles.path("masterFile_Di_Eve.txt");
  const std::string send = classFiles.path("send_1209Di_Eve.txt");
  const std::vector<std::vector<std::string>> collects[] = {
      {{send}}, {{master}}, {{master, send}}, {{send}, {master}}, {{master}, {send}}};
  int number = 0;
  for (const auto& steps : collects) {
    // Each way gets a fresh record (case1 to case5), so answers from one way never reach another's
    // export.
    const std::string record = db("case" + std::to_string(++number));
    SCOPED_TRACE(record);
    for (const std::vector<std::string>& files : steps) {
      std::vector<std::string> arguments = {"collect", "--db", record, "--bank", "bank.txt"};
      arguments.insert(arguments.end(), files.begin(), files.end());
      const testing::ProgramRun collected = run(arguments);
      // `ASSERT` ends the test if a collect fails, since the exports below would then only repeat
      // the failure.
      ASSERT_EQ(collected.status, 0) << collected.err;
    }
    const testing::ProgramRun exported = run({"export", "--csv", "long", "--db", record});
    // Column 3 of the long export is the question number. The two marked answers take 10 and 20
    // from their `q010 and `q020 lines; the unmarked third takes 3.
    EXPECT_EQ(column(exported.out, 3), (std::vector<std::string>{"question", "10", "20", "3"}));
    const testing::ProgramRun wide = run({"export", "--csv", "wide", "--db", record});
    // A wide row is name, initials, assignment, then one answer per question column, in the
    // header's order 10, 20, 3.
    EXPECT_EQ(rowsWith(wide.out, "Di Eve"),
              std::vector<std::string>{"Di Eve|DE|001|ten|twenty|three|"});
    // The header is followed by a title row that puts each question's text under its number. Rows
    // end in CRLF.
    EXPECT_TRUE(
        wide.out.starts_with("name,initials,assignment,10,20,3\r\n"
                             "Assignment 001: Marked,,,Ten?,Twenty?,Unmarked third "
                             "question.\r\n"))
        << wide.out;
  }

  // With no bank of hers installed the marked answers keep their numbers, and the other is
  // kept without one (the instructor's assignment 1 is the built-in one, which lacks it).
  ASSERT_EQ(run({"collect", "--db", db("nobank"), send}).status, 0);
  // The "nobank" record was collected without `--bank`, so only the `q lines can give numbers.
  const testing::ProgramRun exported = run({"export", "--csv", "long", "--db", db("nobank")});
  EXPECT_EQ(column(exported.out, 3), (std::vector<std::string>{"question", "10", "20", ""}));
}

TEST_P(CourseRecord, TheRosterShowsWhoIsMissingAndWhoIsNotOnIt) {
  runDi();
  writeFile(at("roster.csv"),
            "Name,Initials,Student ID,E-mail\r\n"
            "\"Chen, Bo Q\",BC,1002,bo@example.org\r\n"
            "Ann Lee,AL,1001,ann@example.org\r\n"
            "Cy Diaz,CD,1003,cy@example.org\r\n");
  const testing::ProgramRun collected =
      run({"collect", "--db", db("course"), "--roster", "roster.csv", classFiles.folder()});
  EXPECT_EQ(collected.status, 0);
  // Two warnings and no error, so the collect still exits 0 and the closing count reads "0 errors,
  // 2 warnings".
  EXPECT_EQ(collected.err,
            "roster.csv:4: warning: nothing collected from Cy Diaz\n"
            "roster.csv: warning: Di Eve handed in record files but is not on the roster\n"
            "labdesk-course collect: 0 errors, 2 warnings\n");

  // The roster is kept: a later export shows Cy, who handed in nothing, against every question.
  const testing::ProgramRun status = run({"export", "--csv", "status", "--db", db("course")});
  ASSERT_EQ(status.status, 0) << status.err;
  // Cy has one status row per question of every assignment the record knows: 5 built-in plus 3
  // from Di's bank gives 8.
  const std::vector<std::string> cy = rowsWith(status.out, "Cy Diaz");
  // The five questions of the built-in assignment and the three of Di's bank, which its
  // marked answers and its unmarked line bring in.
  ASSERT_EQ(cy.size(), 8u) << status.out;
  // A status row is name, initials, assignment, question, state, roster note, then the question's
  // text.
  EXPECT_EQ(cy.front(),
            "Cy Diaz|CD|001|1|missing|handed in nothing|Plug the tube in your bottle and suspend "
            "the bottle from a rubber band using paper clips.  Measure the length of the rubber "
            "band when water depth is 0 cm, 4 cm, 8 cm,  12 cm and 16 cm.|");
  // The first 44 characters stop just after the roster note, so the long question text that
  // follows is not compared. Ann answered question 1 in two runs.
  EXPECT_EQ(rowsWith(status.out, "Ann Lee").front().substr(0, 44),
            "Ann Lee|AL|001|1|answered 2 times|on roster|");
  // Di answered only her own bank's questions, so built-in question 1 of assignment 001 shows her
  // as missing. She also has no roster entry: 38 characters reach "not on roster|".
  EXPECT_EQ(rowsWith(status.out, "Di Eve").front().substr(0, 38),
            "Di Eve|DE|001|1|missing|not on roster|");

  const testing::ProgramRun wide = run({"export", "--csv", "wide", "--db", db("course")});
  // In the wide table, Cy's first answer cell carries the note and every other cell is empty.
  EXPECT_EQ(rowsWith(wide.out, "Cy Diaz"),
            std::vector<std::string>{"Cy Diaz|CD|001|handed in nothing|||||||||"});

  // The report is written into the folder "report" inside the test folder, with index.html as its
  // front page.
  ASSERT_EQ(run({"report", "report", "--db", db("course")}).status, 0);
  const std::string index = contentOf(at("report/index.html"));
  EXPECT_NE(index.find("3 students handed in record files; 1 on the roster handed in nothing; 1 "
                       "not on the roster."),
            std::string::npos)
      << index;
  EXPECT_NE(index.find("Cy Diaz (CD)</a> <span class=\"warn\">(handed in nothing)</span>"),
            std::string::npos);
  EXPECT_NE(index.find("Di Eve (DE)</a> <span class=\"warn\">(not on the roster)</span>"),
            std::string::npos);
}

TEST_P(CourseRecord, AWideTableIsOfOneAssignment) {
  // Ann's run of assignment 002 has one question with no `q line.
  classFiles.run(
      u"Ann Lee", u"AL", {u"002.  Springs", u"", u"How far did it stretch?", u""}, u"12-10-2026",
      u"09:00:00",
      [&](auto& w) {
        classFiles.next(w);
        classFiles.respond(w, u"09:01:00", u"4 cm");
      },
      u"2");
  ASSERT_EQ(run({"collect", "--db", db("course"), classFiles.folder()}).status, 0);
  const testing::ProgramRun mixed = run({"export", "--csv", "wide", "--db", db("course")});
  // A record holding two assignments cannot make one wide table. That is a usage error, status 2,
  // listing the assignments found and writing nothing to standard output.
  EXPECT_EQ(mixed.status, 2);
  EXPECT_EQ(mixed.err,
            "labdesk-course export: the course record holds assignments 001, 002; choose one "
            "with --assignment N\n");
  EXPECT_EQ(mixed.out, "");
  const testing::ProgramRun second =
      run({"export", "--csv", "wide", "--assignment", "2", "--db", db("course")});
  EXPECT_EQ(second.status, 0) << second.err;
  // No bank for assignment 2 is installed: its answers are grouped by the question's text.
  EXPECT_TRUE(
      second.out.starts_with("name,initials,assignment,?1\r\nAssignment 002,,,How far "
                             "did it stretch?\r\n"))
      << second.out;
  // Ann's single answer sits under the one question column.
  EXPECT_EQ(rowsWith(second.out, "Ann Lee"), std::vector<std::string>{"Ann Lee|AL|002|4 cm|"});
}

TEST_P(CourseRecord, CopiesThatDisagreeAreToldAtCollectAndInTheReport) {
  // Ann's send file of her first day, edited after the run.
  std::string edited = classFiles.bytes("send_1207Ann_Lee.txt");
  // Replaces exactly three characters, "1.2" with "1.3", in one answer, so that answer in the send
  // file no longer matches the master file's copy of the same run.
  const std::size_t at12 = edited.find("1.2 cm for every");
  ASSERT_NE(at12, std::string::npos);
  edited.replace(at12, 3, "1.3");
  fs::create_directories(at("hand-ins"));
  writeFile(at("hand-ins/send_1207Ann_Lee.txt"), edited);
  // The master file is copied in twice with the same bytes under two names, so one of them should
  // be passed over.
  fs::copy_file(classFiles.path("masterFile_Ann_Lee.txt"), at("hand-ins/masterFile_Ann_Lee.txt"));
  // The same master file sent twice.
  fs::copy_file(classFiles.path("masterFile_Ann_Lee.txt"),
                at("hand-ins/masterFile_Ann_Lee (1).txt"));
  const testing::ProgramRun collected = run({"collect", "--db", db("course"), "hand-ins"});
  EXPECT_EQ(collected.status, 0);
  // The warning names the edited send file and the line of the changed response.
  EXPECT_NE(collected.err.find(
                "hand-ins/send_1207Ann_Lee.txt:7: warning: this response to \"Plug the tube"),
            std::string::npos)
      << collected.err;
  // The master copy cited is the "(1)" one. The plain-named file was passed over as a duplicate,
  // and that is reported on standard output, not as a warning.
  EXPECT_NE(
      collected.err.find(
          "differs from the master file's copy (hand-ins/masterFile_Ann_Lee (1).txt:7) in Ann "
          "Lee's run of assignment 001 on 2026-12-07 14:03:27: one of the files was edited "
          "or damaged after the run; both are kept\n"),
      std::string::npos)
      << collected.err;
  EXPECT_NE(collected.out.find("passed over hand-ins/masterFile_Ann_Lee.txt: the same bytes as "
                               "hand-ins/masterFile_Ann_Lee (1).txt\n"),
            std::string::npos)
      << collected.out;

  // Both versions are kept: with her next day's, three answers to question 1.
  const testing::ProgramRun status = run({"export", "--csv", "status", "--db", db("course")});
  // Both the edited answer and the master's answer are kept, and her next day's answer adds a
  // third.
  EXPECT_NE(status.out.find("Ann Lee,AL,001,1,answered 3 times,"), std::string::npos);

  ASSERT_EQ(run({"report", "report", "--db", db("course")}).status, 0);
  const std::string index = contentOf(at("report/index.html"));
  // The report lists the same disagreement in its own section, with the quotation mark escaped as
  // &quot;.
  EXPECT_NE(index.find("<h2>Disagreements</h2>"), std::string::npos);
  EXPECT_NE(index.find("hand-ins/send_1207Ann_Lee.txt:7: this response to &quot;Plug the tube"),
            std::string::npos)
      << index;
}

TEST_P(CourseRecord, AFileReSavedAsUtf8IsToldWithItsName) {
  // An editor's "save as UTF-8" of the send file: the dash (0x96 in Windows-1252) becomes three
  // bytes, and the line ends LF.
  std::string resaved = classFiles.bytes("send_1207Ann_Lee.txt");
  // The first line is kept byte for byte, CRLF included; only the body after it is converted.
  const std::size_t firstLineEnd = resaved.find("\r\n") + 2;
  std::string body = resaved.substr(firstLineEnd);
  std::string converted;
  for (const char c : body) {
    // Each 0x96 byte becomes the three-byte sequence and every CR is dropped, turning CRLF line
    // ends into LF.
    if (c == '\x96') {
      converted += "\xE2\x80\x93";
    } else if (c != '\r') {
      converted += c;
    }
  }
  writeFile(at("send_1207Ann_Lee.txt"), resaved.substr(0, firstLineEnd) + converted);
  const testing::ProgramRun collected =
      run({"collect", "--db", db("course"), "send_1207Ann_Lee.txt"});
  // The warning names the file and a line within it, and points to the encoding it expected.
  EXPECT_NE(collected.err.find("send_1207Ann_Lee.txt:13: warning: this file was re-saved as "
                               "UTF-8 (labdesk writes Windows-1252)"),
            std::string::npos)
      << collected.err;
  // The student's own copy tells nothing of the kind.
  const testing::ProgramRun own =
      run({"collect", "--db", db("own"), classFiles.path("send_1207Ann_Lee.txt")});
  // The untouched copy is collected with no warning at all.
  EXPECT_EQ(own.err, "labdesk-course collect: 0 errors, 0 warnings\n");
}

TEST_F(SqliteRecord, ARecordOfVersion1IsMigratedAndANewerOneRefused) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(at("old.sqlite").c_str(), &db), SQLITE_OK);
  // Builds a version 1 record by hand: the old schema, one file row, one entry and user_version 1.
  // The entry's question number is NULL; only its "`q010 Ten?" line carries 10.
  const std::string old = std::string(kSchemaVersion1) +
                          "INSERT INTO files VALUES (1, x'01', 'send_1209Di_Eve.txt', 'send', "
                          "'2026-12-09 10:00:00');"
                          "INSERT INTO entries VALUES (1, x'02', 'Di Eve', 'DE', '001', NULL, "
                          "'`q010 Ten?', 'response', '2026-12-09', '10:01:00', 'ten', 1, 7);"
                          "PRAGMA user_version = 1;";
  ASSERT_EQ(sqlite3_exec(db, old.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  const testing::ProgramRun exported = run({"export", "--csv", "long", "--db", "old.sqlite"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  // The export reads the old record and shows 10 for the entry whose stored number was NULL.
  EXPECT_NE(exported.out.find("Di Eve,DE,001,10,response,2026-12-09,10:01:00,`q010 Ten?,ten\r\n"),
            std::string::npos)
      << exported.out;
  ASSERT_EQ(sqlite3_open(at("old.sqlite").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* version = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr);
  ASSERT_EQ(sqlite3_step(version), SQLITE_ROW);
  // The export left the file at the current schema version.
  EXPECT_EQ(sqlite3_column_int(version, 0), kSchemaVersion);
  sqlite3_finalize(version);
  // Every later version's tables are there: the marks and the bank of comments.
  sqlite3_stmt* tables = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                     "('marks', 'points_possible', 'comment_bank')",
                     -1, &tables, nullptr);
  ASSERT_EQ(sqlite3_step(tables), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(tables, 0), 3);
  sqlite3_finalize(tables);
  // Marking the file one version past the current one makes it look written by a newer program.
  const std::string next = std::to_string(kSchemaVersion + 1);
  ASSERT_EQ(sqlite3_exec(db, ("PRAGMA user_version = " + next).c_str(), nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  const testing::ProgramRun newer = run({"export", "--csv", "long", "--db", "old.sqlite"});
  // A newer record is an error, status 1, naming both versions; it is not a usage error.
  EXPECT_EQ(newer.status, 1);
  EXPECT_EQ(newer.err, "old.sqlite: error: old.sqlite is a course record of version " + next +
                           "; this labdesk-course reads version " + std::to_string(kSchemaVersion) +
                           " and older: use the newer labdesk-course that wrote it\n"
                           "labdesk-course export: 1 error, 0 warnings\n");
}

TEST_F(SqliteRecord, ACollectWaitsForAnotherThatHoldsTheRecord) {
  ASSERT_EQ(
      run({"collect", "--db", "course.sqlite", classFiles.path("send_1207Bo_Chen.txt")}).status, 0);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(at("course.sqlite").c_str(), &db), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock. The thread commits after 1.5 s, well inside the 30 s the
  // program waits. The connection is closed only after `join`, so the COMMIT runs on an open
  // handle.
  ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread release([db] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  });
  const testing::ProgramRun waited = run({"collect", "--db", "course.sqlite", classFiles.folder()});
  release.join();
  sqlite3_close(db);
  EXPECT_EQ(waited.status, 0) << waited.err;
  // The collect says once that it is waiting, then finishes with no warning.
  EXPECT_EQ(waited.err,
            "labdesk-course collect: course.sqlite is busy with another command; waiting up to "
            "30 s\nlabdesk-course collect: 0 errors, 0 warnings\n");
}

// A FIFO and a path that does not exist are both refused by each of the three commands. The status
// is 2, and the message names the command and the bank.
TEST_F(SqliteRecord, ABankThatIsNeitherAFileNorAFolderIsAUsageError) {
  ASSERT_EQ(::mkfifo(at("fifo.txt").c_str(), 0600), 0);
  for (const char* bank : {"fifo.txt", "missing.txt"}) {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"collect", classFiles.folder()},
          std::vector<std::string>{"export", "--csv", "long"},
          std::vector<std::string>{"report", "report"}}) {
      std::vector<std::string> arguments = command;
      arguments.insert(arguments.end(), {"--bank", bank});
      const testing::ProgramRun ran = run(arguments);
      EXPECT_EQ(ran.status, 2) << bank << " " << command.front();
      EXPECT_EQ(ran.err, "labdesk-course " + command.front() +
                             ": --bank takes a bank file or a folder of them; " + bank +
                             " is neither\n");
    }
  }
}

// A record that is no regular file is refused at once, never waited on; one that is written is
// never written through a symbolic link.
TEST_F(SqliteRecord, ARecordThatIsNoRegularFileOrALinkIsRefused) {
  ASSERT_EQ(::mkfifo(at("fifo.sqlite").c_str(), 0600), 0);
  ASSERT_EQ(run({"collect", "--db", "real.sqlite", classFiles.folder()}).status, 0);
  // The link target is relative, so it resolves to real.sqlite in the same folder.
  ASSERT_EQ(::symlink("real.sqlite", at("link.sqlite").c_str()), 0);
  struct Case {
    std::vector<std::string> arguments;
    std::string why;
  };
  // "." is the test folder itself.
  const Case cases[] = {
      {{"export", "--csv", "long", "--db", "fifo.sqlite"}, "it is not a regular file"},
      {{"collect", "--db", "fifo.sqlite", classFiles.folder()}, "it is not a regular file"},
      {{"report", "out", "--db", "."}, "it is a folder"},
      {{"collect", "--db", "link.sqlite", classFiles.folder()}, "it is a symbolic link"},
  };
  for (const Case& c : cases) {
    const testing::ProgramRun ran = run(c.arguments);
    // Each refusal exits 1, with the reason after "cannot open the course database: ".
    EXPECT_EQ(ran.status, 1) << c.arguments.front();
    EXPECT_NE(ran.err.find(": cannot open the course database: " + c.why), std::string::npos)
        << ran.err;
  }
  // Read through the link, it is the record it names.
  EXPECT_EQ(run({"export", "--csv", "long", "--db", "link.sqlite"}).out,
            run({"export", "--csv", "long", "--db", "real.sqlite"}).out);
}

// A file that is no database is refused each time, and each time its connection is closed: the
// grading window goes on after a record it could not open.
TEST_F(SqliteRecord, AFileThatIsNoDatabaseIsRefusedAndLeavesNothingOpen) {
  writeFile(at("notes.txt"), "not a course record\n");
  // Counts this test process's own open descriptors, since Database is opened here in-process, not
  // through `run`. The iterator's own descriptor is counted the same way both times.
  const auto openFiles = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
  };
  const auto before = openFiles();
  // Ten failed opens, five in each mode, must leave the count unchanged, so no failed open leaves
  // a descriptor behind.
  for (int attempt = 0; attempt < 5; ++attempt) {
    for (const Database::Mode mode : {Database::Mode::readOnly, Database::Mode::write}) {
      EXPECT_THROW(Database(at("notes.txt"), mode), StoreError);
    }
  }
  EXPECT_EQ(openFiles(), before);
}

// Each CourseRecord test runs once on SQLite and once on PostgreSQL, named by storeName.
INSTANTIATE_TEST_SUITE_P(Stores, CourseRecord,
                         ::testing::Values(testing::Store::sqlite, testing::Store::postgres),
                         testing::storeName);

}  // namespace
}  // namespace labdesk::course
