// labdesk-course import-gift: GIFT text that would write lines of its own into the bank, the
// options' values, and GIFT files that are no regular files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "course/course_program.h"
#include "course/gift_import.h"

namespace labdesk::course {
namespace {

// importGift builds a bank for assignment 1 titled "One". It leaves out any item whose text would
// itself read as a routine line or as a heading beginning 002, and it reports each such item with
// its line number and reason while the rest still converts.
TEST(GiftImportInto, LeavesOutTextLabdeskWouldNotAskAsAQuestionOfTheAssignment) {
  const GiftImport imported = importGift(
      "`routine exitprog\n\n"
      "002.  Injected\n\n"
      "002 apples?{}\n\n"
      "Why\rnot?{}\n\n"
      "`Routine graph1{}\n",
      1, u"One");
  EXPECT_EQ(imported.bank, "001.  One\n\nWhy not?\n\n");
  EXPECT_TRUE(imported.bankIssues.empty());
  // What is left out is no failure while something was converted.
  EXPECT_TRUE(imported.succeeded());
  const std::string routine =
      "the text would be a routine line (\"`routine\"), which labdesk runs instead of asking it";
  const std::string stop =
      "the text begins with 002, where a student's run of assignment 001 stops";
  const std::vector<std::pair<std::size_t, std::string>> expected = {
      {1, routine}, {3, stop}, {5, stop}, {9, routine}};
  std::vector<std::pair<std::size_t, std::string>> leftOut;
  for (const GiftLeftOut& item : imported.conversion.leftOut) {
    leftOut.emplace_back(item.line, item.reason);
  }
  EXPECT_EQ(leftOut, expected);
}

class GiftCommand : public testing::CourseProgramTest, public ::testing::Test {};

TEST_F(GiftCommand, RefusesValuesThatAreNoAssignmentOrNoLineAndFilesThatAreNoFiles) {
  writeFile(at("items.gift"), "Why?{}\n");
  std::filesystem::create_directories(at("folder.gift"));
  // A FIFO with no writer, beside a folder, checks that a GIFT path that is not a regular file is
  // refused rather than read.
  ASSERT_EQ(::mkfifo(at("fifo.gift").c_str(), 0600), 0);
  const std::string usage =
      "Usage: labdesk-course import-gift FILE.gift --assignment N --title TEXT\n";
  // Usage errors end with the usage line; the folder and FIFO cases, which are unreadable files,
  // do not.
  const auto notAnAssignment = [&](const std::string& typed) {
    return "labdesk-course import-gift: --assignment takes a whole number from 1 to 100, not \"" +
           typed + "\"\n" + usage;
  };
  const std::string notOneLine =
      "labdesk-course import-gift: --title takes one line: a line break or another control "
      "character in it would write lines of its own into the bank\n" +
      usage;
  struct Case {
    std::string file;
    std::string assignment;
    std::string title;
    int status;
    std::string out;
    std::string err;
  };
  const std::string converted =
      "labdesk-course import-gift: converted 1 item (1 essay); left out none\n"
      "labdesk-course import-gift: 0 errors, 0 warnings\n";
  // "007" is kept as written, and a title with a leading space and a trailing line break is
  // trimmed to one line and accepted. A line break, CR or escape inside the title is refused with
  // status 2, and nothing is written.
  const Case cases[] = {
      {"items.gift", "007", "Springs", 0, "007.  Springs\n\nWhy?\n\n", converted},
      {"items.gift", "100", " Springs\n", 0, "100.  Springs\n\nWhy?\n\n", converted},
      {"items.gift", "abc", "Springs", 2, "", notAnAssignment("abc")},
      {"items.gift", "0", "Springs", 2, "", notAnAssignment("0")},
      {"items.gift", "-1", "Springs", 2, "", notAnAssignment("-1")},
      {"items.gift", "101", "Springs", 2, "", notAnAssignment("101")},
      {"items.gift", "1", "Springs\n002.  Injected", 2, "", notOneLine},
      {"items.gift", "1", "Springs\rX", 2, "", notOneLine},
      {"items.gift", "1", "Springs\x1b[2J", 2, "", notOneLine},
      {"folder.gift", "1", "Springs", 2, "",
       "labdesk-course import-gift: folder.gift cannot be read: it is a folder\n"},
      {"fifo.gift", "1", "Springs", 2, "",
       "labdesk-course import-gift: fifo.gift cannot be read: it is not a regular file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.assignment + " " + c.title);
    const testing::ProgramRun ran =
        run({"import-gift", c.file, "--assignment=" + c.assignment, "--title=" + c.title});
    EXPECT_EQ(ran.status, c.status);
    EXPECT_EQ(ran.out, c.out);
    EXPECT_EQ(ran.err, c.err);
  }
}

// A real quiz mixes kinds: what cannot be asked is left out with a warning each and counted, and
// the run succeeds; it fails only when nothing is converted or the file is not GIFT as written.
TEST_F(GiftCommand, LeavesOutKindsWithWarningsAndSumsUpByKind) {
  writeFile(at("mixed.gift"),
            "Describe the swing.{}\n\n"
            "Which swings faster?{~long =short}\n\n"
            "What is g?{#9.81}\n\n"
            "Mass matters.{F}\n\n"
            "Which is heavier?{=lead ~feathers}\n\n"
            "Match.{=s -> period =m -> length}\n\n"
            "Explain why.{}\n");
  // When every item is left out the run fails with status 1, yet the bank heading is still
  // written.
  writeFile(at("closed.gift"), "Which?{~a =b}\n\nTrue?{T}\n");
  // An answer block that is never closed is an error, not a warning, so the run fails with status
  // 1 even though the item before it converted.
  writeFile(at("broken.gift"), "Why?{}\n\nUnfinished {=answer\n");
  // The message starts at the colon so each case can put "file:line" in front of it.
  const std::string multipleChoice =
      ": warning: left out: a multiple-choice question cannot be converted: labdesk asks open "
      "questions only\n";
  const std::string trueFalse =
      ": warning: left out: a true-false question cannot be converted: labdesk asks open "
      "questions only\n";
  struct Case {
    std::string file;
    int status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"mixed.gift", 0, "001.  One\n\nDescribe the swing.\n\nWhat is g?\n\nExplain why.\n\n",
       "mixed.gift:3" + multipleChoice + "mixed.gift:7" + trueFalse + "mixed.gift:9" +
           multipleChoice +
           "mixed.gift:11: warning: left out: a matching question cannot be converted: labdesk "
           "asks open questions only\n"
           "labdesk-course import-gift: converted 3 items (2 essay, 1 numerical); left out 4 "
           "(2 multiple choice, 1 true-false, 1 matching)\n"
           "labdesk-course import-gift: 0 errors, 4 warnings\n"},
      {"closed.gift", 1, "001.  One\n\n",
       "closed.gift:1" + multipleChoice + "closed.gift:3" + trueFalse +
           "closed.gift: error: no item could be converted\n"
           "labdesk-course import-gift: converted 0 items; left out 2 (1 multiple choice, 1 "
           "true-false)\n"
           "labdesk-course import-gift: 1 error, 2 warnings\n"},
      {"broken.gift", 1, "001.  One\n\nWhy?\n\n",
       "broken.gift:3: error: left out: the answers have no closing \"}\"\n"
       "labdesk-course import-gift: converted 1 item (1 essay); left out 1 (1 unreadable)\n"
       "labdesk-course import-gift: 1 error, 0 warnings\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const testing::ProgramRun ran =
        run({"import-gift", c.file, "--assignment", "1", "--title", "One"});
    EXPECT_EQ(ran.status, c.status);
    EXPECT_EQ(ran.out, c.out);
    EXPECT_EQ(ran.err, c.err);
  }
}

// [html] and [markdown] text made plain, each with a warning: a <pre> keeps its lines and
// blanks, shown with the line-break mark since a question is one line.
TEST_F(GiftCommand, MakesHtmlAndMarkdownPlainTextWithAWarning) {
  writeFile(at("marked.gift"),
            "::Code::[html]<p>Read:</p><pre>for i in x\\:\n    print(i &lt; 2)</pre>"
            "<p>Why?<br>Say&nbsp;so.</p>{}\n\n"
            "[markdown]Is **this** *so*, 2 * 3?{}\n\n"
            "[html]Plain enough.{}\n");
  const testing::ProgramRun ran =
      run({"import-gift", "marked.gift", "--assignment", "1", "--title", "One"});
  EXPECT_EQ(ran.status, 0);
  // Each of the four breaks becomes " ¶ ": at </p><pre>, inside the <pre>, at </pre><p> and at
  // <br>. The <pre> keeps its four spaces, and &lt; and &nbsp; become < and a space.
  EXPECT_EQ(ran.out,
            "001.  One\n\n"
            "Read: \u00b6 for i in x: \u00b6     print(i < 2) \u00b6 Why? \u00b6 Say so.\n\n"
            "Is this so, 2 * 3?\n\n"
            "Plain enough.\n\n");
  EXPECT_EQ(ran.err,
            "marked.gift:1: warning: the [html] text was made plain text, its 4 line breaks "
            "written as \"\u00b6\" (a question is one line); check how it reads\n"
            "marked.gift:4: warning: the [markdown] emphasis (*, **, _) was taken out: a question "
            "is plain text\n"
            "labdesk-course import-gift: converted 3 items (3 essay); left out none\n"
            "labdesk-course import-gift: 0 errors, 2 warnings\n");
}

}  // namespace
}  // namespace labdesk::course
