// labdesk-course check on what is no bank file: a folder, a FIFO, a missing file. Each is told by
// name and the others are still checked; nothing aborts and nothing waits. And a bank's control
// characters reach the terminal as their codes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "course/course_program.h"

namespace labdesk::course {
namespace {

namespace fs = std::filesystem;

class CheckCommand : public testing::CourseProgramTest, public ::testing::Test {
 protected:
  testing::ProgramRun check(const std::vector<std::string>& files) {
    std::vector<std::string> arguments{"check"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    return run(arguments);
  }
};

TEST_F(CheckCommand, NamesWhatIsNoBankFileAndChecksAFoldersBanksInNameOrder) {
  fs::create_directories(at("banks/sub"));
  fs::create_directories(at("empty"));
  writeFile(at("banks/b.txt"), "001.  One\n\nq?\n\n003.  Three\n\nq?\n");
  writeFile(at("banks/a.txt"), "001.  One \n\nq?\n");
  // Not read, as labdesk reads none of them: hidden, not *.txt, not a regular file, in a folder.
  writeFile(at("banks/.draft.txt"), "broken\n");
  writeFile(at("banks/notes.md"), "broken\n");
  writeFile(at("banks/sub/c.txt"), "broken\n");
  ASSERT_EQ(::mkfifo(at("banks/fifo.txt").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(at("pipe.txt").c_str(), 0600), 0);
  // A heading that would clear the instructor's terminal were it printed as it is.
  writeFile(at("escape.txt"), "001.\x1b[2J  Title\n\nq?\n");
  // A name that would forge a line of its own and recolour the terminal.
  writeFile(at("forged\n\x1b[31m.txt"), "001.  One \n\nq?\n");

  const std::string a =
      "banks/a.txt:1: warning: blanks at the end of the heading; the record files keep them as "
      "part of it\n";
  const std::string b =
      "banks/b.txt:5: error: heading 003 follows heading 001 on line 1: a student on assignment "
      "001 reads on into it, since only a line beginning with 002 ends that assignment\n";
  struct Case {
    std::vector<std::string> files;
    std::string err;  // before the count line
    int status;
  };
  const Case cases[] = {
      {{"banks"}, a + b, 1},
      {{"banks/a.txt"}, a, 0},
      {{"empty"}, "empty: warning: the folder holds no bank file (*.txt)\n", 0},
      {{"pipe.txt", "banks/a.txt"},
       "pipe.txt: error: cannot be read: it is not a regular file\n" + a,
       1},
      {{"/dev/zero"}, "/dev/zero: error: cannot be read: it is not a regular file\n", 1},
      {{"missing.txt"}, "missing.txt: error: cannot be read: No such file or directory\n", 1},
      {{"forged\n\x1b[31m.txt"},
       "forged\\n\\x1b[31m.txt:1: warning: blanks at the end of the heading; the record files "
       "keep them as part of it\n",
       0},
      {{"escape.txt"},
       "escape.txt:1: error: control character U+001B in the line; it would break the line in "
       "the record files\n"
       "escape.txt:1: error: the heading \"001.<U+001B>[2J  Title\" is not three digits, a period "
       "and two blanks before its title, as in \"001.  Part D\"\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.front());
    const testing::ProgramRun ran = check(c.files);
    EXPECT_EQ(ran.status, c.status);
    EXPECT_EQ(ran.out, "");
    EXPECT_TRUE(ran.err.starts_with(c.err)) << ran.err;
  }
}

// The findings on standard error, each as FILE:LINE: error|warning: text, closed by their count;
// the exit status says whether there was an error, whatever the warnings.
TEST_F(CheckCommand, FindingsAndTheirCountGoToStandardError) {
  writeFile(at("clean.txt"), "001.  One\n\n`q001 A\n\n`q002 B\n");
  writeFile(at("warned.txt"), "001.  One \n\n`q001 A\n\n`routine exitprog\n\nB\n");
  writeFile(at("colliding.txt"), "001.  One\n\n`q001 A\n\n`q001 B\n\nC\n\n`q003 D\n");
  struct Case {
    std::vector<std::string> files;
    int status;
    std::vector<std::string> lines;  // what each line of standard error begins with
  };
  const Case cases[] = {
      {{"clean.txt"}, 0, {"labdesk-course check: 0 errors, 0 warnings"}},
      {{"warned.txt"},
       0,
       {"warned.txt:1: warning: blanks at the end", "warned.txt:7: warning: no student reaches",
        "labdesk-course check: 0 errors, 2 warnings"}},
      {{"colliding.txt", "warned.txt"},
       1,
       {"colliding.txt:5: error: question 1 twice", "colliding.txt:9: error: question 3 twice",
        "warned.txt:1: warning: ", "warned.txt:7: warning: ",
        "labdesk-course check: 2 errors, 2 warnings"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.front());
    const testing::ProgramRun ran = check(c.files);
    EXPECT_EQ(ran.status, c.status);
    EXPECT_EQ(ran.out, "");
    std::istringstream err(ran.err);
    std::vector<std::string> lines;
    for (std::string line; std::getline(err, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), c.lines.size()) << ran.err;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_TRUE(lines[i].starts_with(c.lines[i])) << lines[i];
    }
  }
}

}  // namespace
}  // namespace labdesk::course
