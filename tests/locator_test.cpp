// The assignment locator: where the cursor lands, the master file, and the invalid assignments.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/recording_run.h"
#include "window/messages.h"

namespace labdesk {
namespace {

using testing::RecordingRun;
using testing::show;
using testing::StoredBank;

// These are the record files the run names for the start-up answers; the name's space becomes an
// underscore.
constexpr std::u16string_view kMasterFile = u"z:\\izerevad\\masterFile_Ann_Lee.txt";
constexpr std::u16string_view kSendFile = u"z:\\izerevad\\send_1207Ann_Lee.txt";
// This is the message list the tests expect when the assignment is invalid: that one message and
// nothing else.
const std::vector<std::u16string> kInvalidAssignmentOnly{std::u16string(kInvalidAssignmentMessage)};

// The names of the files in the home folder.
std::vector<std::string> homeFolderFiles(const RecordingRun& run) {
  // The listing reads the real host folder behind the fake. Its order is the directory's own,
  // which matters nothing here because it is only compared with an empty list.
  std::vector<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(run.fake.hostPath(u"z:\\izerevad"))) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(Locator, Assignment1LandsOnTheHeadingOfTheStoredBank) {
  RecordingRun run(StoredBank{}, u"1");
  // For assignment 1 the cursor stands on the heading at row 1, counted from one, with display
  // mode 1 and first question 0.
  EXPECT_EQ(run.probe.lineIndex(), 1);
  EXPECT_EQ(run.probe.displayMode(), 1);
  EXPECT_EQ(run.probe.firstQuestion(), 0);
  EXPECT_TRUE(run.fake.fileBytes(kMasterFile).has_value());
  EXPECT_TRUE(run.fake.messages.empty());
  EXPECT_FALSE(run.window.ended());
  // The heading is neither shown nor part of the history.
  EXPECT_EQ(run.questionBox(), u"");
  EXPECT_EQ(run.probe.cumulativeText(), u"");
}

TEST(Locator, CreatesAMissingMasterFileEmptyAndLeavesAnExistingOneAlone) {
  RecordingRun run(StoredBank{}, u"1");
  // With the master file deleted from the host, locateAssignment is called again directly; it
  // returns the heading line it found.
  std::filesystem::remove(run.fake.hostPath(kMasterFile));

  EXPECT_EQ(run.probe.locateAssignment(), u"001.  Part D");
  // A missing master file is created empty and left closed.
  EXPECT_EQ(run.fake.fileBytes(kMasterFile), std::optional<std::string>(""));
  EXPECT_FALSE(run.probe.files().isOpen(1));

  run.fake.writeFile(kMasterFile, "earlier runs\r\n");
  // A second search with a master file already in place keeps the file's earlier contents byte for
  // byte.
  EXPECT_EQ(run.probe.locateAssignment(), u"001.  Part D");
  EXPECT_EQ(run.fake.fileBytes(kMasterFile), std::optional<std::string>("earlier runs\r\n"));
  EXPECT_EQ(run.probe.lineIndex(), 1);
}

TEST(Locator, FindsTheFirstLineThatBeginsWithTheHeading) {
  struct Case {
    std::vector<std::u16string> bank;
    std::u16string typed;
    int heading;
  };
  // The heading is the first row that begins with the typed text padded to three characters and
  // followed by a dot. So "5" matches "005." on row 3, "0.5" matches "0.5.", and "001." on row 1
  // wins over the later "001.  Again".
  const Case cases[] = {
      {{u"", u"", u"005.  Five", u"text"}, u"5", 3},
      {{u"002.  Two", u"001.  One"}, u"1", 2},
      {{u"001.", u"001.  Again"}, u"1", 1},
      {{u"000.  Zero"}, u"0", 1},
      {{u"100.  Hundred"}, u"100", 1},
      {{u"0.5.  Half"}, u"0.5", 1},  // rounds to row 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.typed));
    RecordingRun run(c.bank, c.typed);
    EXPECT_EQ(run.probe.lineIndex(), c.heading);
    EXPECT_EQ(run.probe.displayMode(), 1);
    EXPECT_TRUE(run.fake.fileBytes(kMasterFile).has_value());
    EXPECT_TRUE(run.fake.messages.empty());
    EXPECT_FALSE(run.window.ended());
  }
}

TEST(Locator, MissingHeadingEndsTheRunWithoutTouchingAnyRecordFile) {
  struct Case {
    std::vector<std::u16string> bank;  // empty: the stored bank
    std::u16string typed;
  };
  const Case cases[] = {
      {{}, u"2"},
      {{}, u"0001"},  // four characters never match a four-character beginning
      {{}, u"abc"},
      {{}, u""},
      {{u" 001.  Part D"}, u"1"},  // nothing is trimmed
      {{u"001  Part D"}, u"1"},
      {{u"001,  Part D"}, u"1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.typed));
    // The two constructors take different arguments, so the run is built on the heap to choose
    // between them per case.
    std::unique_ptr<RecordingRun> run = c.bank.empty()
                                            ? std::make_unique<RecordingRun>(StoredBank{}, c.typed)
                                            : std::make_unique<RecordingRun>(c.bank, c.typed);
    EXPECT_EQ(run->fake.messages, kInvalidAssignmentOnly);
    EXPECT_TRUE(run->window.ended());
    EXPECT_EQ(run->fake.endCalls, 1);
    // A failed search leaves the cursor at 5001 and ends the program exactly once.
    EXPECT_EQ(run->probe.lineIndex(), 5001);
    // Not even the master file is created; compare the out-of-range case below, where it is.
    EXPECT_EQ(homeFolderFiles(*run), std::vector<std::string>{});
  }
}

TEST(Locator, MissingHeadingLeavesExistingRecordFilesUnchanged) {
  testing::FakePlatform fake;
  fake.writeFile(kMasterFile, "master before\r\n");
  fake.writeFile(kSendFile, "send before\r\n");
  cmd_pend_exp window(fake);
  // Here the fourth start-up answer names an assignment with no heading, and the run must end
  // without rewriting either existing record file.
  testing::startRun(window, fake, {u"1", u"Ann Lee", u"AL", u"3"});

  EXPECT_TRUE(window.ended());
  EXPECT_EQ(fake.fileBytes(kMasterFile), std::optional<std::string>("master before\r\n"));
  EXPECT_EQ(fake.fileBytes(kSendFile), std::optional<std::string>("send before\r\n"));
}

// A heading that is found but whose number falls outside 0 to 100 still ends the run. The cases
// are 101, a negative number and an exponent form, and the cursor stays on the heading's row 1.
TEST(Locator, HeadingOfAnAssignmentOutside0To100EndsTheRunAfterTheMasterFileCheck) {
  struct Case {
    std::u16string heading, typed;
  };
  const Case cases[] = {
      {u"101.  Beyond the table", u"101"},
      {u"-01.  Negative", u"-01"},
      {u"1e3.  Exponent", u"1e3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.typed));
    RecordingRun run({c.heading, u"text"}, c.typed);
    EXPECT_EQ(run.fake.messages, kInvalidAssignmentOnly);
    EXPECT_TRUE(run.window.ended());
    EXPECT_EQ(run.probe.lineIndex(), 1);
    // The master file was made before the row was checked; no header was written.
    EXPECT_EQ(run.fake.fileBytes(kMasterFile), std::optional<std::string>(""));
    // The send file is never created in this case.
    EXPECT_FALSE(run.fake.fileBytes(kSendFile).has_value());
  }
}

// Making every master-file open fail with EACCES must produce a report, not an end: one message
// box and a window that stays open.
TEST(Locator, MasterFileThatCannotBeOpenedIsReportedAndTheWindowStaysOpen) {
  testing::FakePlatform fake;
  fake.files().failOpen(EACCES, "masterFile_");
  cmd_pend_exp window(fake);
  testing::startRun(window, fake, {u"1", u"Ann Lee", u"AL", u"1"});

  ASSERT_EQ(fake.messages.size(), 1u);
  // Only the general error text at the start of the message is fixed; whatever follows it is not
  // checked.
  EXPECT_EQ(fake.messages.front().substr(0, kGeneralErrorMessage.size()), kGeneralErrorMessage)
      << show(fake.messages.front());
  EXPECT_FALSE(window.ended());
  // The run header is skipped with the rest of the procedure.
  EXPECT_FALSE(fake.fileBytes(kSendFile).has_value());
}

}  // namespace
}  // namespace labdesk
