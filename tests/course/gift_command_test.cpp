// labdesk-course import-gift: the options' values.
#include <gtest/gtest.h>

#include "course/course_program.h"

namespace labdesk::course {
namespace {

class GiftCommand : public testing::CourseProgramTest, public ::testing::Test {};

TEST_F(GiftCommand, RefusesValuesThatAreNoAssignmentOrNoLine) {
  writeFile(at("items.gift"), "Why?{}\n");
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
