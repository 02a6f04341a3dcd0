// The start-up dialogue: the four questions, the working folder, the record file names, the
// assignment and stop numbers, the code number and the fixed texts.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "support/fake_platform.h"
#include "support/run_state_probe.h"
#include "window/cmd_pend_exp.h"
#include "window/messages.h"

namespace labdesk {
namespace {

using testing::FakePlatform;
using testing::show;

constexpr std::u16string_view kHomeFolder = u"z:\\izerevad";
constexpr std::u16string_view kNetworkFolder =
    u"i:\\vod_000416\\My Documents\\distance students\\interactive problems\\lb1";
// The second message shown when a run has to end for want of a valid assignment.
const std::u16string kInvalidAssignment(kInvalidAssignmentMessage);

// Builds the expected error text, with the given number appended after the fixed wording.
std::u16string generalError(const char16_t* number) {
  return u"You have encountered an error.  If you are encountering this error repeatedly you "
         u"should report the error number to the instructor and explain exactly what you were "
         u"doing, keystroke by keystroke, when the error occurred.  The error is:  " +
         std::u16string(number);
}

TEST(StartUp, AsksTheFourQuestionsInOrderAndSetsTheFixedTexts) {
  FakePlatform fake;
  cmd_pend_exp window(fake);
  RunStateProbe probe(window);
  // startRun answers the prompts in order: folder choice, name, initials and assignment number.
  testing::startRun(window, fake, {u"1", u"Ann Lee", u"AL", u"1"});

  const std::vector<std::u16string> expectedPrompts{
      u"Enter 1 for home user, 2 for TOLMAR LAN user",
      u"Your full name:  ",
      u"Your initials (use all 3 initials and always use the same three initials when "
      u"submitting work):  ",
      u"Assignment Number:  ",
  };
  EXPECT_EQ(fake.prompts, expectedPrompts);
  EXPECT_EQ(probe.studentName(), u"Ann Lee");
  EXPECT_EQ(probe.studentInitials(), u"AL");
  EXPECT_EQ(probe.answerPrompt(),
            u"Enter, as appropriate, an answer to the question, a critique of your answer in "
            u"response to a given answer, your insights regarding the situation at this point, "
            u"notes to yourself, or just an OK.\r\n\r\nAlways critique your solutions by "
            u"describing any insights you had or errors you makde, and by explaining how you "
            u"can make use of the insight or how you now know how to avoid certain errors.  Also "
            u"pose for the instructor any question or questions that you have related to the "
            u"problem or series of problems.");
  EXPECT_EQ(probe.questionTag(), u" <-<-<-<-  Q/A:   ");
  EXPECT_EQ(probe.answerTag(), u" YOUR ANSWER  ->->->->  ");

  // Seeded once from the time of day; both picture boxes measure 1000 x 1000 units.
  EXPECT_EQ(fake.seeds, std::vector<float>{fake.seconds});
  EXPECT_EQ(fake.scales[PictureBox::picture1], std::make_pair(1000.0, 1000.0));
  EXPECT_EQ(fake.scales[PictureBox::picture2], std::make_pair(1000.0, 1000.0));

  // A sound start shows nothing and leaves the window open.
  EXPECT_TRUE(fake.messages.empty()) << show(fake.messages.front());
  EXPECT_FALSE(window.ended());
}

TEST(StartUp, FirstAnswerChoosesTheWorkingFolder) {
  struct Case {
    std::u16string answer;
    std::u16string_view folder;
  };
  // Only "2" selects the network folder; any other number, including 0 and 3, selects the home
  // folder.
  const Case cases[] = {
      {u"2", kNetworkFolder}, {u"1", kHomeFolder}, {u"3", kHomeFolder}, {u"0", kHomeFolder}};
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.answer));
    FakePlatform fake;
    cmd_pend_exp window(fake);
    RunStateProbe probe(window);
    testing::startRun(window, fake, {c.answer, u"Ann Lee", u"AL", u"2"});

    EXPECT_EQ(probe.workFolder(), c.folder);
    const std::u16string folder(c.folder);
    // In the master and notes names the spaces of the name become underscores. The send name puts
    // four digits from the date in front of the name.
    EXPECT_EQ(probe.masterFileName(), folder + u"\\masterFile_Ann_Lee.txt");
    EXPECT_EQ(probe.sendFileName(), folder + u"\\send_1207Ann_Lee.txt");
    EXPECT_EQ(probe.notesFileName(), folder + u"\\notes_Ann_Lee.txt");
    // The home folder is made for every student, network students included.
    EXPECT_TRUE(std::filesystem::is_directory(fake.hostPath(kHomeFolder)));
  }
}

TEST(StartUp, FirstAnswerThatIsNoNumberStopsTheDialogueAndTheLocatorEndsTheRun) {
  // Empty text, letters, and a number followed by letters all count as no number.
  for (const std::u16string answer : {u"", u"abc", u"2x"}) {
    SCOPED_TRACE(show(answer));
    FakePlatform fake;
    cmd_pend_exp window(fake);
    RunStateProbe probe(window);
    // Only the first answer is supplied, since no further prompt should be asked.
    testing::startRun(window, fake, {answer});

    // Only the first question was asked; nothing derived from the others was set.
    EXPECT_EQ(fake.prompts.size(), 1u);
    EXPECT_EQ(probe.masterFileName(), u"");
    EXPECT_EQ(probe.assignmentNumber(), u"");
    EXPECT_EQ(probe.bankLine(1), u"");
    // The empty bank holds no heading: the locator then ends the run.
    EXPECT_EQ(fake.messages,
              (std::vector<std::u16string>{generalError(u"13"), kInvalidAssignment}));
    EXPECT_TRUE(window.ended());
    // The run is ended by exactly one end call.
    EXPECT_EQ(fake.endCalls, 1);
  }
}

TEST(StartUp, AssignmentIsPaddedAsTypedAndTheStopNumberFollowsItsValue) {
  struct Case {
    std::u16string typed, assignment, stop;
  };
  // The assignment is left-padded with zeros to three characters, as typed. The stop number is the
  // typed value plus one, padded the same way. So " 5" pads to "0 5" but stops at "006". "abc" and
  // empty text count as 0, giving "001", and "999" gives "1000" with no limit at three digits.
  const Case cases[] = {
      {u"7", u"007", u"008"},    {u"12", u"012", u"013"},     {u"99", u"099", u"100"},
      {u"999", u"999", u"1000"}, {u"1234", u"1234", u"1235"}, {u"abc", u"abc", u"001"},
      {u"", u"", u"001"},        {u" 5", u"0 5", u"006"},     {u"001", u"001", u"002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.typed));
    FakePlatform fake;
    cmd_pend_exp window(fake);
    RunStateProbe probe(window);
    testing::startRun(window, fake, {u"1", u"Ann Lee", u"AL", c.typed});
    EXPECT_EQ(probe.assignmentNumber(), c.assignment);
    EXPECT_EQ(probe.stopNumber(), c.stop);
  }
}

TEST(StartUp, NameInTheRecordFileNames) {
  struct Case {
    std::u16string name, inFiles;
  };
  // Each space becomes one underscore, so a double space gives two. Accented letters, apostrophes
  // and hyphens are kept. Slashes, backslashes, colons, wildcards, quotes, angle brackets, the bar
  // and control characters each become one underscore. ".." stays, but with its backslashes
  // replaced it cannot lead out of the folder.
  const Case cases[] = {
      {u"Ann Lee", u"Ann_Lee"},
      {u"Ann  Lee Smith", u"Ann__Lee_Smith"},
      {u" Ann ", u"_Ann_"},
      {u"", u""},
      {u"Zoë O'Brien-Hall", u"Zoë_O'Brien-Hall"},
      // Characters a file name cannot hold, or that lead out of the working folder.
      {u"a/b\\c:d*e?f\"g<h>i|j\u0001k", u"a_b_c_d_e_f_g_h_i_j_k"},
      {u"..\\..\\x", u".._.._x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.name));
    FakePlatform fake;
    // Another date shows that the send name's four digits are the first two fields of the date,
    // joined without the dash.
    fake.date = u"03-09-2027";
    cmd_pend_exp window(fake);
    RunStateProbe probe(window);
    testing::startRun(window, fake, {u"1", c.name, u"AL", u"1"});

    const std::u16string folder(kHomeFolder);
    EXPECT_EQ(probe.masterFileName(), folder + u"\\masterFile_" + c.inFiles + u".txt");
    EXPECT_EQ(probe.sendFileName(), folder + u"\\send_0309" + c.inFiles + u".txt");
    EXPECT_EQ(probe.notesFileName(), folder + u"\\notes_" + c.inFiles + u".txt");
    EXPECT_EQ(probe.studentName(), c.name);  // the name itself is kept as typed
    // The master file lands in the working folder itself.
    EXPECT_TRUE(std::filesystem::is_regular_file(fake.hostPath(probe.masterFileName())));
    EXPECT_EQ(std::filesystem::path(fake.hostPath(probe.masterFileName())).parent_path(),
              std::filesystem::path(fake.hostPath(kHomeFolder)));
  }
}

TEST(StartUp, SendFileNameTakesMonthAndDay) {
  FakePlatform fake;  // the date is 12-07-2026
  cmd_pend_exp window(fake);
  RunStateProbe probe(window);
  testing::startRun(window, fake, {u"1", u"Ann Lee", u"AL", u"1"});
  EXPECT_EQ(probe.sendFileName(), u"z:\\izerevad\\send_1207Ann_Lee.txt");
}

TEST(StartUp, CodeNumberIsAWholeNumberFrom19To28HeldAsSinglePrecision) {
  // Edge draws plus 200 evenly spaced ones in [0, 1).
  std::vector<float> draws{0.0f, 0.05f, 0.1f, 0.5f, 0.95f, 0.99999994f};
  for (int i = 0; i < 200; ++i) draws.push_back(static_cast<float>(i) / 200.0f);
  for (const float draw : draws) {
    SCOPED_TRACE(draw);
    FakePlatform fake;
    fake.randomScript = {draw};
    cmd_pend_exp window(fake);
    RunStateProbe probe(window);
    testing::startRun(window, fake, {u"1", u"Ann Lee", u"AL", u"2"});

    // The code number must be held as a float alternative, not as a whole-number one.
    ASSERT_TRUE(std::holds_alternative<float>(probe.codeNumber()));
    const float code = std::get<float>(probe.codeNumber());
    EXPECT_EQ(code, std::floor(code));
    EXPECT_GE(code, 19.0f);
    EXPECT_LE(code, 28.0f);
  }
  // Exact values: a draw of 0 gives 19, 0.5 gives 24, and the largest float below 1 gives 28.
  const std::pair<float, float> exact[] = {{0.0f, 19.0f}, {0.5f, 24.0f}, {0.99999994f, 28.0f}};
  for (const auto& [draw, expected] : exact) {
    FakePlatform fake;
    fake.randomScript = {draw};
    cmd_pend_exp window(fake);
    RunStateProbe probe(window);
    testing::startRun(window, fake, {u"1", u"Ann Lee", u"AL", u"2"});
    EXPECT_EQ(std::get<float>(probe.codeNumber()), expected) << draw;
  }
}

TEST(StartUp, ExistingHomeFolderIsNoProblem) {
  FakePlatform fake;
  std::filesystem::create_directories(fake.hostPath(kHomeFolder));
  cmd_pend_exp window(fake);
  testing::startRun(window, fake, {u"1", u"Ann Lee", u"AL", u"1"});
  // When the folder already exists, no message is shown and the run stays open.
  EXPECT_TRUE(fake.messages.empty());
  EXPECT_FALSE(window.ended());
}

}  // namespace
}  // namespace labdesk
