// The response entry and the notes entry: the prompt guard, the marker line, and record writes
// that fail without losing the student's text or landing a block twice.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/text.h"
#include "support/fake_platform.h"
#include "support/recording_run.h"
#include "window/cmd_pend_exp.h"
#include "window/messages.h"

namespace labdesk::testing {
namespace {

// The separator line that opens each block and also closes its question part, before the RESPONSE
// or NOTES marker.
const std::string kSeparator = "......!!!!!!!!...................................";
// Every block ends with this closing line of 49 dots.
const std::string kClosing(49, '.');
// The time of the entry, indented by 36 spaces; each expected block below carries it right after
// the opening separator.
const std::string kTimeLine = std::string(36, ' ') + "14:03:27";
// The question text that run.nextQuestion() leaves in the question box; expected blocks use it
// whenever a case reads a question first.
const std::string kQuestion3 = toUtf8(
    u"Plug the tube in your bottle and suspend the bottle from a rubber band using paper clips.  "
    u"Measure the length of the rubber band when water depth is 0 cm, 4 cm, 8 cm,  12 cm and 16 "
    u"cm.");

// A response block as the send file receives it (ASCII texts only).
std::string sendResponseBlock(const std::string& question, const std::string& answer) {
  // Lines end in CRLF, and the marker line keeps two spaces after the arrow. For example, answer
  // "a" ends the block with "RESPONSE -->  \r\na\r\n" followed by the closing line and CRLF.
  return kSeparator + "\r\n" + kTimeLine + "\r\n" + question + "\r\n" + kSeparator +
         "\r\nRESPONSE -->  \r\n" + answer + "\r\n" + kClosing + "\r\n";
}

// A notes block as the notes file and the send file receive it (ASCII texts only).
std::string notesBlock(const std::string& question, const std::string& note) {
  // Unlike a response block, this one has a second date-and-time line indented by 36 spaces. The
  // note sits on the marker line itself, and the block ends with seven spaces instead of CRLF.
  return kSeparator + "\r\n" + kTimeLine + "\r\n" + std::string(36, ' ') + "12-07-2026" +
         "14:03:27\r\n" + question + "\r\n" + kSeparator + "\r\nNOTES -------> " + note + "\r\n" +
         kClosing + std::string(7, ' ');
}

// Picks which of the two buttons a parameterised case clicks.
enum class Command { response, note };
// Lets gtest print the command readably in failure output.
void PrintTo(Command command, std::ostream* out) {
  *out << (command == Command::response ? "response" : "note");
}

// Runs the matching click handler through the window's dispatch, the same way a real click reaches
// it.
void click(RecordingRun& run, Command command) {
  run.window.dispatch(command == Command::response ? &cmd_pend_exp::cmd_enter_response_Click
                                                   : &cmd_pend_exp::cmd_save_as_notes_Click);
}

// Forms the front of the generated test names, e.g. "Response" + "ExactPrompt" gives
// "ResponseExactPrompt".
std::string commandName(Command command) {
  return command == Command::response ? "Response" : "Note";
}

// ---- The prompt guard ------------------------------------------------------------------------

struct GuardCase {
  const char* name;
  bool readQuestionFirst;
  // Builds the answer-box text from the run's own answer prompt, so each case stays relative to
  // whatever prompt text the run holds.
  std::u16string (*answer)(const std::u16string& prompt);
  // Whether the click is expected to write a block and update the history.
  bool recorded;
};
void PrintTo(const GuardCase& c, std::ostream* out) {
  *out << c.name;
}

// Parameterised by every command crossed with every guard case.
class PromptGuard : public ::testing::TestWithParam<std::tuple<Command, GuardCase>> {};

TEST_P(PromptGuard, RecordsAnythingButTheExactPrompt) {
  const auto& [command, c] = GetParam();
  RecordingRun run;
  // Without a question read first, the expected block carries an empty question line.
  if (c.readQuestionFirst) run.nextQuestion();
  const std::u16string answer = c.answer(run.probe.answerPrompt());
  run.answerBox() = answer;
  // The state is snapshot so the unrecorded case can check that nothing at all moved.
  const std::string sendBefore = run.file(kSendPath);
  const std::string masterBefore = run.file(kMasterPath);
  const bool promptDueBefore = run.probe.promptDue();
  const std::u16string entryBefore = run.probe.entryText();
  const std::u16string cumulativeBefore = run.probe.cumulativeText();

  click(run, command);

  // Whether or not anything is recorded, no message appears and both boxes are cleared, even for
  // the exact prompt.
  EXPECT_TRUE(run.fake.messages.empty());
  EXPECT_EQ(run.questionBox(), u"");
  EXPECT_EQ(run.answerBox(), u"");
  if (!c.recorded) {
    EXPECT_EQ(run.file(kSendPath), sendBefore);
    EXPECT_EQ(run.file(kMasterPath), masterBefore);
    // The notes file is not even created when the exact prompt is left in the box.
    EXPECT_FALSE(run.fake.fileBytes(kNotesPath).has_value());
    EXPECT_EQ(run.probe.promptDue(), promptDueBefore);
    EXPECT_EQ(run.probe.entryText(), entryBefore);
    EXPECT_EQ(run.probe.cumulativeText(), cumulativeBefore);
    return;
  }
  const std::string question = c.readQuestionFirst ? kQuestion3 : "";
  // A note's entry text carries the notes marker in front of the text; a response's entry is the
  // answer alone.
  const std::u16string entry = command == Command::response ? answer : u"NOTES -------> " + answer;
  if (command == Command::response) {
    EXPECT_EQ(run.file(kSendPath), sendBefore + sendResponseBlock(question, toUtf8(answer)));
  } else {
    EXPECT_EQ(run.file(kNotesPath), notesBlock(question, toUtf8(answer)));
  }
  EXPECT_FALSE(run.probe.promptDue());
  EXPECT_EQ(run.probe.entryText(), entry);
  // The history is newest first: the answer tag and the new entry go in front of everything
  // recorded before.
  EXPECT_EQ(run.probe.cumulativeText(), run.probe.answerTag() + entry + cumulativeBefore);
}

// This yields five cases for each command, ten tests in all. Only the exact prompt goes
// unrecorded; a prompt one character longer or shorter, a lone space before any question, and an
// empty box are all recorded.
INSTANTIATE_TEST_SUITE_P(
    Answers, PromptGuard,
    ::testing::Combine(
        ::testing::Values(Command::response, Command::note),
        ::testing::Values(
            GuardCase{"ExactPrompt", true, [](const std::u16string& p) { return p; }, false},
            GuardCase{"PromptAndOneMore", true, [](const std::u16string& p) { return p + u"."; },
                      true},
            GuardCase{"PromptLessItsLastCharacter", true,
                      [](const std::u16string& p) { return p.substr(0, p.size() - 1); }, true},
            GuardCase{"StartTextBeforeAnyQuestion", false,
                      [](const std::u16string&) { return std::u16string(u" "); }, true},
            GuardCase{"EmptyBox", true, [](const std::u16string&) { return std::u16string(); },
                      true})),
    [](const auto& caseInfo) {
      return commandName(std::get<0>(caseInfo.param)) + std::get<1>(caseInfo.param).name;
    });

// ---- The marker line -------------------------------------------------------------------------

struct MarkerCase {
  std::u16string assignment;
  std::u16string questionNumber;
  std::string markerLine;
};

TEST(ResponseEntry, MasterFileGetsTheMarkerLineAfterTwoEmptyLines) {
  // Worked numbers: assignment "005" with question "7" gives 50007, and "012" with an empty
  // question number gives 120000. That is the assignment's value times 10000 plus the question
  // number, with an empty question number counted as 0.
  for (const MarkerCase& c : {MarkerCase{u"005", u"7", "`questionNumber 50007 "},
                              MarkerCase{u"012", u"", "`questionNumber 120000 "}}) {
    RecordingRun run;
    run.nextQuestion();
    // Set after nextQuestion so the click sees these values rather than whatever nextQuestion
    // left.
    run.probe.assignmentNumber() = c.assignment;
    run.probe.questionNumberText() = c.questionNumber;
    const std::string before = run.file(kMasterPath);

    run.enterResponse(u"a");

    // The master block matches the send block except for two empty lines and the marker line,
    // which sit between the time line and the question.
    EXPECT_EQ(run.file(kMasterPath), before + kSeparator + "\r\n" + kTimeLine + "\r\n\r\n\r\n" +
                                         c.markerLine + "\r\n" + kQuestion3 + "\r\n" + kSeparator +
                                         "\r\nRESPONSE -->  \r\na\r\n" + kClosing + "\r\n");
  }
}

// ---- Failed writes ---------------------------------------------------------------------------

struct WriteFault {
  const char* name;
  // Installs one fault on the fake host files; the fault is matched by a fragment of the file
  // name.
  void (*arm)(FaultyHostFiles&);
  // The number that the single error message must carry.
  int failureNumber;
};
void PrintTo(const WriteFault& fault, std::ostream* out) {
  *out << fault.name;
}

// The cases cover a refused open (EACCES), a full disk (ENOSPC) and I/O errors (EIO), on the send,
// master and notes files. A short write is reported with the same number as a full disk, and a
// failed fsync with the same number as an EIO write.
const WriteFault kSendReadOnly{"SendFileReadOnly",
                               [](FaultyHostFiles& f) { f.failOpen(EACCES, "send_"); }, 70};
const WriteFault kMasterDiskFull{"DiskFullOnMaster",
                                 [](FaultyHostFiles& f) { f.failWrite(ENOSPC, "masterFile"); }, 61};
const WriteFault kSendIoError{"SendFailsAfterMasterTookItsBlock",
                              [](FaultyHostFiles& f) { f.failWrite(EIO, "send_"); }, 57};
const WriteFault kSendShortWrite{"ShortWriteOnSend",
                                 [](FaultyHostFiles& f) { f.shortWrite("send_"); }, 61};
const WriteFault kMasterFsync{"MasterFsyncFails",
                              [](FaultyHostFiles& f) { f.failFsync(EIO, "masterFile"); }, 57};
// This fault is used only in the note suite below.
const WriteFault kNotesDiskFull{"DiskFullOnNotesAfterTheOthersTookTheirs",
                                [](FaultyHostFiles& f) { f.failWrite(ENOSPC, "notes_"); }, 61};

class FailedWrite : public ::testing::TestWithParam<std::tuple<Command, WriteFault>> {};

// The attempt is reported, changes nothing, and the retry lands its block exactly once: the files
// end up as those of a run in which nothing failed.
TEST_P(FailedWrite, KeepsTheStudentsTextAndTheRetryLandsOnce) {
  const auto& [command, fault] = GetParam();
  RecordingRun run;
  run.nextQuestion();
  // A two-line answer checks that the retry's block keeps the CRLF inside the text.
  run.answerBox() = u"My answer\r\nover two lines";
  const std::u16string questionShown = run.questionBox().str();
  const std::string master = run.file(kMasterPath);
  const std::string send = run.file(kSendPath);
  const std::string notes = run.file(kNotesPath);
  const bool promptDue = run.probe.promptDue();
  const std::u16string entryText = run.probe.entryText();
  const std::u16string cumulativeText = run.probe.cumulativeText();

  // The fault is armed only after the question is read, so the setup itself never meets it.
  fault.arm(run.fake.files());
  click(run, command);

  // Exactly one message is shown, and the run stays open for a retry.
  EXPECT_EQ(run.fake.messages,
            std::vector<std::u16string>{generalErrorMessage(fault.failureNumber)});
  EXPECT_FALSE(run.window.ended());
  EXPECT_EQ(run.questionBox(), questionShown);
  EXPECT_EQ(run.answerBox(), u"My answer\r\nover two lines");
  EXPECT_EQ(run.probe.promptDue(), promptDue);
  EXPECT_EQ(run.probe.entryText(), entryText);
  EXPECT_EQ(run.probe.cumulativeText(), cumulativeText);
  // Byte-equal files mean that a block already taken by one file before another failed must not
  // remain.
  EXPECT_EQ(run.file(kMasterPath), master);
  EXPECT_EQ(run.file(kSendPath), send);
  EXPECT_EQ(run.file(kNotesPath), notes);
  // None of file numbers 1 to 3 is left open after a failed attempt.
  for (const int number : {1, 2, 3}) EXPECT_FALSE(run.probe.files().isOpen(number)) << number;

  run.fake.files().clearFaults();
  click(run, command);
  // The retry adds no message: the count stays at the one from the failure.
  EXPECT_EQ(run.fake.messages.size(), 1u);
  EXPECT_EQ(run.answerBox(), u"");

  // A run that never failed is the reference. Equal files and history prove the retry landed its
  // block once and left no trace of the failed attempt.
  RecordingRun unfaulted;
  unfaulted.nextQuestion();
  unfaulted.answerBox() = u"My answer\r\nover two lines";
  click(unfaulted, command);
  EXPECT_EQ(run.file(kMasterPath), unfaulted.file(kMasterPath));
  EXPECT_EQ(run.file(kSendPath), unfaulted.file(kSendPath));
  EXPECT_EQ(run.file(kNotesPath), unfaulted.file(kNotesPath));
  EXPECT_EQ(run.probe.cumulativeText(), unfaulted.probe.cumulativeText());
}

// The response suite gets the five faults on the master and send files.
INSTANTIATE_TEST_SUITE_P(
    Response, FailedWrite,
    ::testing::Combine(::testing::Values(Command::response),
                       ::testing::Values(kSendReadOnly, kMasterDiskFull, kSendIoError,
                                         kSendShortWrite, kMasterFsync)),
    [](const auto& caseInfo) { return std::string(std::get<1>(caseInfo.param).name); });
// The note suite adds the notes-file fault, since the notes file is written by the note click.
INSTANTIATE_TEST_SUITE_P(
    Note, FailedWrite,
    ::testing::Combine(::testing::Values(Command::note),
                       ::testing::Values(kSendReadOnly, kMasterDiskFull, kSendIoError,
                                         kSendShortWrite, kMasterFsync, kNotesDiskFull)),
    [](const auto& caseInfo) { return std::string(std::get<1>(caseInfo.param).name); });

TEST(ResponseEntry, MissingFolderIsReportedAndTheRetryWorksOnceItIsBack) {
  RecordingRun run;
  run.nextQuestion();
  // Removing the home folder makes every record file in it unreachable.
  const std::string folder = run.fake.hostPath(u"z:\\izerevad");
  std::filesystem::remove_all(folder);

  run.enterResponse(u"kept");
  // The failure is reported with number 76, and the text stays in the box.
  EXPECT_EQ(run.fake.messages, std::vector<std::u16string>{generalErrorMessage(76)});
  EXPECT_EQ(run.answerBox(), u"kept");
  // The failed entry does not recreate the folder.
  EXPECT_FALSE(std::filesystem::exists(folder));

  std::filesystem::create_directories(folder);
  // The handler is dispatched directly, so the text left in the box by the failed attempt is what
  // gets recorded.
  run.window.dispatch(&cmd_pend_exp::cmd_enter_response_Click);
  EXPECT_EQ(run.fake.messages.size(), 1u);
  // The folder was recreated empty, so the send file holds only this one block.
  EXPECT_EQ(run.file(kSendPath), sendResponseBlock(kQuestion3, "kept"));
}

// No number stays open between events, so one that is belongs to nothing recorded: the entry goes
// ahead instead of failing with "already open", and what the stray number held never lands.
TEST(ResponseEntry, NumberLeftOpenNeitherBlocksTheEntryNorLands) {
  RecordingRun run;
  run.nextQuestion();
  // File numbers 1 and 2 are left open as if an earlier event had not closed them, and 1 holds
  // unwritten text.
  run.probe.files().open(1, run.probe.masterFileName(), FileMode::append);
  run.probe.files().print(1, {u"stray"});
  run.probe.files().open(2, run.probe.sendFileName(), FileMode::append);
  // This snapshot is taken while number 2 is still open.
  const std::string send = run.file(kSendPath);

  run.enterResponse(u"a");

  EXPECT_TRUE(run.fake.messages.empty());
  EXPECT_EQ(run.file(kSendPath), send + sendResponseBlock(kQuestion3, "a"));
  // The stray text never reaches the master file.
  EXPECT_EQ(run.file(kMasterPath).find("stray"), std::string::npos);
}

}  // namespace
}  // namespace labdesk::testing
