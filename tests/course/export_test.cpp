// labdesk-course export: cells a spreadsheet would run as formulas, and the assignment option.
#include <gtest/gtest.h>

#include <filesystem>

#include "course/class_files.h"
#include "course/course_program.h"
#include "course/csv.h"

namespace labdesk::course {
namespace {

// Each case is one cell as appendCsvRecord writes it before a second field "x", guarded by default
// and as typed with FormulaCells::raw. A cell starting with =, +, -, @, tab or CR gets a leading
// apostrophe unless the whole cell reads as a number. Quoting is decided after that, so "\r=1"
// becomes "'\r=1" inside quotes, while "\t=1" needs no quotes.
TEST(CsvCells, ThoseASpreadsheetWouldRunGetAQuoteFirstButNumbersStayNumbers) {
  struct Case {
    std::string cell;
    std::string guarded;
    std::string raw;
  };
  // A sign counts as a number only with a digit: "-.5", "-12." and "-1.5e-3" stay as they are,
  // while "-", "-." and "-1e", whose exponent has no digit, are guarded like "-2+3".
  const Case cases[] = {
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\"",
       "\"=HYPERLINK(\"\"http://x\"\")\""},
      {"+1+cmd", "'+1+cmd", "+1+cmd"},
      {"-2+3", "'-2+3", "-2+3"},
      {"@SUM(A1)", "'@SUM(A1)", "@SUM(A1)"},
      {"\t=1", "'\t=1", "\t=1"},
      {"\r=1", "\"'\r=1\"", "\"\r=1\""},
      {"=a,b", "\"'=a,b\"", "\"=a,b\""},
      {"-", "'-", "-"},
      {"-.", "'-.", "-."},
      {"-1e", "'-1e", "-1e"},
      {"-0.5", "-0.5", "-0.5"},
      {"+7", "+7", "+7"},
      {"-.5", "-.5", "-.5"},
      {"-12.", "-12.", "-12."},
      {"-1.5e-3", "-1.5e-3", "-1.5e-3"},
      {"plain = text", "plain = text", "plain = text"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    std::string guarded, raw;
    appendCsvRecord(guarded, {c.cell, "x"});
    appendCsvRecord(raw, {c.cell, "x"}, FormulaCells::raw);
    EXPECT_EQ(guarded, c.guarded + ",x\r\n");
    EXPECT_EQ(raw, c.raw + ",x\r\n");
  }
}

// Before each test this adds class files for one more student, whose name starts with @ and whose
// two answers are a formula and a negative decimal, then collects the folder into course.sqlite.
class ExportCommand : public testing::CourseProgramTest, public ::testing::Test {
 protected:
  ExportCommand() {
    // A student whose name and answers a spreadsheet would run.
    classFiles.run(u"@Eve", u"EV", {}, u"12-09-2026", u"10:00:00", [&](cmd_pend_exp& w) {
      classFiles.next(w);
      classFiles.respond(w, u"10:01:00", u"=HYPERLINK(\"http://evil.example\",\"see\")");
      classFiles.next(w);
      classFiles.respond(w, u"10:02:00", u"-0.5");
    });
    const testing::ProgramRun collected =
        run({"collect", "--db", "course.sqlite", classFiles.folder()});
    EXPECT_EQ(collected.status, 0) << collected.err;
  }

  testing::ClassFiles classFiles;
};

TEST_F(ExportCommand, GuardsFormulaCellsUnlessRawAndLeavesTheRestAsItWas) {
  const std::string classLong = contentOf(std::string(LABDESK_FIXTURES) + "/course/class_long.csv");
  const std::string header = classLong.substr(0, classLong.find("\r\n") + 2);
  // The formula holds quotes and a comma, so it is quoted with its inner quotes doubled; the
  // guarded form puts the apostrophe just inside the opening quote.
  const std::string guardedEve = "\"'=HYPERLINK(\"\"http://evil.example\"\",\"\"see\"\")\"";
  const std::string rawEve = "\"=HYPERLINK(\"\"http://evil.example\"\",\"\"see\"\")\"";

  const testing::ProgramRun guarded = run({"export", "--csv", "long", "--db", "course.sqlite"});
  ASSERT_EQ(guarded.status, 0) << guarded.err;
  // "@Eve" sorts first; the rows of the others are the fixture's, byte for byte.
  ASSERT_TRUE(guarded.out.starts_with(header + "'@Eve,EV,001,1,response,")) << guarded.out;
  // The added student sorts before the fixture's rows, so the output must end with the fixture
  // unchanged after its header: guarding touches only the cells that need it.
  EXPECT_TRUE(guarded.out.ends_with(classLong.substr(header.size())));
  EXPECT_NE(guarded.out.find("," + guardedEve + "\r\n'@Eve,EV,001,2,response,"), std::string::npos)
      << guarded.out;
  EXPECT_NE(guarded.out.find(",-0.5\r\nAnn Lee,"), std::string::npos) << guarded.out;

  const testing::ProgramRun raw =
      run({"export", "--csv", "long", "--raw", "--db", "course.sqlite"});
  ASSERT_EQ(raw.status, 0) << raw.err;
  EXPECT_TRUE(raw.out.starts_with(header + "@Eve,EV,001,1,response,")) << raw.out;
  EXPECT_NE(raw.out.find("," + rawEve + "\r\n@Eve,EV,001,2,response,"), std::string::npos);

  const testing::ProgramRun wide = run({"export", "--csv", "wide", "--db", "course.sqlite"});
  ASSERT_EQ(wide.status, 0) << wide.err;
  EXPECT_NE(wide.out.find("\r\n'@Eve,EV,001," + guardedEve + ",-0.5,,,\r\n"), std::string::npos)
      << wide.out;
}

// --assignment is valid only as 1 to 100 in at most three digits: "001" passes, but "0001", " 1",
// "1.0" and an empty value fail with status 2 and print nothing.
TEST_F(ExportCommand, TakesAnAssignmentAsTheStudentsProgramDoes) {
  const testing::ProgramRun all = run({"export", "--csv", "long", "--db", "course.sqlite"});
  struct Case {
    std::string typed;
    int status;
  };
  const Case cases[] = {{"1", 0},  {"001", 0}, {"7", 0},   {"100", 0},  {"abc", 2},
                        {"0", 2},  {"-1", 2},  {"101", 2}, {"0001", 2}, {"1.0", 2},
                        {" 1", 2}, {"", 2},    {"1\n2", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const testing::ProgramRun ran =
        run({"export", "--csv", "long", "--assignment=" + c.typed, "--db", "course.sqlite"});
    EXPECT_EQ(ran.status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(ran.err, "labdesk-course export: 0 errors, 0 warnings\n");
      // 1 and 001 name the same assignment, so that export is as long as the full one, while 7 and
      // 100 succeed with output of another length.
      EXPECT_EQ(ran.out.size() == all.out.size(), c.typed == "1" || c.typed == "001");
    } else {
      std::string shown = c.typed;
      if (const std::size_t at = shown.find('\n'); at != std::string::npos) {
        shown.replace(at, 1, "\\u000a");
      }
      EXPECT_EQ(ran.err,
                "labdesk-course export: --assignment takes a whole number from 1 to "
                "100, not \"" +
                    shown + "\"\n");
      EXPECT_EQ(ran.out, "");
    }
  }
}

}  // namespace
}  // namespace labdesk::course
