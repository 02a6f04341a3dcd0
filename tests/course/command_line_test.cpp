// labdesk-course's own options, before any command: help and version by either spelling, and an
// unknown word told back escaped, with the usage, and exit status 2.
#include <gtest/gtest.h>

#include <sstream>

#include "course/course_program.h"

namespace labdesk::course {
namespace {

// The fixture pairs CourseProgramTest, which provides the temporary folder and `run`, with gtest's
// `Test`, so `TEST_F` bodies can call `run` directly.
class TopLevel : public testing::CourseProgramTest, public ::testing::Test {};

TEST_F(TopLevel, HelpVersionAndUnknownWords) {
  // Both spellings must begin standard output with exactly this line: the program name, one space,
  // LABDESK_VERSION and a newline.
  const std::string version = std::string("labdesk-course ") + LABDESK_VERSION + "\n";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string outStart;
    std::string errStart;
  };
  // Only prefixes of out and err are compared. With no arguments at all, the usage goes to
  // standard error with status 2, not to standard output. An unknown word is echoed back with its
  // control bytes written out as `\x1b` and `\n`.
  const Case cases[] = {
      {{"--version"}, 0, version, ""},
      {{"-v"}, 0, version, ""},
      {{"--help"}, 0, "Usage: labdesk-course COMMAND", ""},
      {{"-h"}, 0, "Usage: labdesk-course COMMAND", ""},
      {{}, 2, "", "Usage: labdesk-course COMMAND"},
      {{"grade\x1b[31m\n"}, 2, "", "labdesk-course: unknown command 'grade\\x1b[31m\\n'\n\nUsage:"},
  };
  for (const Case& c : cases) {
    // The first argument labels any failure; the empty case uses "(none)" because an empty vector
    // has no front.
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.front());
    const testing::ProgramRun ran = run(c.arguments);
    EXPECT_EQ(ran.status, c.status);
    EXPECT_TRUE(ran.out.starts_with(c.outStart)) << ran.out;
    EXPECT_TRUE(ran.err.starts_with(c.errStart)) << ran.err;
  }
  // The full help must also list the version option in exactly this indented form.
  const testing::ProgramRun help = run({"--help"});
  EXPECT_NE(help.out.find("  -v, --version  show the version\n"), std::string::npos) << help.out;
}

// Each command's help must exit 0, name that command in its usage line, and have an exit-status
// section. It must also have an options section that opens with -h, and must not mention
// --help-all.
TEST_F(TopLevel, EveryCommandsHelpHasOneShape) {
  for (const char* command : {"init", "check", "import-gift", "collect", "export", "report", "mark",
                              "marks", "feedback"}) {
    SCOPED_TRACE(command);
    const testing::ProgramRun ran = run({command, "--help"});
    EXPECT_EQ(ran.status, 0);
    EXPECT_TRUE(ran.out.starts_with(std::string("Usage: labdesk-course ") + command)) << ran.out;
    EXPECT_NE(ran.out.find("\nExit status: 0 "), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("\n\nOptions:\n  -h, --help "), std::string::npos) << ran.out;
    EXPECT_EQ(ran.out.find("--help-all"), std::string::npos) << ran.out;
    std::istringstream lines(ran.out);
    // `getline` drops the newline, so `size()` is the printed width; no line may exceed 79
    // characters.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
  }
}

}  // namespace
}  // namespace labdesk::course
