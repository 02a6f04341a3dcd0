// labdesk-course mark and marks, in either store: a mark saved at once with its grader and
// version, another grader's change never saved over, and what is marked and what is not.
#include "course/marks.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "course/class_files.h"
#include "course/course_program.h"
#include "course/csv.h"
#include "course/shared_postgres.h"
#include "support/fixtures.h"

namespace labdesk::course {
namespace {

// Runs each test once per store. The constructor picks a SQLite file or a new PostgreSQL database
// and collects the class files into it, so every test starts from the same collected class.
class Marking : public ::testing::TestWithParam<testing::Store>, public testing::CourseProgramTest {
 protected:
  Marking() {
    db_ = GetParam() == testing::Store::sqlite ? "course.sqlite"
                                               : testing::newPostgresDatabase("marks");
    const testing::ProgramRun collected = run({"collect", "--db", db_, classFiles.folder()});
    EXPECT_EQ(collected.status, 0) << collected.err;
  }

  testing::ProgramRun mark(std::vector<std::string> arguments) {
    // The shared options go in front, so each call names only the question, student and values it
    // tests.
    arguments.insert(arguments.begin(), {"mark", "--db", db_, "--assignment", "1"});
    return run(arguments);
  }

  // Each row of marks as "name|question|status|points|out_of|comment|grader|version".
  std::vector<std::string> marked() {
    const testing::ProgramRun listed = run({"marks", "--db", db_});
    EXPECT_EQ(listed.status, 0) << listed.err;
    std::vector<std::string> rows;
    for (const CsvRecord& record : readCsv(listed.out)) {
      const std::vector<std::string>& f = record.fields;
      // Rows without 11 fields, or not yet marked, are skipped, and fields 1, 2 and 9 are left out
      // of the joined row.
      if (f.size() != 11 || f[4] != "marked") continue;
      rows.push_back(f[0] + "|" + f[3] + "|" + f[4] + "|" + f[5] + "|" + f[6] + "|" + f[7] + "|" +
                     f[8] + "|" + f[10]);
    }
    return rows;
  }

  // The record as the store functions open it.
  std::string target() const { return GetParam() == testing::Store::sqlite ? at(db_) : db_; }

  // classFiles is a member, so its folder exists before the constructor body collects it.
  testing::ClassFiles classFiles;
  std::string db_;
};

// --if-version is the version the grader last saw, and 0 means no mark. The first save becomes
// version 1, and a save against an older version is refused with status 1 and changes nothing.
TEST_P(Marking, AMarkIsSavedAtOnceAndAnotherGradersChangeIsNeverSavedOver) {
  const testing::ProgramRun first =
      mark({"--question", "1", "--student", "Ann Lee", "--points", "4", "--out-of", "5",
            "--comment", "Show the units.", "--grader", "ann", "--if-version", "0"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "marked Ann Lee, assignment 001 question 1: 4 of 5 (version 1)\n");
  EXPECT_EQ(marked(), std::vector<std::string>{"Ann Lee|1|marked|4|5|Show the units.|ann|1"});

  // Tim saw no mark there (version 0): Ann's is kept, and he is shown it.
  const testing::ProgramRun late = mark({"--question", "1", "--student", "Ann Lee", "--points", "5",
                                         "--grader", "tim", "--if-version", "0"});
  EXPECT_EQ(late.status, 1);
  EXPECT_NE(late.err.find("Ann Lee's mark for question 1 is version 1 by now: 4 points, \"Show "
                          "the units.\", by ann at "),
            std::string::npos)
      << late.err;
  EXPECT_NE(late.err.find("nothing saved (give --if-version 1 to replace it)"), std::string::npos);
  EXPECT_EQ(marked(), std::vector<std::string>{"Ann Lee|1|marked|4|5|Show the units.|ann|1"});

  // Having seen it, he replaces it; a name written as the roster writes it is the same student.
  const testing::ProgramRun replaced = mark({"--question", "1", "--student", "lee, ann", "--points",
                                             "4.5", "--grader", "tim", "--if-version", "1"});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(marked(), std::vector<std::string>{"Ann Lee|1|marked|4.5|5||tim|2"});
}

TEST_P(Marking, TwoGradersAtOnceOneSavesAndOneIsRefused) {
  std::vector<pid_t> graders;
  for (const char* grader : {"ann", "tim"}) {
    // Both graders are started before either is waited for, each claiming version 0, so the store
    // must let one save and refuse the other.
    graders.push_back(
        start({"mark", "--db", db_, "--assignment", "1", "--question", "2", "--student", "Bo Chen",
               "--points", "3", "--grader", grader, "--if-version", "0"},
              at(std::string(grader) + ".out"), at(std::string(grader) + ".err")));
  }
  std::map<int, int> statuses;
  for (const pid_t grader : graders) {
    int status = 0;
    ::waitpid(grader, &status, 0);
    // A grader that did not exit normally is counted under -1, so a crash cannot pass as a
    // refusal.
    ++statuses[WIFEXITED(status) ? WEXITSTATUS(status) : -1];
  }
  EXPECT_EQ(statuses, (std::map<int, int>{{0, 1}, {1, 1}}));
  EXPECT_EQ(marked().size(), 1u);
}

TEST_P(Marking, WhatTheRecordDoesNotHoldIsAUsageError) {
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  // Each refusal is a usage error with status 2 and the prefixed message, and afterwards no mark
  // exists at all.
  const Case cases[] = {
      {{"--question", "1", "--student", "Cy Diaz", "--points", "1"},
       "no one student of assignment 001 is Cy Diaz"},
      {{"--question", "9", "--student", "Ann Lee", "--points", "1"},
       "assignment 001 has no question 9"},
      {{"--question", "1", "--student", "Ann Lee", "--points", "6", "--out-of", "5"},
       "--points 6 is more than the question is out of (5)"},
      {{"--question", "1", "--student", "Ann Lee", "--points", "-1"},
       "--points takes a number of 0 or more"},
      {{"--question", "1", "--student", "Ann Lee"}, "--points is needed"},
  };
  for (const Case& c : cases) {
    const testing::ProgramRun ran = mark(c.arguments);
    EXPECT_EQ(ran.status, 2) << c.err;
    EXPECT_EQ(ran.err, "labdesk-course mark: " + c.err + "\n");
  }
  EXPECT_TRUE(marked().empty());
}

TEST_P(Marking, TheGradesAreARowPerRosterStudentWithTheirIdAndTotal) {
  // The roster writes names as "last, first" and adds ids. Collecting again with it lets the
  // grades give a row to each roster student, including one with no marks.
  writeFile(at("roster.csv"),
            "name,initials,student id,e-mail\r\n\"Lee, Ann\",AL,1001,ann@example.edu\r\n"
            "\"Chen, Bo\",BC,1002,bo@example.edu\r\nCy Diaz,CD,1003,cy@example.edu\r\n");
  ASSERT_EQ(run({"collect", "--db", db_, "--roster", "roster.csv", classFiles.folder()}).status, 0);
  // The first student's marks of 4 and 2.5 total 6.5, and the second student's total is 3.
  for (const auto& [question, student, points] :
       {std::tuple{"1", "Ann Lee", "4"}, {"3", "Ann Lee", "2.5"}, {"1", "Bo Chen", "3"}}) {
    ASSERT_EQ(mark({"--question", question, "--student", student, "--points", points}).status, 0);
  }
  const testing::ProgramRun grades = run({"export", "--grades", "--db", db_});
  EXPECT_EQ(grades.status, 0) << grades.err;
  EXPECT_EQ(grades.out, testing::fixtureBytes("course/class_grades.csv"));
}

TEST_P(Marking, FeedbackGivesEachStudentTheirMarksAsPagesOfTheirOwn) {
  ASSERT_EQ(mark({"--question", "1", "--student", "Ann Lee", "--points", "4", "--out-of", "5",
                  "--comment", "Show the units."})
                .status,
            0);
  // An overall mark carries only a comment, with no question or points.
  ASSERT_EQ(mark({"--overall", "--student", "Ann Lee", "--comment", "Label your axes."}).status, 0);
  std::filesystem::create_directories(at("feedback"));
  // A file already in the output folder must survive the run, with feedback writing its pages
  // beside it.
  writeFile(at("feedback/mine.txt"), "keep me\n");
  const testing::ProgramRun wrote = run({"feedback", "feedback", "--db", db_});
  EXPECT_EQ(wrote.status, 0) << wrote.err;
  EXPECT_EQ(wrote.out, "wrote 5 pages to feedback\n");
  // Pages are named by number, not by student name; the first student's text page must match its
  // fixture.
  EXPECT_EQ(contentOf(at("feedback/student-0001.txt")),
            testing::fixtureBytes("course/feedback_ann_lee.txt"));
  const std::string index = contentOf(at("feedback/index.html"));
  EXPECT_NE(index.find("<tr><td>Ann Lee (AL)</td><td><a href=\"student-0001.html\">"),
            std::string::npos)
      << index;
  EXPECT_NE(contentOf(at("feedback/student-0002.html")).find("<p>Bo Chen (BC)</p>"),
            std::string::npos);
  EXPECT_EQ(contentOf(at("feedback/mine.txt")), "keep me\n");
}

TEST_P(Marking, EachQuestionKeepsABankOfCommentsInTheOrderTheyWereKept) {
  // The test opens the store itself, and later reads through this same connection the comment that
  // the mark command saved from another process.
  Database db(target(), Database::Mode::write);
  EXPECT_TRUE(addToCommentBank(db, "001", 1, "Show the units."));
  EXPECT_TRUE(addToCommentBank(db, "001", 1, "Label your axes."));
  // Adding returns false for a comment already kept for that question and for an empty one; the
  // same text under another question or assignment is a new entry.
  EXPECT_FALSE(addToCommentBank(db, "001", 1, "Show the units.")) << "kept twice is kept once";
  EXPECT_FALSE(addToCommentBank(db, "001", 1, ""));
  EXPECT_TRUE(addToCommentBank(db, "001", 2, "Show the units."));
  EXPECT_TRUE(addToCommentBank(db, "002", 1, "Another assignment's."));
  EXPECT_EQ(loadCommentBank(db, "001", 1),
            (std::vector<std::string>{"Show the units.", "Label your axes."}));

  EXPECT_TRUE(removeFromCommentBank(db, "001", 1, "Show the units."));
  EXPECT_FALSE(removeFromCommentBank(db, "001", 1, "Show the units."));
  // Removing a comment and adding it again puts it last, and loadCommentBanks groups the comments
  // by question for one assignment only.
  EXPECT_TRUE(addToCommentBank(db, "001", 1, "Show the units.")) << "back, now last";
  EXPECT_EQ(loadCommentBanks(db, "001"),
            (std::map<int, std::vector<std::string>>{{1, {"Label your axes.", "Show the units."}},
                                                     {2, {"Show the units."}}}));

  // The command line keeps a mark's comment in the bank when asked.
  const testing::ProgramRun kept = mark({"--question", "2", "--student", "Ann Lee", "--points", "1",
                                         "--comment", "Show your working.", "--keep-comment"});
  EXPECT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(loadCommentBank(db, "001", 2),
            (std::vector<std::string>{"Show the units.", "Show your working."}));
  // --keep-comment with --overall is refused as a usage error.
  EXPECT_EQ(
      mark({"--overall", "--student", "Ann Lee", "--comment", "Good.", "--keep-comment"}).status,
      2);
}

TEST_P(Marking, ARecordOfVersion3GetsTheCommentBankAndKeepsItsMarks) {
  ASSERT_EQ(mark({"--question", "1", "--student", "Ann Lee", "--points", "4"}).status, 0);
  {
    Database db(target(), Database::Mode::write);
    db.exec("DROP TABLE comment_bank");
    db.connection().setSchemaVersion(3);
  }
  Database db(target(), Database::Mode::write);
  // Opening in write mode brings the record up to kSchemaVersion, creating the comment bank again,
  // while the mark saved before keeps its 4 points.
  EXPECT_EQ(db.connection().schemaVersion(), kSchemaVersion);
  EXPECT_TRUE(addToCommentBank(db, "001", 1, "Show the units."));
  EXPECT_EQ(loadCommentBank(db, "001", 1), std::vector<std::string>{"Show the units."});
  const std::optional<Mark> kept = loadMark(db, {"001", 1, "Ann Lee"});
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->points, 4);
}

// storeName puts each instance's store name into the test's name.
INSTANTIATE_TEST_SUITE_P(Stores, Marking,
                         ::testing::Values(testing::Store::sqlite, testing::Store::postgres),
                         testing::storeName);

}  // namespace
}  // namespace labdesk::course
