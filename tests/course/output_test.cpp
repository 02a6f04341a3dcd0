// labdesk-course on a full disk: every command that writes standard output says it could not and
// fails, never ends as if its work were done.
#include <gtest/gtest.h>

#include <filesystem>

#include "course/class_files.h"
#include "course/course_program.h"

namespace labdesk::course {
namespace {

// The fixture gets run, writeFile, at and contentOf from testing::CourseProgramTest, and the test
// lifecycle from gtest's Test.
class FullDisk : public testing::CourseProgramTest, public ::testing::Test {};

TEST_F(FullDisk, EveryCommandThatWritesStandardOutputFailsWithTheReason) {
  testing::ClassFiles classFiles;
  writeFile(at("bank.txt"), "001.  One\n\nq?\n\n003.  Three\n\nq?\n");
  writeFile(at("items.gift"), "Why?{}\n");
  // This collect writes normally and must succeed, so course.sqlite exists for the export and
  // report cases below; only their output is meant to fail.
  const testing::ProgramRun collected =
      run({"collect", "--db", "course.sqlite", classFiles.folder()});
  ASSERT_EQ(collected.status, 0) << collected.err;

  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {{"--version"}, "labdesk-course: cannot write standard output"},
      {{"check"}, "labdesk-course check: cannot write the listing"},
      {{"import-gift", "items.gift", "--assignment", "1", "--title", "One"},
       "labdesk-course import-gift: cannot write the bank"},
      {{"export", "--csv", "long", "--db", "course.sqlite"},
       "labdesk-course export: cannot write the CSV"},
      {{"export", "--csv", "wide", "--db", "course.sqlite"},
       "labdesk-course export: cannot write the CSV"},
      {{"report", "report", "--db", "course.sqlite"},
       "labdesk-course report: cannot write standard output"},
      {{"collect", "--db", "course.sqlite", classFiles.folder()},
       "labdesk-course collect: cannot write standard output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    // Output goes to /dev/full, where every write fails with ENOSPC. The message must therefore
    // end in that error's text, and the status must be 1 even though the command's work succeeded.
    const testing::ProgramRun ran = run(c.arguments, "/dev/full");
    EXPECT_EQ(ran.status, 1);
    const std::string told = c.err + ": No space left on device\n";
    EXPECT_EQ(ran.err.substr(0, told.size()), told);
    // A command that counts its problems counts this one.
    const std::string count = ran.err.substr(std::min(told.size(), ran.err.size()));
    // Commands that print no tally leave count empty. Those that do print one must count the write
    // failure as exactly one error.
    if (!count.empty()) {
      EXPECT_NE(count.find(": 1 error, "), std::string::npos) << count;
    }
  }
}

}  // namespace
}  // namespace labdesk::course
