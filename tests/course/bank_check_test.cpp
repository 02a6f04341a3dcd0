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

// A file of the source tree, such as "README.md".
std::string sourceFile(const std::string& path) {
  // fixtureBytes is handed a path two folders up from where it resolves fixtures, so README.md and
  // the manual page are read straight from the source tree; the test reads them as they are now,
  // not from a copy.
  return testing::fixtureBytes("../../" + path);
}

// Puts a backslash before every character of text that appears in special and copies the others.
// For example, escaped("a_b*c", "*_\\") gives "a\_b\*c". This makes a rule summary read the way it
// is typed in a document whose markup would otherwise take those characters for emphasis or code.
std::string escaped(std::string_view text, std::string_view special) {
  std::string out;
  for (const char c : text) {
    // When special holds a backslash, a backslash in the text is doubled, so the escapes the
    // function adds cannot be confused with ones already in the summary.
    if (special.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// The lines between "check rules begin" and "check rules end", each in a comment line.
std::string ruleBlock(const std::string& document, const std::string& comment) {
  // The comment prefix picks the document's own comment syntax: "<!--" for the Markdown README and
  // ";" for the scdoc manual page. The markers must therefore be written with exactly one blank
  // after the prefix.
  const std::string begin = comment + " check rules begin", end = comment + " check rules end";
  const std::size_t first = document.find(begin);
  // A missing marker returns a message instead of a block, so the EXPECT_EQ below fails and shows
  // which marker line is absent.
  if (first == std::string::npos) return "(no line \"" + begin + "\")";
  // The block starts after the newline that ends the begin marker's line. Anything else on that
  // line, such as a closing "-->", is left out of the comparison.
  const std::size_t from = document.find('\n', first) + 1;
  // The end marker is searched for only after the block's start. The block runs up to the marker,
  // so it includes the newline of the last rule line, and it matches the built lists only when the
  // end marker begins its own line.
  const std::size_t to = document.find(end, from);
  if (to == std::string::npos) return "(no line \"" + end + "\")";
  return document.substr(from, to - from);
}

// Runs the checker on bytes and reports its issues through Diagnostics into a string, under name.
// Each finding becomes a "name:line: severity: text" line, and a bank with no findings gives the
// empty string.
std::string checked(const std::string& name, const std::string& bytes) {
  std::ostringstream out;
  Diagnostics diagnostics(out);
  reportIssues(diagnostics, name, checkBank(bytes));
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
       "heading-gap.txt:9: warning: assignment 006 has no questions: a student who chooses it "
       "meets only the message about the assignment number\n"
       "heading-gap.txt:11: error: heading 006 follows heading 006 on line 9: a student on "
       "assignment 006 reads on into it, since only a line beginning with 007 ends that "
       "assignment\n"
       "heading-gap.txt:11: warning: assignment 006 has no questions: a student who chooses it "
       "meets only the message about the assignment number\n"},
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
       "routine-line.txt:9: warning: no student reaches this question or any after it in the "
       "assignment: the routine line on line 5 ends the program\n"
       "routine-line.txt:11: error: the routine line names no routine labdesk knows (\"raph1\"), "
       "and reading it ends the program; the routines are graph1, graph2, graph3 and exitprog "
       "(the character after `routine is skipped, so write a blank)\n"
       "routine-line.txt:13: error: the routine line names no routine labdesk knows (\"\"), and "
       "reading it ends the program; the routines are graph1, graph2, graph3 and exitprog\n"},
      {"question-marker.txt",
       "question-marker.txt:7: error: question marker line the reader cannot number: `q is "
       "followed by the question number in three digits, as in \"`q007\"\n"
       "question-marker.txt:9: error: the reader takes this for question 2; write the "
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
       "them as part of it\n"
       "trailing-blanks.txt:5: warning: assignment 002 has no questions: a student who chooses "
       "it meets only the message about the assignment number\n"},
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
    // The fixture's name is also the name reported, which is why each expected line begins with
    // it.
    EXPECT_EQ(checked(c.fixture, testing::fixtureBytes(std::string("banks/") + c.fixture)),
              c.expected);
  }
}

// The number a question's answers are stored under: its marker's, or else its place among the
// assignment's questions. Two questions with one number, markers the reader misreads, and
// questions no student reaches.
TEST(BankCheck, QuestionNumbersAndQuestionsNoStudentReaches) {
  // Ends every "question N twice" error; the text before it says which two lines claim the number.
  const std::string twice =
      " both give it, so the answers to both would be stored as one question's; give each "
      "question a number of its own\n";
  // Ends every error about a marker the reader reads as a number other than the one written.
  const std::string misread =
      "; write the question number in three digits right after `q, as in \"`q007\"\n";
  struct Case {
    const char* name;
    std::string bank;
    std::string expected;
  };
  const Case cases[] = {
      {"distinct markers and places",
       "001.  One\n\n`q001 A\n\nB\n\n`routine graph1\n\n`q010 C\n\n`Q011 D\n\n"
       "002.  Two\n\n`q001 A\n\n`q002 B\n",
       ""},
      {"a marker twice, and a marker on an unmarked question's place",
       "001.  One\n\n`q001 A\n\n`q001 B\n\nUnmarked C\n\n`q003 D\n",
       "b:5: error: question 1 twice: this line's marker and the marker on line 3" + twice +
           "b:9: error: question 3 twice: this line's marker and the place of the question on "
           "line 7" +
           twice},
      {"an unmarked question on an earlier marker's number", "001.  One\n\n`q002 A\n\nB\n",
       "b:5: error: question 2 twice: this line's place among the assignment's questions and "
       "the marker on line 3" +
           twice},
      {"four digits", "001.  One\n\n`q0001 A\n",
       "b:3: error: the reader reads 0 here, no question number, so the question is numbered by "
       "its place" +
           misread},
      {"a marker that reads as 0 takes its place, which another marker gives",
       "001.  One\n\n`q002 A\n\n`q00x B\n",
       "b:5: error: the reader reads 0 here, no question number, so the question is numbered by "
       "its place" +
           misread +
           "b:5: error: question 2 twice: this line's place among the assignment's questions and "
           "the marker on line 3" +
           twice},
      {"two digits", "001.  One\n\n`q01 A\n",
       "b:3: error: the reader takes this for question 1" + misread},
      {"question 000", "001.  One\n\n`q000 A\n",
       "b:3: error: question 000 is no question number, so the question is numbered by its place "
       "instead; number the questions from \"`q001\"\n"},
      {"a blank after the grave accent", "001.  One\n\n` q001 A\n\n`  Routine exitprog\n",
       "b:3: error: a blank between ` and q: this is no question marker line, and students are "
       "shown it with its marker and its answers numbered by its place; write \"`q\" and the "
       "number, as in \"`q007\"\n"
       "b:5: error: a blank between ` and routine: this is no routine line, and students are "
       "shown it as a question; write \"`routine\"\n"},
      {"questions after exitprog",
       "001.  One\n\nA\n\n`routine exitprog\n\nB\n\n`routine exitprog\n\nC\n\n002.  Two\n\nD\n",
       "b:7: warning: no student reaches this question or any after it in the assignment: the "
       "routine line on line 5 ends the program\n"},
      {"a stop line after exitprog", "001.  One\n\nA\n\n`routine exitprog\n\n002 cm\n",
       "b:7: error: the line begins with 002, so a student on assignment 001 stops here and sees "
       "neither it nor the lines after it\n"},
      {"an assignment with no questions",
       "001.  One\n\n`routine graph1\n\n002.  Two\n\nA\n\n003.  Three\n",
       "b:1: warning: assignment 001 has no questions: a student who chooses it meets only the "
       "message about the assignment number\n"
       "b:9: warning: assignment 003 has no questions: a student who chooses it meets only the "
       "message about the assignment number\n"},
  };
  // The bank name "b" keeps the expected prefixes short: every finding starts "b:line:".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(checked("b", c.bank), c.expected);
  }
}

// check --help, README and the manual page list the rules the checker applies, all of them.
TEST(BankCheck, TheDocumentsListEveryRule) {
  // The help is built at width 79, and each rule id must stand with two blanks on both sides, as
  // in a column of ids. An id that appears only inside some other rule's summary text does not
  // count.
  const std::vector<BankRule> rules = bankRules();
  std::string help = bankRulesHelp(79);
  for (const BankRule& rule : rules) {
    EXPECT_NE(help.find("  " + std::string(rule.id) + "  "), std::string::npos) << rule.id;
  }
  // Each list is rebuilt exactly as the documents must hold it, in bankRules() order. The id goes
  // in backticks for Markdown and in stars for scdoc, and backticks are escaped only in the
  // Markdown list.
  std::string markdown, scdoc;
  for (const BankRule& rule : rules) {
    const std::string severity = rule.error ? "error" : "warning";
    markdown += "- " + severity + " `" + std::string(rule.id) +
                "`: " + escaped(rule.summary, "`*_\\") + "\n";
    scdoc += "- " + severity + " *" + std::string(rule.id) + "*: " + escaped(rule.summary, "*_\\") +
             "\n";
  }
  EXPECT_EQ(ruleBlock(sourceFile("README.md"), "<!--"), markdown)
      << "README.md's list of check rules is not the one in src/formats/bank_rules.cpp";
  EXPECT_EQ(ruleBlock(sourceFile("data/man/labdesk-course.1.scd"), ";"), scdoc)
      << "the manual page's list of check rules is not the one in src/formats/bank_rules.cpp";
}

TEST(BankCheck, LinesPastTheBanksSize) {
  std::string bank = "001.  One\n\nq?\n";
  for (int line = 4; line <= 5000; ++line) bank += "\n";
  EXPECT_EQ(checked("full.txt", bank), "");
  // The two extra lines are 5001 and 5002, yet the length error is reported once, at the first
  // line past the limit.
  EXPECT_EQ(checked("over.txt", bank + "q?\nq?\n"),
            "over.txt:5001: error: the file has more than 5000 lines, the most a question bank "
            "holds, so labdesk refuses it\n");
}

// A hostile file of 16 MiB once took gigabytes to tell: a finding for every control character,
// and for every one of millions of lines.
TEST(BankCheck, AFileOfManyFindingsIsToldInBoundedRoom) {
  // The literal is split after "\x01" because "\x01B" would otherwise be read as one hex escape.
  // The lone "\r" is not followed by "\n", so it stays in the line as a control character.
  // Findings are grouped per character and ordered by first appearance in the line; a count is
  // added only when a character appears more than once.
  EXPECT_EQ(checked("one-line.txt",
                    "001.  One\nA\x01"
                    "B\r\x01" +
                        std::string(5000, '\x1B') + "\n"),
            "one-line.txt:2: error: control character U+0001 in the line; it would break the line "
            "in the record files (2 times)\n"
            "one-line.txt:2: error: control character U+000D in the line; it would break the line "
            "in the record files\n"
            "one-line.txt:2: error: control character U+001B in the line; it would break the line "
            "in the record files (5000 times)\n");

  std::string many = "001.  One\n";
  for (int line = 0; line < 20000; ++line) many += line % 2 == 0 ? " \n" : "\x7F\n";
  const std::vector<BankIssue> issues = checkBank(many);
  ASSERT_EQ(issues.size(), kBankFindingsListed + 1);
  EXPECT_EQ(issues[kBankFindingsListed - 1].line, 10000u);
  const BankIssue& last = issues.back();
  EXPECT_EQ(last.line, 10000u);
  EXPECT_TRUE(last.error);
  EXPECT_EQ(last.rule, kUnlistedFindings);
  // A finding a line, and one more on line 5001 about the file's length: those on lines 10001 to
  // 20001 are counted.
  EXPECT_EQ(last.text,
            "10001 more findings (5001 errors, 5000 warnings) are not listed; mend those above "
            "and check the file again");
}

TEST(BankCheck, FilesCountTheirErrorsAndWarnings) {
  // fixturePath gives the banks folder with its trailing slash, so file names are simply appended
  // to it.
  const std::string banks = testing::fixturePath("banks/");
  struct Case {
    std::vector<fs::path> files;
    std::size_t errors;
    std::size_t warnings;
  };
  // The counts match the fixture texts above: trailing-blanks.txt has three warnings, and
  // heading-gap.txt has two errors and two warnings. An unreadable file counts as one error.
  const Case cases[] = {
      {{banks + "clean.txt"}, 0, 0},
      {{banks + "clean.txt", banks + "trailing-blanks.txt"}, 0, 3},
      {{banks + "heading-gap.txt", banks + "clean.txt"}, 2, 2},
      {{banks + "missing.txt"}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.front().string());
    std::ostringstream err;
    Diagnostics diagnostics(err);
    checkBankFiles(c.files, diagnostics);
    EXPECT_EQ(diagnostics.errors(), c.errors) << err.str();
    EXPECT_EQ(diagnostics.warnings(), c.warnings) << err.str();
  }
  std::ostringstream err;
  Diagnostics diagnostics(err);
  checkBankFiles({banks + "missing.txt"}, diagnostics);
  // Only the prefix is compared, because the reason after "cannot be read: " is the system's
  // message.
  EXPECT_TRUE(err.str().starts_with(banks + "missing.txt: error: cannot be read: ")) << err.str();
}

TEST(BankCheck, WithoutFilesListsWhatLabdeskWouldLookAt) {
  testing::FakePlatform fake;  // for its temporary folder
  const fs::path root(fake.dataRoot());
  // local is never created, so the listing must report that folder as missing.
  const fs::path home = root / "home", local = root / "local", system = root / "system";
  fs::create_directories(home);
  fs::create_directories(system);
  const auto write = [](const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  };
  write(home / "b.txt", "002.  Springs\n\nq?\n");
  write(home / "a.txt", "001.  Pendulum\n\nq?\n\n002.  Springs, first\n\nq?\n");
  write(system / "course.txt", "002.  Springs, course\n\nq?\n\n003.  Waves \n\nq?\n");
  // "004.  Caf" is nine bytes, so the Windows-1252 é is byte 10, which is not valid UTF-8.
  write(system / "latin1.txt", "004.  Caf\xe9\n");
  write(system / "notes.txt", "Only notes.\n");

  // The expected listing names the folders as HOME, LOCAL and SYSTEM.
  const auto listing = [&](const std::vector<fs::path>& folders) {
    std::ostringstream out;
    Diagnostics diagnostics(out);
    checkInstalledBanks(folders, out, diagnostics);
    // Mirrors an exit status: 1 once any error was reported, else 0.
    const int status = diagnostics.errors() > 0 ? 1 : 0;
    std::string text = out.str();
    // Each folder path is replaced by a fixed name, so the expected text does not depend on where
    // the temporary folder lies.
    for (const auto& [folder, name] :
         {std::pair{home, "HOME"}, std::pair{local, "LOCAL"}, std::pair{system, "SYSTEM"}}) {
      for (std::size_t at = text.find(folder.string()); at != std::string::npos;
           at = text.find(folder.string(), at)) {
        text.replace(at, folder.string().size(), name);
      }
    }
    return std::pair{status, text};
  };

  // For each assignment number, the first folder in order, and the first file by name within it,
  // wins. That is why a.txt's 002 shadows b.txt and course.txt, and why its 001 shadows the
  // built-in bank. The heading "003.  Waves " keeps its trailing blank in the listing. The
  // diagnostics follow the listing, and the errors for latin1.txt and notes.txt make the status 1.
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

  // With only a missing folder there are no files and no findings, so the status is 0 and nothing
  // shadows the built-in bank's 001.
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
