// The next-question and next-picture commands, routine lines, remSpaces and runRoutine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/failure.h"
#include "support/recording_run.h"
#include "window/messages.h"

namespace labdesk {
namespace {

using testing::RecordingRun;
using testing::show;
using testing::StoredBank;

// Each entry in the history is prefixed with this tag.
constexpr std::u16string_view kTag = u" <-<-<-<-  Q/A:   ";

TEST(NextQuestion, WalksTheStoredBankAndEndsAfterTheLastQuestion) {
  RecordingRun run(StoredBank{}, u"1");
  // The prompt is captured now to compare with the answer box after the later questions.
  const std::u16string prompt = run.probe.answerPrompt();
  const std::u16string entries[] = {
      u"Plug the tube in your bottle and suspend the bottle from a rubber band using paper "
      u"clips.  Measure the length of the rubber band when water depth is 0 cm, 4 cm, 8 cm,  12 "
      u"cm and 16 cm.",
      u"Report your results, and sketch a graph of water depth vs. rubber band length.",
      u"Each cm^3 of water weighs .0098 Newtons.  Modify your graph to show the weight of the "
      u"water vs. rubber band length.",
      u"Using trapezoids, with one trapezoid for every 4 cm of water depth, find the area under "
      u"your graph of water depth vs. rubber band length.  Find and label the total graph area "
      u"through each trapezoid.",
      u"Sketch a graph of total graph area through each trapezoid vs. water depth.  Compare "
      u"with your graph of the sliding distance of the meter stick vs. pullback distance of "
      u"your rubber band.",
  };

  // Nothing is recorded in between, so each line is appended to the one before.
  std::u16string shown;
  // Questions sit on every second row after the heading on row 1, so the cursor reads 3, 5, 7, 9
  // and 11 after the five clicks.
  int expectedIndex = 3;
  for (const std::u16string& entry : entries) {
    run.answerBox() = u"typed";
    run.nextQuestion();
    shown += entry;
    EXPECT_EQ(run.questionBox(), shown);
    // However large the box grows, a question costs only itself: the box is appended to.
    EXPECT_EQ(run.fake.lastBoxChange[TextBox::question],
              testing::FakePlatform::BoxChange::appended);
    EXPECT_EQ(run.probe.entryText(), shown);
    EXPECT_EQ(run.probe.questionText(), u"");
    EXPECT_EQ(run.probe.lineIndex(), expectedIndex);
    // The first question leaves the typed answer in place; each later click puts the prompt in the
    // answer box.
    EXPECT_EQ(run.answerBox(), expectedIndex == 3 ? u"typed" : prompt);
    expectedIndex += 2;
  }
  EXPECT_TRUE(run.fake.messages.empty());

  // One click past the last question gives the invalid-assignment message and ends the run,
  // leaving the box as it was.
  run.nextQuestion();
  EXPECT_EQ(run.fake.messages,
            std::vector<std::u16string>{std::u16string(kInvalidAssignmentMessage)});
  EXPECT_TRUE(run.window.ended());
  EXPECT_EQ(run.fake.endCalls, 1);
  EXPECT_EQ(run.questionBox(), shown);

  run.nextQuestion();  // an ended program runs no further handler
  // The message count stays at one.
  EXPECT_EQ(run.fake.messages.size(), 1u);
}

TEST(NextQuestion, AppendsToWhateverTheQuestionBoxHolds) {
  RecordingRun run({u"001.  H", u"A"});
  run.questionBox() = u"history\r\nshown";
  run.nextQuestion();
  // The question is appended with no separator of its own.
  EXPECT_EQ(run.questionBox(), u"history\r\nshownA");
}

TEST(NextQuestion, RunsRoutineLinesAndShowsTheFollowingLineInTheSameClick) {
  struct Case {
    std::u16string routineLine;
    bool ends;
  };
  // The name is whatever follows "`routine" and one skipped character, with blanks and hyphens
  // then removed and case ignored. Only graph1, graph2 and graph3 let the run go on;
  // "`routinegraph1" yields "raph1" and ends it.
  const Case cases[] =
      {
          {u"`routine graph1", false},   {u"`routine graph2", false},
          {u"`routine graph3", false},   {u"`ROUTINE GRAPH2", false},
          {u"`Routine graph 3", false},  {u"`routine gr-aph-1  ", false},
          {u"`routine_graph1", false},  // any one separator character is skipped
          {u"`routine exitprog", true},  {u"`routine EXIT-PROG", true},
          {u"`routine exit prog", true}, {u"`routine graph4", true},
          {u"`routinegraph1", true},     // no separator: the name loses its first letter
          {u"`routine ", true},          // the empty name
          {u"`routine  graph1", false},  // the second blank is dropped from the name
      };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.routineLine));
    // The click runs the routine line and shows "after" from the following question row, without a
    // second click.
    RecordingRun run({u"001.  H", c.routineLine, u"", u"after"});
    run.nextQuestion();
    EXPECT_EQ(run.window.ended(), c.ends);
    EXPECT_EQ(run.fake.endCalls, c.ends ? 1 : 0);
    EXPECT_TRUE(run.fake.messages.empty());
    // When the routine ends the run, nothing is shown.
    EXPECT_EQ(run.questionBox(), c.ends ? u"" : u"after");
    if (!c.ends) {
      // The routine line is never shown but is part of the history.
      const std::u16string tag(kTag);
      // The history runs newest first: the shown line's entry comes before the routine line's.
      EXPECT_EQ(run.probe.cumulativeText(), tag + u"after" + tag + c.routineLine);
      EXPECT_EQ(run.probe.currentLine(), u"after");
      EXPECT_TRUE(run.probe.promptDue());
    }
  }
}

// A line of exactly eight characters is too short to be a routine and is shown as text with no
// prompt due, whereas "`routine " at nine characters counts as one.
TEST(NextQuestion, RoutineMarkerOfEightCharactersIsShownAsText) {
  RecordingRun run({u"001.  H", u"`ROUTINE", u"after"});
  run.nextQuestion();
  EXPECT_EQ(run.questionBox(), u"`ROUTINE");
  EXPECT_FALSE(run.probe.promptDue());
  EXPECT_FALSE(run.window.ended());
}

TEST(NextQuestion, SecondOfTwoRoutineLinesInARowIsShownAsText) {
  RecordingRun run({u"001.  H", u"`routine graph1", u"`routine exitprog", u"after"});
  run.answerBox() = u"typed";
  run.nextQuestion();
  // Only one routine line is run per click: the second one is shown as plain text and does not end
  // the program.
  EXPECT_EQ(run.questionBox(), u"`routine exitprog");
  EXPECT_FALSE(run.window.ended());
  EXPECT_FALSE(run.probe.promptDue());

  run.nextQuestion();
  EXPECT_EQ(run.questionBox(), u"`routine exitprogafter");
  EXPECT_EQ(run.answerBox(), u"typed");  // no prompt was due after a routine line
}

// After the routine line there is no following line to show, so the click ends the run with the
// invalid-assignment message.
TEST(NextQuestion, RoutineLineAtTheEndOfTheBankEndsTheRunWithTheInvalidAssignmentMessage) {
  RecordingRun run({u"001.  H", u"`routine graph1"});
  run.nextQuestion();
  EXPECT_EQ(run.fake.messages,
            std::vector<std::u16string>{std::u16string(kInvalidAssignmentMessage)});
  EXPECT_TRUE(run.window.ended());
  EXPECT_EQ(run.questionBox(), u"");
}

TEST(NextPicture, RunsTheRoutineLinesAmongTheNextTwoEntries) {
  struct Case {
    std::vector<std::u16string> afterHeading;
    int cursor;
    bool ends;
  };
  const Case cases[] = {
      {{u"text", u"more"}, 1, false},
      {{u"`routine graph1", u"text"}, 2, false},
      {{u"text", u"`routine graph1"}, 3, false},
      // After the first move the second look is two beyond the new cursor.
      {{u"`routine graph1", u"`routine graph2"}, 2, false},
      {{u"`routine graph1", u"text", u"`ROUTINE Graph-3"}, 4, false},
      {{u"", u"`routine graph2"}, 3, false},
      {{u"`routine exitprog"}, 1, true},
      {{u"text", u"`routine Exit Prog"}, 1, true},
      {{u"`routine"}, 1, true},  // no length test here: the empty name ends the run
  };
  // The cursor ends on the row of the last routine line that ran, or stays on the heading's row 1
  // when there was none or the routine ended the run.
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.afterHeading.front()));
    std::vector<std::u16string> bank{u"001.  H"};
    bank.insert(bank.end(), c.afterHeading.begin(), c.afterHeading.end());
    RecordingRun run(bank);
    run.answerBox() = u"typed";
    run.nextPicture();
    EXPECT_EQ(run.window.ended(), c.ends);
    EXPECT_EQ(run.probe.lineIndex(), c.cursor);
    EXPECT_TRUE(run.fake.messages.empty());
    // Nothing is shown, prompted or recorded in the history.
    EXPECT_EQ(run.questionBox(), u"");
    EXPECT_EQ(run.answerBox(), u"typed");
    EXPECT_EQ(run.probe.cumulativeText(), u"");
    EXPECT_EQ(run.probe.questionText(), u"");
  }
}

TEST(NextPicture, ChangesNothingOnTheStoredBank) {
  RecordingRun run(StoredBank{}, u"1");
  // None of the two entries after the stored bank's heading is a routine line, so the cursor stays
  // on the heading.
  run.nextPicture();
  EXPECT_EQ(run.probe.lineIndex(), 1);
  EXPECT_TRUE(run.fake.messages.empty());
  EXPECT_FALSE(run.window.ended());
}

TEST(NextPicture, DoesNothingPastTheLastEntry) {
  struct Case {
    std::u16string entry5000;
    int cursor;
  };
  const Case cases[] = {{u"last", 4999}, {u"`routine graph1", 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.entry5000));
    // The heading is placed on row 4999 of a 5000-row bank, so the only entry after it is row
    // 5000.
    std::vector<std::u16string> bank(5000);
    bank[4998] = u"001.  H";
    bank[4999] = c.entry5000;
    RecordingRun run(bank);
    run.nextPicture();
    run.nextPicture();
    // With text on row 5000 the cursor stays on the heading. A routine line there moves the cursor
    // to 5000, and the second press, finding nothing beyond, changes nothing.
    EXPECT_EQ(run.probe.lineIndex(), c.cursor);
    EXPECT_TRUE(run.fake.messages.empty());
    EXPECT_FALSE(run.window.ended());
  }
}

TEST(RoutineHelpers, RemSpacesDropsBlanksAndHyphensOnly) {
  RecordingRun run({u"001.  H"});
  // Only the ASCII blank and hyphen are removed; tab, underscore, en dash and no-break space are
  // kept.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"a-b c", u"abc"},
      {u"", u""},
      {u" - -", u""},
      {u"a\tb_c\u2013d\u00a0e", u"a\tb_c\u2013d\u00a0e"},
  };
  for (const auto& [text, kept] : cases) {
    EXPECT_EQ(run.window.remSpaces(text), kept) << show(text);
  }
}

TEST(RoutineHelpers, RunRoutineEndsTheProgramForAnyNameButTheGraphs) {
  RecordingRun run({u"001.  H"});
  for (const std::u16string name : {u"graph1", u"GRAPH2", u"Graph3"}) {
    EXPECT_NO_THROW(run.window.runRoutine(name)) << show(name);
  }
  // Outside the three graph names, in any case, runRoutine ends the program with ProgramEnd. That
  // includes the empty name, and names are not cleaned here, so "graph 1" ends it too.
  for (const std::u16string name : {u"exitprog", u"EXITPROG", u"", u"graph", u"graph 1"}) {
    EXPECT_THROW(run.window.runRoutine(name), ProgramEnd) << show(name);
  }
}

}  // namespace
}  // namespace labdesk
