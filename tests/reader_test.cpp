// The question reader: skipping empty lines, the history, the answer prompt, question numbers
// and the stop line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_run.h"
#include "window/messages.h"

namespace labdesk {
namespace {

using testing::RecordingRun;
using testing::show;

constexpr std::u16string_view kTag = u" <-<-<-<-  Q/A:   ";

TEST(Reader, SkipsEmptyLinesAndPutsEachLineInFrontOfTheHistory) {
  RecordingRun run({u"001.  H", u"", u"", u"A", u"B"});
  run.window.readNextQuestion();
  EXPECT_EQ(run.probe.lineIndex(), 4);
  EXPECT_EQ(run.probe.questionText(), u"A");
  run.window.readNextQuestion();
  EXPECT_EQ(run.probe.lineIndex(), 5);
  EXPECT_EQ(run.probe.questionText(), u"B");
  EXPECT_EQ(run.probe.currentLine(), u"B");

  const std::u16string tag(kTag);
  EXPECT_EQ(run.probe.cumulativeText(), tag + u"B" + tag + u"A");
  // The reader leaves the question box to the command.
  EXPECT_EQ(run.questionBox(), u"");
}

TEST(Reader, AnswerPromptReturnsOnlyWhenTheStudentMovesOnWithoutRecording) {
  RecordingRun run({u"001.  H", u"A", u"B", u"C", u"`routine graph1", u"D", u"`routine", u"E"});
  const std::u16string prompt = run.probe.answerPrompt();

  run.answerBox() = u"typed";
  run.window.readNextQuestion();  // A: the first read leaves the box alone
  EXPECT_EQ(run.answerBox(), u"typed");
  EXPECT_TRUE(run.probe.promptDue());

  run.window.readNextQuestion();  // B, with A not answered
  EXPECT_EQ(run.answerBox(), prompt);

  run.answerBox() = u"answer to B";
  run.window.dispatch(&cmd_pend_exp::cmd_enter_response_Click);
  ASSERT_EQ(run.answerBox(), u"");
  run.window.readNextQuestion();  // C, after a recorded response
  EXPECT_EQ(run.answerBox(), u"");
  run.answerBox() = u"typed";

  run.window.readNextQuestion();  // a routine line sets no prompt ...
  EXPECT_EQ(run.answerBox(), prompt);
  EXPECT_FALSE(run.probe.promptDue());
  run.answerBox() = u"typed";
  run.window.readNextQuestion();  // ... so D leaves the box alone
  EXPECT_EQ(run.answerBox(), u"typed");

  run.window.readNextQuestion();  // nor does a routine marker with no name
  EXPECT_FALSE(run.probe.promptDue());
}

TEST(Reader, QuestionMarkerLinesSetTheQuestionNumber) {
  struct Case {
    std::u16string line, number;
  };
  const Case cases[] = {
      {u"`q007 What is the period?", u"7"},
      {u"`Q012", u"12"},
      {u"`q100x", u"100"},
      {u"`q1234", u"123"},
      {u"`q 5", u"5"},
      {u"`qabc", u"0"},
      {u"`q", u"0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.line));
    RecordingRun run({u"001.  H", c.line, u"plain", u"`q9"});
    run.window.readNextQuestion();
    EXPECT_EQ(run.probe.questionNumberText(), c.number);
    // Shown and recorded like any other line.
    EXPECT_EQ(run.probe.questionText(), c.line);
    EXPECT_TRUE(run.probe.promptDue());
    run.window.readNextQuestion();  // the number holds until the next marker line
    EXPECT_EQ(run.probe.questionNumberText(), c.number);
    run.window.readNextQuestion();
    EXPECT_EQ(run.probe.questionNumberText(), u"9");
  }
}

TEST(Reader, LinesThatAreNoQuestionMarkersLeaveTheNumberAlone) {
  for (const std::u16string line : {u"q007", u" `q007", u"'q007", u"`r007"}) {
    SCOPED_TRACE(show(line));
    RecordingRun run({u"001.  H", line});
    run.window.readNextQuestion();
    EXPECT_EQ(run.probe.questionNumberText(), u"");
  }
}

TEST(Reader, LineBeginningWithTheStopNumberEndsTheRunBeforeItIsShown) {
  struct Case {
    std::u16string stopLine;
    bool ends;
  };
  const Case cases[] = {
      {u"002.  The next assignment", true},
      {u"002 is not a heading", true},
      {u"002", true},
      {u"00", false},
      {u" 002.  Indented", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.stopLine));
    RecordingRun run({u"001.  H", u"A", c.stopLine});
    run.nextQuestion();
    run.nextQuestion();
    EXPECT_EQ(run.window.ended(), c.ends);
    EXPECT_EQ(run.questionBox(), c.ends ? u"A" : u"A" + c.stopLine);
    EXPECT_TRUE(run.fake.messages.empty());
    EXPECT_EQ(run.fake.endCalls, c.ends ? 1 : 0);
  }
}

TEST(Reader, RunningPastTheLastEntryEndsTheRunWithTheInvalidAssignmentMessage) {
  std::vector<std::u16string> bank(5000);
  bank[4998] = u"001.  H";
  bank[4999] = u"last";
  RecordingRun run(bank);
  run.nextQuestion();
  EXPECT_EQ(run.questionBox(), u"last");

  run.answerBox() = u"typed";
  run.nextQuestion();
  EXPECT_TRUE(run.window.ended());
  EXPECT_EQ(run.fake.endCalls, 1);
  EXPECT_EQ(run.fake.messages,
            std::vector<std::u16string>{std::u16string(kInvalidAssignmentMessage)});
  EXPECT_EQ(run.probe.lineIndex(), 5001);
  // The prompt came back first; nothing was shown for the failed read.
  EXPECT_EQ(run.answerBox(), run.probe.answerPrompt());
  EXPECT_EQ(run.questionBox(), u"last");
}

}  // namespace
}  // namespace labdesk
