// labdesk-course import-gift: GIFT text that would write lines of its own into the bank, the
// options' values, and GIFT files that are no regular files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "course/course_program.h"
#include "course/gift_import.h"

namespace labdesk::course {
namespace {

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
  EXPECT_FALSE(imported.succeeded());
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
  ASSERT_EQ(::mkfifo(at("fifo.gift").c_str(), 0600), 0);
  const std::string usage =
      "Usage: labdesk-course import-gift FILE.gift --assignment N --title TEXT\n";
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
  const Case cases[] = {
      {"items.gift", "007", "Springs", 0, "007.  Springs\n\nWhy?\n\n", ""},
      {"items.gift", "100", " Springs\n", 0, "100.  Springs\n\nWhy?\n\n", ""},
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

}  // namespace
}  // namespace labdesk::course
