// labdesk-course check: each rule on a fixture bank, and the listing of the banks labdesk would
// look at.
#include "course/bank_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/fake_platform.h"
#include "support/fixtures.h"

namespace labdesk::course {
namespace {

namespace fs = std::filesystem;

std::string checked(const std::string& name, const std::string& bytes) {
  std::ostringstream out;
  printIssues(out, name, checkBank(bytes));
  return out.str();
}

TEST(BankCheck, EachRuleOnItsFixture) {
  struct Case {
    const char* fixture;
    std::string expected;
  };
  const Case cases[] = {
      {"clean.txt", ""},
      {"heading-format.txt",
       "heading-format.txt:1: error: the heading \"1.  Pendulum timing\" is not three digits, a "
       "period and two blanks before its title, as in \"001.  Part D\"\n"
       "heading-format.txt:5: error: the heading \"002. Springs\" is not three digits, a period "
       "and two blanks before its title, as in \"001.  Part D\"\n"
       "heading-format.txt:9: error: the heading \"003.\" has no title; write it as in \"001.  "
       "Part D\"\n"
       "heading-format.txt:13: error: the heading \"004.   Waves\" is not three digits, a period "
       "and two blanks before its title, as in \"001.  Part D\"\n"},
      {"heading-gap.txt",
       "heading-gap.txt:5: error: heading 005 follows heading 003 on line 1: a student on "
       "assignment 003 reads on into it, since only a line beginning with 004 ends that "
       "assignment\n"
       "heading-gap.txt:11: error: heading 006 follows heading 006 on line 9: a student on "
       "assignment 006 reads on into it, since only a line beginning with 007 ends that "
       "assignment\n"},
      {"heading-above-100.txt",
       "heading-above-100.txt:5: error: assignment 101 cannot be used: labdesk refuses "
       "assignment numbers above 100\n"},
      {"stop-line-inside.txt",
       "stop-line-inside.txt:5: error: the line begins with 004, so a student on assignment 003 "
       "stops here and sees neither it nor the lines after it\n"},
      {"routine-line.txt",
       "routine-line.txt:7: error: the routine line names no routine labdesk knows (\"grpah1\"), "
       "and reading it ends the program; the routines are graph1, graph2, graph3 and exitprog\n"
       "routine-line.txt:9: error: routine line without a routine name: the next-question "
       "command shows it as a question and the next-picture command ends the program on it\n"
       "routine-line.txt:11: error: the routine line names no routine labdesk knows (\"raph1\"), "
       "and reading it ends the program; the routines are graph1, graph2, graph3 and exitprog "
       "(the character after `routine is skipped, so write a blank)\n"
       "routine-line.txt:13: error: the routine line names no routine labdesk knows (\"\"), and "
       "reading it ends the program; the routines are graph1, graph2, graph3 and exitprog\n"},
      {"question-marker.txt",
       "question-marker.txt:7: error: question marker line the reader cannot number: `q is "
       "followed by the question number in three digits, as in \"`q007\"\n"
       "question-marker.txt:9: warning: the reader takes this for question 2; write the "
       "question number in three digits right after `q, as in \"`q007\"\n"
       "question-marker.txt:11: error: question marker line the reader cannot number: `q is "
       "followed by the question number in three digits, as in \"`q007\"\n"},
      {"windows-1252.txt",
       "windows-1252.txt:3: warning: \"\u03bc\" (U+03BC) cannot be held in the record files, "
       "which record it as &#956; (3 more such characters in the line)\n"},
      {"trailing-blanks.txt",
       "trailing-blanks.txt:1: warning: blanks at the end of the heading; the record files keep "
       "them as part of it\n"
       "trailing-blanks.txt:5: warning: blanks at the end of the heading; the record files keep "
       "them as part of it\n"},
      {"not-utf8.txt",
       "not-utf8.txt:3: error: byte 4 is not valid UTF-8, so labdesk refuses the file; save it "
       "as UTF-8\n"
       "not-utf8.txt:7: error: byte 1 is not valid UTF-8, so labdesk refuses the file; save it "
       "as UTF-8\n"},
      {"control-character.txt",
       "control-character.txt:3: error: control character U+000D in the line; it would break "
       "the line in the record files\n"
       "control-character.txt:3: error: control character U+0001 in the line; it would break "
       "the line in the record files\n"},
      {"blank-line.txt",
       "blank-line.txt:3: warning: a line of blanks only is shown as a question of its own; "
       "leave it empty to part paragraphs\n"},
      {"before-first-heading.txt",
       "before-first-heading.txt:1: warning: this comes before the first assignment heading, so "
       "no student ever sees it\n"},
      {"no-heading.txt",
       "no-heading.txt:1: error: no assignment heading (a line such as \"001.  Part D\"), so "
       "labdesk never uses this file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    EXPECT_EQ(checked(c.fixture, testing::fixtureBytes(std::string("banks/") + c.fixture)),
              c.expected);
  }
}

TEST(BankCheck, LinesPastTheBanksSize) {
  std::string bank = "001.  One\n";
  for (int line = 2; line <= 5000; ++line) bank += "\n";
  EXPECT_EQ(checked("full.txt", bank), "");
  EXPECT_EQ(checked("over.txt", bank + "q?\nq?\n"),
            "over.txt:5001: error: the file has more than 5000 lines, the most a question bank "
            "holds, so labdesk refuses it\n");
}

TEST(BankCheck, FilesExitWithOneOnAnError) {
  const std::string banks = testing::fixturePath("banks/");
  std::ostringstream clean, warned, broken;
  EXPECT_EQ(checkBankFiles({banks + "clean.txt"}, clean), 0);
  EXPECT_EQ(clean.str(), "");
  EXPECT_EQ(checkBankFiles({banks + "clean.txt", banks + "trailing-blanks.txt"}, warned), 0);
  EXPECT_EQ(checkBankFiles({banks + "heading-gap.txt", banks + "clean.txt"}, broken), 1);
  EXPECT_EQ(checkBankFiles({banks + "missing.txt"}, broken), 1);
  EXPECT_NE(broken.str().find(banks + "missing.txt: error: cannot be read: "), std::string::npos);
}

TEST(BankCheck, WithoutFilesListsWhatLabdeskWouldLookAt) {
  testing::FakePlatform fake;  // for its temporary folder
  const fs::path root(fake.dataRoot());
  const fs::path home = root / "home", local = root / "local", system = root / "system";
  fs::create_directories(home);
  fs::create_directories(system);
  const auto write = [](const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  };
  write(home / "b.txt", "002.  Springs\n\nq?\n");
  write(home / "a.txt", "001.  Pendulum\n\nq?\n\n002.  Springs, first\n\nq?\n");
  write(system / "course.txt", "002.  Springs, course\n\nq?\n\n003.  Waves \n\nq?\n");
  write(system / "latin1.txt", "004.  Caf\xe9\n");
  write(system / "notes.txt", "Only notes.\n");

  // The expected listing names the folders as HOME, LOCAL and SYSTEM.
  const auto listing = [&](const std::vector<fs::path>& folders) {
    std::ostringstream out;
    const int status = checkInstalledBanks(folders, out);
    std::string text = out.str();
    for (const auto& [folder, name] :
         {std::pair{home, "HOME"}, std::pair{local, "LOCAL"}, std::pair{system, "SYSTEM"}}) {
      for (std::size_t at = text.find(folder.string()); at != std::string::npos;
           at = text.find(folder.string(), at)) {
        text.replace(at, folder.string().size(), name);
      }
    }
    return std::pair{status, text};
  };

  EXPECT_EQ(
      listing({home, local, system}),
      std::pair(
          1,
          std::string(
              R"(labdesk looks for bank files (*.txt, in name order) in these folders, in this order:
  HOME
  LOCAL (missing)
  SYSTEM
HOME/a.txt
    001.  Pendulum
    002.  Springs, first
HOME/b.txt
    002.  Springs  (shadowed by HOME/a.txt)
SYSTEM/course.txt
    002.  Springs, course  (shadowed by HOME/a.txt)
    003.  Waves 
SYSTEM/latin1.txt  (not used: line 1: byte 10 is not valid UTF-8)
SYSTEM/notes.txt  (holds no assignment heading)
The built-in bank
    001.  Part D  (shadowed by HOME/a.txt)
SYSTEM/course.txt:5: warning: blanks at the end of the heading; the record files keep them as part of it
SYSTEM/latin1.txt:1: error: byte 10 is not valid UTF-8, so labdesk refuses the file; save it as UTF-8
SYSTEM/notes.txt:1: error: no assignment heading (a line such as "001.  Part D"), so labdesk never uses this file
)")));

  EXPECT_EQ(
      listing({local}),
      std::pair(
          0,
          std::string(
              R"(labdesk looks for bank files (*.txt, in name order) in these folders, in this order:
  LOCAL (missing)
No bank files.
The built-in bank
    001.  Part D
)")));
}

}  // namespace
}  // namespace labdesk::course
