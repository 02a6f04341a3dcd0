// The answer box's draft: its file, how it follows the box, how every end of the program keeps
// it, and how it is offered back at the next start.
#include "window/draft.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/drive_paths.h"
#include "runtime/host_files.h"
#include "runtime/text.h"
#include "support/fake_platform.h"
#include "support/run_state_probe.h"
#include "window/cmd_pend_exp.h"
#include "window/events.h"

namespace labdesk {
namespace {

using testing::FakePlatform;
using testing::show;

// Tests the answer box's draft from the file format up to whole runs of the window: bytes written
// and read back, the file's name and folder, when typing writes or removes the draft, that each
// end of the program writes it first, and how a draft from an earlier run is offered back or set
// aside. DraftRun drives a cmd_pend_exp window over a FakePlatform, whose draft folder is a map
// from file name to bytes. Tests type, click handlers, then read that map through parseDraft.
// kAnnsDraft is the one name all run tests look up, so it must come out the same on each call.
const std::string kAnnsDraft = draftFileName(u"Ann Lee", u"001");

// A run of "Ann Lee" on assignment 1 of a small bank: two questions, then the next assignment.
struct DraftRun {
  // The default bank has a header line for assignment 001, two questions, and a header for 002, so
  // a second Next after the first question leads to the next assignment.
  explicit DraftRun(std::vector<std::u16string> bank = {u"001.  H", u"First question",
                                                        u"Second question", u"002.  Next"})
      : window(fake, std::move(bank)) {}

  // The four inputs end with assignment "1", which matches the bank's "001" header; start fails
  // the check if the window ended at start-up, so tests that expect such an end call startRun
  // themselves.
  void start() {
    testing::startRun(window, fake, {u"1", u"Ann Lee", u"AL", u"1"});
    ASSERT_FALSE(window.ended());
  }
  // Taking a member pointer lets each test reach a handler through dispatch, the way the window
  // itself calls it.
  void click(void (cmd_pend_exp::*handler)()) { window.dispatch(handler); }
  // The student types into the answer box, and the pause after it comes.
  void type(std::u16string text) {
    answerBox() = std::move(text);
    // The box is set before keepDraft runs, because keepDraft writes whatever the box holds at
    // that moment.
    window.dispatch(&cmd_pend_exp::keepDraft);
  }
  // A reference, so a test can change the box without the pause and so leave text that no draft
  // holds yet.
  SharedText& answerBox() { return fake.boxes[TextBox::answer]; }
  std::map<std::string, std::string>& drafts() { return fake.draftFiles().files; }
  // Empty both when no file has Ann's name and when the file there does not parse, so a true
  // result means a whole, readable draft.
  std::optional<Draft> draft() {
    const auto found = drafts().find(kAnnsDraft);
    if (found == drafts().end()) return std::nullopt;
    return parseDraft(found->second);
  }
  // The reminder the window puts in the box; tests compare against it rather than spelling its
  // text.
  std::u16string prompt() { return probe.answerPrompt(); }

  // Declared before window, which is built from fake in the constructor; probe comes after, so it
  // gets a window that already exists.
  FakePlatform fake;
  cmd_pend_exp window;
  RunStateProbe probe{window};
};

// ---- The file -------------------------------------------------------------------------------

TEST(DraftFile, HoldsTheTextExactlyWithItsQuestionAndTime) {
  // Each case must come back field by field: CRLF, lone LF and CR, backslashes, non-ASCII and a
  // surrogate pair, an empty question, and text shaped like header lines after the blank line. In
  // the first case the bytes are the version line, five "key: value" lines each ending CRLF, a
  // blank line, then the text with no line end after it.
  const Draft drafts[] = {
      {u"Ann Lee", u"001", u"12-07-2026", u"14:03:27", u"First question", u"one line"},
      {u"Ann Lee", u"001", u"12-07-2026", u"14:03:27", u"", u"two\r\nlines\r\n\r\n  and blanks "},
      // A bank line may hold a lone LF; names and lines may hold anything.
      {u"Zoë \\ O'Neil", u"abc", u"01-02-2027", u"00:00:00", u"a\nb\\r\rc", u"\r\n"},
      {u"Ann", u"001", u"12-07-2026", u"14:03:27", u"q", u"caf\u00e9 \U0001F600 \u20ac, x &#9;"},
      {u"Ann", u"001", u"12-07-2026", u"14:03:27", u"q", u"text: with\r\n\r\nname: lines"},
  };
  for (const Draft& draft : drafts) {
    const std::string bytes = draftBytes(draft);
    const std::optional<Draft> read = parseDraft(bytes);
    ASSERT_TRUE(read) << bytes;
    EXPECT_EQ(read->studentName, draft.studentName);
    EXPECT_EQ(read->assignmentNumber, draft.assignmentNumber);
    EXPECT_EQ(read->date, draft.date);
    EXPECT_EQ(read->time, draft.time);
    EXPECT_EQ(read->question, draft.question) << show(draft.question);
    EXPECT_EQ(read->text, draft.text) << show(draft.text);
  }
  // Plain text a student can read.
  EXPECT_EQ(draftBytes(drafts[0]),
            "labdesk draft 1\r\nname: Ann Lee\r\nassignment: 001\r\ndate: 12-07-2026\r\n"
            "time: 14:03:27\r\nquestion: First question\r\n\r\none line");
}

TEST(DraftFile, AnythingElseIsNoDraft) {
  // A valid file to cut pieces from, so each bad case below differs from a good one in one way
  // only.
  const std::string whole = draftBytes({u"Ann", u"001", u"d", u"t", u"q", u"x"});
  // Cases: empty, the version line alone, version 2, the question line dropped, an unknown
  // backslash escape in the name, the first 40 bytes, and plain text.
  const std::string others[] = {
      "",
      "labdesk draft 1",
      "labdesk draft 2\r\nname: Ann\r\nassignment: 001\r\ndate: d\r\ntime: t\r\nquestion: q\r\n"
      "\r\nx",
      whole.substr(0, whole.find("question")) + "\r\nx",  // a field missing
      "labdesk draft 1\r\nname: A\\x\r\nassignment: 001\r\ndate: d\r\ntime: t\r\nquestion: q\r\n"
      "\r\nx",                        // an escape unknown
      whole.substr(0, 40),            // cut off in the header
      "some text the student wrote",  // not ours at all
  };
  // Each must give an empty optional, not a draft with blank or partial fields.
  for (const std::string& bytes : others) EXPECT_FALSE(parseDraft(bytes)) << bytes;
}

TEST(DraftFile, EveryNameGivesASafeNameOfItsOwnThatFits) {
  // The space in "Ann Lee" becomes an underscore; more follows the assignment before ".txt", so
  // the prefix is checked, not the whole name.
  EXPECT_TRUE(kAnnsDraft.starts_with("draft_Ann_Lee_001_")) << kAnnsDraft;
  EXPECT_TRUE(kAnnsDraft.ends_with(".txt"));
  // The same student and assignment, the same draft, run after run.
  EXPECT_EQ(draftFileName(u"Ann Lee", u"001"), kAnnsDraft);

  // Two names of 300 and 301 characters must still give different file names though both are cut
  // to fit 120 characters.
  const std::u16string longName(300, u'x');
  // Path separators, reserved characters, empty, dot names, letters that differ only in accent or
  // case, an emoji, control characters and long names.
  const std::u16string names[] = {
      u"Ann Lee",
      u"Ann_Lee",
      u"ann lee",
      u"../../etc/passwd",
      u"a/b\\c:d*e?f\"g<h>i|j",
      u"",
      u".",
      u"..",
      u"Zoë",
      u"Zoe",
      u"\U0001F600",
      u"tab\there",
      u"line\r\nbreak",
      longName,
      longName + u"y",
  };
  std::vector<std::string> fileNames;
  // Each name is checked against all the names before it, so any two of these fifteen that give
  // one file name fail here.
  for (const std::u16string& name : names) {
    const std::string fileName = draftFileName(name, u"001");
    EXPECT_LE(fileName.size(), 120u) << fileName;
    EXPECT_EQ(fileName.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                         "0123456789_-."),
              std::string::npos)
        << fileName;
    EXPECT_FALSE(fileName.starts_with(".")) << fileName;
    for (const std::string& other : fileNames) EXPECT_NE(fileName, other) << show(name);
    fileNames.push_back(fileName);
  }
  EXPECT_NE(draftFileName(u"Ann Lee", u"001"), draftFileName(u"Ann Lee", u"002"));
  // Joined plainly, both pairs read "Ann Lee001"; their file names must still differ.
  EXPECT_NE(draftFileName(u"Ann Lee0", u"01"), draftFileName(u"Ann Lee", u"001"));
  const Draft draft{u"Ann Lee", u"001", u"12-07-2026", u"14:03:27", u"", u"x"};
  // A set-aside name goes into "set-aside/", keeps the "draft_" start, and ends with the draft's
  // date and time, the colons of "14:03:27" turned to underscores.
  const std::string aside = setAsideFileName(draftFileName(longName, u"001"), draft);
  EXPECT_TRUE(aside.starts_with("set-aside/draft_"));
  EXPECT_TRUE(aside.ends_with("_12-07-2026_14_03_27.txt")) << aside;
  // "set-aside/" is 10 characters, so the name inside the folder stays within 150 even from a
  // 300-character student name.
  EXPECT_LE(aside.size() - 10, 150u);
}

TEST(DraftFile, LivesInTheStateFolder) {
  const char* home = std::getenv("HOME");
  const char* state = std::getenv("XDG_STATE_HOME");
  // The process environment is changed with setenv below, so both values are kept to put back at
  // the end for the tests that follow.
  const std::string savedHome = home != nullptr ? home : "";
  const std::optional<std::string> savedState =
      state != nullptr ? std::optional<std::string>(state) : std::nullopt;
  setenv("HOME", "/home/ann", 1);
  setenv("XDG_STATE_HOME", "/state/ann", 1);
  // An absolute XDG_STATE_HOME wins, with "labdesk" added under it.
  EXPECT_EQ(defaultStateFolder(), "/state/ann/labdesk");
  unsetenv("XDG_STATE_HOME");
  // With it unset, the folder falls back to ".local/state/labdesk" under HOME.
  EXPECT_EQ(defaultStateFolder(), "/home/ann/.local/state/labdesk");
  setenv("XDG_STATE_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(defaultStateFolder(), "/home/ann/.local/state/labdesk");
  setenv("HOME", savedHome.c_str(), 1);
  if (savedState) {
    setenv("XDG_STATE_HOME", savedState->c_str(), 1);
  } else {
    unsetenv("XDG_STATE_HOME");
  }
}

// ---- The draft follows the box --------------------------------------------------------------

TEST(DraftFollowsTheBox, TypedTextIsKeptUntilItIsRecordedOrCleared) {
  DraftRun run;
  run.start();
  // With no draft file, start asks no question and writes nothing.
  EXPECT_TRUE(run.fake.questions.empty()) << "no draft, no question";
  EXPECT_TRUE(run.drafts().empty());

  run.click(&cmd_pend_exp::cmdNextQuestion_Click);
  // The draft takes its time from the fake at the moment of writing, so setting it here shows the
  // write happens at the pause, not at start.
  run.fake.time = u"14:05:00";
  run.type(u"my answer\r\nsecond line");
  ASSERT_TRUE(run.draft());
  EXPECT_EQ(run.draft()->text, u"my answer\r\nsecond line");
  EXPECT_EQ(run.draft()->question, u"First question");
  EXPECT_EQ(run.draft()->studentName, u"Ann Lee");
  EXPECT_EQ(run.draft()->assignmentNumber, u"001");
  EXPECT_EQ(run.draft()->date, u"12-07-2026");
  EXPECT_EQ(run.draft()->time, u"14:05:00");

  // Each pause writes the box as it is now.
  run.type(u"my answer, longer");
  EXPECT_EQ(run.draft()->text, u"my answer, longer");

  // Recording the response removes the draft file.
  run.click(&cmd_pend_exp::cmd_enter_response_Click);
  EXPECT_FALSE(run.draft()) << "recorded: the draft goes";

  run.type(u"a note");
  EXPECT_TRUE(run.draft());
  run.click(&cmd_pend_exp::cmd_save_as_notes_Click);
  EXPECT_FALSE(run.draft()) << "saved as a note: the draft goes";

  run.type(u"something");
  run.click(&cmd_pend_exp::cmd_clear_answer_box_Click);
  EXPECT_FALSE(run.draft()) << "clear box: the draft goes";

  // Typed away by hand, to nothing or to the single blank.
  for (const std::u16string emptied : {u"", u" "}) {
    run.type(u"something");
    EXPECT_TRUE(run.draft());
    run.type(emptied);
    EXPECT_FALSE(run.draft()) << show(emptied);
  }
  // No path in this test gives a message or sets a file aside.
  EXPECT_TRUE(run.fake.messages.empty());
  EXPECT_TRUE(run.fake.draftFiles().setAside().empty());
}

TEST(DraftFollowsTheBox, TheStartTextAndTheReminderAreNoDraft) {
  DraftRun run;
  run.start();
  // Neither the empty box, the blank nor the reminder writes a draft; replacements stays at zero.
  for (const std::u16string text : {u"", u" "}) {
    run.type(text);
    EXPECT_EQ(run.fake.draftFiles().replacements, 0) << show(text);
  }
  run.type(run.prompt());
  EXPECT_EQ(run.fake.draftFiles().replacements, 0);
  // The reminder with a word added is the student's text.
  run.type(run.prompt() + u" OK");
  EXPECT_EQ(run.draft()->text, run.prompt() + u" OK");
}

TEST(DraftFollowsTheBox, TextTheReminderTakesThePlaceOfIsSetAsideAndStaysTheDraft) {
  DraftRun run;
  run.start();
  run.click(&cmd_pend_exp::cmdNextQuestion_Click);
  // Typed, then moved on before the pause wrote it.
  run.answerBox() = u"answer to the first";
  // The box held text that no draft held yet; moving on writes it as the draft with its own
  // question and copies those bytes into the set-aside folder before the reminder replaces it.
  run.click(&cmd_pend_exp::cmdNextQuestion_Click);
  EXPECT_EQ(run.answerBox(), run.prompt());
  ASSERT_TRUE(run.draft());
  EXPECT_EQ(run.draft()->text, u"answer to the first");
  EXPECT_EQ(run.draft()->question, u"First question");
  const std::vector<std::string> aside = run.fake.draftFiles().setAside();
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(run.drafts()["set-aside/" + aside[0]], run.drafts()[kAnnsDraft]);

  // The pause after the reminder leaves the draft alone; new typing takes its place, while the
  // text set aside stays.
  run.type(run.prompt());
  EXPECT_EQ(run.draft()->text, u"answer to the first");
  run.type(u"answer to the second");
  EXPECT_EQ(run.draft()->text, u"answer to the second");
  EXPECT_EQ(run.draft()->question, u"Second question");
  // The set-aside copy is not touched by later writes or by recording.
  EXPECT_EQ(run.fake.draftFiles().setAside().size(), 1u);
  run.click(&cmd_pend_exp::cmd_enter_response_Click);
  EXPECT_FALSE(run.draft());
  EXPECT_EQ(run.fake.draftFiles().setAside().size(), 1u);
}

TEST(DraftFollowsTheBox, AFailedRecordKeepsTheDraft) {
  DraftRun run;
  run.start();
  run.click(&cmd_pend_exp::cmdNextQuestion_Click);
  run.type(u"my answer");
  // The write that fails here is the response file, not the draft; the draft must outlive the
  // failed record.
  run.fake.files().failWrite(ENOSPC);
  run.click(&cmd_pend_exp::cmd_enter_response_Click);
  // One message for the failed record; the box and the draft keep the text so nothing is lost.
  ASSERT_EQ(run.fake.messages.size(), 1u);
  EXPECT_EQ(run.answerBox(), u"my answer");
  EXPECT_TRUE(run.draft());
}

TEST(DraftFollowsTheBox, AProblemIsShownOnceAndTypingGoesOn) {
  DraftRun run;
  run.start();
  // Every draft write fails from here on.
  run.fake.draftFiles().failWrites(ENOSPC);
  run.type(u"first");
  ASSERT_EQ(run.fake.messages.size(), 1u);
  // The path is the fake's state folder with "drafts/" and the file name; the reason is the
  // system's text for ENOSPC.
  EXPECT_EQ(run.fake.messages[0],
            u"labdesk cannot keep a copy of what you type in the answer box "
            u"(/state/labdesk/drafts/" +
                fromUtf8(kAnnsDraft) +
                u": No space left on device).  Your text stays in the answer box, but if the "
                u"program ends before you record it with \"Enter Response\" or \"Save as "
                u"Notes\", it is lost.");
  run.type(u"second");
  run.type(u"third");
  // Later failures in the same run add no message, and typing and the window go on.
  EXPECT_EQ(run.fake.messages.size(), 1u) << "once a run";
  EXPECT_EQ(run.answerBox(), u"third");
  EXPECT_FALSE(run.window.ended());
}

// ---- Every end of the program writes the draft first ----------------------------------------

struct End {
  const char* name;
  std::vector<std::u16string> bank;
  void (cmd_pend_exp::*handler)();
  // How many times Next is clicked before the end, so the box shows a question when text is typed.
  int nextQuestionsBefore;
  // The box's text at the end: as typed, or the reminder that took its place.
  bool reminderInBox;
};

class EndsOfTheProgram : public ::testing::TestWithParam<End> {};

// Text is put in the box with no pause, so only the end itself can have written it.
TEST_P(EndsOfTheProgram, WriteTheDraftBeforeTheProgramEnds) {
  const End& end = GetParam();
  DraftRun run(end.bank);
  run.start();
  for (int i = 0; i < end.nextQuestionsBefore; ++i) {
    run.click(&cmd_pend_exp::cmdNextQuestion_Click);
  }
  run.answerBox() = u"typed just now";  // no pause since
  run.click(end.handler);

  EXPECT_TRUE(run.window.ended());
  // The fake counts end calls; each row must end the program exactly once.
  EXPECT_EQ(run.fake.endCalls, 1);
  ASSERT_TRUE(run.draft());
  EXPECT_EQ(run.draft()->text, u"typed just now");
  // finishes counts completed draft writes; one means the write ran to its end before the program
  // ended.
  EXPECT_EQ(run.fake.draftFiles().finishes, 1) << "written before the end, not queued";
  EXPECT_EQ(run.answerBox(), end.reminderInBox ? run.prompt() : u"typed just now");
}

// One question, then the next assignment's header, so a second Next runs past the assignment.
const std::vector<std::u16string> kBank = {u"001.  H", u"First question", u"002.  Next"};

INSTANTIATE_TEST_SUITE_P(
    Drafts, EndsOfTheProgram,
    ::testing::Values(End{"QuitProgram", kBank, &cmd_pend_exp::cmd_quit_Click, 1, false},
                      End{"WindowClosed", kBank, kUnloadHandler, 1, false},
                      End{"LastQuestion", kBank, &cmd_pend_exp::cmdNextQuestion_Click, 1, true},
                      End{"PastTheBank",
                          {u"001.  H", u"Only question"},
                          &cmd_pend_exp::cmdNextQuestion_Click,
                          1,
                          true},
                      End{"RoutineLine",
                          {u"001.  H", u"First", u"`routine exitprog", u"after"},
                          &cmd_pend_exp::cmdNextQuestion_Click,
                          1,
                          true},
                      End{"NextPicture",
                          {u"001.  H", u"First", u"`routine exitprog", u"after"},
                          &cmd_pend_exp::cmd_next_picture_Click,
                          1,
                          false}),
    [](const ::testing::TestParamInfo<End>& param) { return std::string(param.param.name); });

TEST(EndsOfTheProgram, LeaveNoDraftForABoxWithNothingTyped) {
  DraftRun run;
  run.start();
  // The box still holds what start left, which is no text, so ending writes no draft and gives no
  // message.
  run.click(&cmd_pend_exp::cmd_quit_Click);
  EXPECT_TRUE(run.window.ended());
  EXPECT_TRUE(run.drafts().empty());
  EXPECT_TRUE(run.fake.messages.empty());
}

TEST(EndsOfTheProgram, AnEndAtStartUpHasNoDraftToKeep) {
  // The bank holds only assignment 005, so asking for 1 ends the run during start-up; startRun is
  // called directly because start checks that the window did not end.
  DraftRun run({u"005.  Another assignment"});
  testing::startRun(run.window, run.fake, {u"1", u"Ann Lee", u"AL", u"1"});
  EXPECT_TRUE(run.window.ended());
  EXPECT_TRUE(run.fake.questions.empty());
  EXPECT_TRUE(run.drafts().empty());
}

TEST(EndsOfTheProgram, ADraftThatCannotBeWrittenIsSaidBeforeTheEnd) {
  DraftRun run;
  run.start();
  run.answerBox() = u"typed";
  run.fake.draftFiles().failWrites(EACCES);
  // The draft write fails at quit: the message is given and the program still ends.
  run.click(&cmd_pend_exp::cmd_quit_Click);
  EXPECT_TRUE(run.window.ended());
  ASSERT_EQ(run.fake.messages.size(), 1u);
  EXPECT_NE(run.fake.messages[0].find(u"Permission denied"), std::u16string::npos);
}

// ---- Offered back at the next start ---------------------------------------------------------

const Draft kLeftBehind{u"Ann Lee",        u"001",
                        u"12-06-2026",     u"21:40:09",
                        u"First question", u"the answer I typed\r\nbefore the power cut"};

// A draft from an earlier run sits in Ann's file before start, and the fake will answer yes.
TEST(OfferedBack, TheQuestionSaysWhenAndWhat) {
  DraftRun run;
  run.drafts()[kAnnsDraft] = draftBytes(kLeftBehind);
  run.fake.yesNoAnswers = {true};
  run.start();
  ASSERT_EQ(run.fake.questions.size(), 1u);
  EXPECT_EQ(run.fake.questions[0],
            u"labdesk found a response that was typed on 12-06-2026 at 21:40:09 and not recorded. "
            u"Put it back into the answer box?\r\n\r\nFirst question\r\n\r\nthe answer I "
            u"typed\r\nbefore the power cut");

  // Only the first 300 characters, and never half a character.
  Draft long_ = kLeftBehind;
  // UTF-16 positions 300 and 301 hold the emoji's two units; a cut at 300 would split it, so the
  // emoji is dropped and only 299 'a's remain.
  long_.text = std::u16string(299, u'a') + u"\U0001F600" + u"rest";
  long_.question = u"";
  const std::u16string offered = offerText(long_);
  EXPECT_TRUE(offered.ends_with(u"not recorded. Put it back into the answer box?\r\n\r\n" +
                                std::u16string(299, u'a')))
      << show(offered);
  long_.text = std::u16string(400, u'b');
  // With no surrogate at the cut, exactly 300 characters are offered; the empty question adds no
  // paragraph.
  EXPECT_TRUE(offerText(long_).ends_with(u"?\r\n\r\n" + std::u16string(300, u'b')));
}

TEST(OfferedBack, YesPutsTheTextBackAndItStaysTheDraft) {
  DraftRun run;
  run.drafts()[kAnnsDraft] = draftBytes(kLeftBehind);
  run.fake.yesNoAnswers = {true};
  run.start();
  // The text goes back into the box, and no question is shown yet, so the question box stays
  // empty.
  EXPECT_EQ(run.answerBox(), kLeftBehind.text);
  EXPECT_EQ(run.fake.boxes[TextBox::question], u"");
  EXPECT_TRUE(run.draft());
  EXPECT_TRUE(run.fake.draftFiles().setAside().empty());

  // Recorded as the student's own response, with the question read in this run.
  run.click(&cmd_pend_exp::cmdNextQuestion_Click);
  // The first Next leaves the restored text in the box instead of putting the reminder over it.
  EXPECT_EQ(run.answerBox(), kLeftBehind.text) << "the first question keeps the box";
  run.click(&cmd_pend_exp::cmd_enter_response_Click);
  EXPECT_FALSE(run.draft());
  EXPECT_TRUE(run.fake.messages.empty());
}

TEST(OfferedBack, NoSetsTheDraftAsideAsItWas) {
  DraftRun run;
  const std::string bytes = draftBytes(kLeftBehind);
  run.drafts()[kAnnsDraft] = bytes;
  // A draft set aside before, at the same time: kept too.
  run.drafts()["set-aside/" + kAnnsDraft.substr(0, kAnnsDraft.size() - 4) +
               "_12-06-2026_21_40_09.txt"] = "older";
  run.fake.yesNoAnswers = {false};
  run.start();
  // The box gets the blank, and no draft stays in Ann's file.
  EXPECT_EQ(run.answerBox(), u" ");
  EXPECT_FALSE(run.draft());
  const std::vector<std::string> aside = run.fake.draftFiles().setAside();
  // The older file already has the name this draft's date and time give, so the new copy gets "
  // (2)" before ".txt" and neither overwrites the other.
  ASSERT_EQ(aside.size(), 2u);
  EXPECT_EQ(run.drafts()["set-aside/" + aside[0]], bytes);  // " (2)" sorts first
  EXPECT_TRUE(aside[0].ends_with("_12-06-2026_21_40_09 (2).txt")) << aside[0];
  EXPECT_EQ(run.drafts()["set-aside/" + aside[1]], "older");

  // The run goes on as if there had been no draft.
  run.click(&cmd_pend_exp::cmdNextQuestion_Click);
  EXPECT_EQ(run.fake.boxes[TextBox::question], u"First question");
}

TEST(OfferedBack, OnlyToTheSameNameAndAssignment) {
  for (const auto& [name, assignment] : std::vector<std::pair<std::u16string, std::u16string>>{
           {u"ann lee", u"1"}, {u"Ann Lee", u"2"}}) {
    DraftRun run({u"001.  H", u"q", u"002.  H", u"q", u"003.  H"});
    run.drafts()[kAnnsDraft] = draftBytes(kLeftBehind);
    testing::startRun(run.window, run.fake, {u"1", name, u"AL", assignment});
    EXPECT_TRUE(run.fake.questions.empty()) << show(name) << show(assignment);
    EXPECT_EQ(run.drafts().count(kAnnsDraft), 1u);
  }
  // "1" and "001" are the same assignment.
  DraftRun run;
  run.drafts()[kAnnsDraft] = draftBytes(kLeftBehind);
  run.fake.yesNoAnswers = {true};
  testing::startRun(run.window, run.fake, {u"1", u"Ann Lee", u"AL", u"001"});
  EXPECT_EQ(run.fake.questions.size(), 1u);
}

TEST(OfferedBack, AFileThatIsNoDraftOfOursIsSetAsideUnasked) {
  // Garbage, and a good draft for another student under Ann's file name, are both moved to the
  // set-aside folder with their bytes and no question is asked.
  for (const std::string& bytes :
       {std::string("garbage"),
        draftBytes({u"Someone Else", u"001", u"d", u"t", u"q", u"their text"})}) {
    DraftRun run;
    run.drafts()[kAnnsDraft] = bytes;
    run.start();
    EXPECT_TRUE(run.fake.questions.empty());
    EXPECT_FALSE(run.draft());
    const std::vector<std::string> aside = run.fake.draftFiles().setAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(run.drafts()["set-aside/" + aside[0]], bytes);
  }
}

TEST(OfferedBack, AnUnreadableDraftIsSaidAndLeftAlone) {
  DraftRun run;
  run.drafts()[kAnnsDraft] = draftBytes(kLeftBehind);
  // Reading Ann's file fails: one message, no question, and the file is left where it is.
  run.fake.draftFiles().failReads(EACCES);
  run.start();
  EXPECT_TRUE(run.fake.questions.empty());
  ASSERT_EQ(run.fake.messages.size(), 1u);
  EXPECT_NE(run.fake.messages[0].find(u"Permission denied"), std::u16string::npos);
  EXPECT_EQ(run.drafts().count(kAnnsDraft), 1u);
}

// Whatever keeps the draft from being read (it is not the student's to read, not a regular file,
// too large), what it holds may be text typed in an earlier run: this run writes no draft over it.
TEST(OfferedBack, ADraftThatCannotBeReadIsNeitherReplacedNorRemoved) {
  for (const int error : {EACCES, kNotARegularFile, EFBIG}) {
    SCOPED_TRACE(error);
    DraftRun run;
    const std::string bytes = draftBytes(kLeftBehind);
    run.drafts()[kAnnsDraft] = bytes;
    run.fake.draftFiles().failReads(error);
    run.start();
    ASSERT_EQ(run.fake.messages.size(), 1u);
    // The message is built from the same path and from fileProblemText for each error, so its
    // wording does not depend on the error case.
    EXPECT_EQ(run.fake.messages[0],
              draftProblemMessage("/state/labdesk/drafts/" + kAnnsDraft, fileProblemText(error)));

    // A full run after the failed read: typing, moving on with text not yet written, clearing,
    // typing again and quitting.
    run.click(&cmd_pend_exp::cmdNextQuestion_Click);
    run.type(u"typed in this run");
    run.click(&cmd_pend_exp::cmdNextQuestion_Click);  // the typing set aside for the reminder
    run.click(&cmd_pend_exp::cmd_clear_answer_box_Click);
    run.type(u"typed again");
    run.click(&cmd_pend_exp::cmd_quit_Click);
    // Ann's file still holds the earlier run's bytes, and no write replaced it.
    EXPECT_EQ(run.drafts()[kAnnsDraft], bytes);
    EXPECT_EQ(run.fake.draftFiles().replacements, 0);
    // What the reminder took the place of is set aside all the same.
    const std::vector<std::string> aside = run.fake.draftFiles().setAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(parseDraft(run.drafts()["set-aside/" + aside[0]])->text, u"typed in this run");
    // Only two files: the untouched draft and the one copy set aside, with no further message.
    EXPECT_EQ(run.drafts().size(), 2u);
    EXPECT_EQ(run.fake.messages.size(), 1u);
  }
  EXPECT_EQ(fileProblemText(kNotARegularFile), "not a regular file");
}

}  // namespace
}  // namespace labdesk
