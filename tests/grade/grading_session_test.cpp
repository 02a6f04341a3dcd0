// What the grading window shows and saves, without the window, on either store: two graders'
// sessions on one record, and the order of marking with the filter "not yet marked".
#include "grade/grading_session.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "course/class_files.h"
#include "course/course_program.h"
#include "course/shared_postgres.h"

namespace labdesk::grade {
namespace {

class Sessions : public ::testing::TestWithParam<testing::Store>,
                 public testing::CourseProgramTest {
 protected:
  Sessions() {
    record_ = GetParam() == testing::Store::sqlite ? at("course.sqlite")
                                                   : testing::newPostgresDatabase("grading");
    writeFile(at("roster.csv"), "name\r\n\"Lee, Ann\"\r\n\"Chen, Bo\"\r\nCy Diaz\r\n");
    const testing::ProgramRun collected =
        run({"collect", "--db", record_, "--roster", "roster.csv", classFiles.folder()});
    EXPECT_EQ(collected.status, 0) << collected.err;
  }

  testing::ClassFiles classFiles;
  std::string record_;
};

TEST_P(Sessions, ASecondGradersSaveOverAChangedMarkIsRefusedUntilTheyChoose) {
  GradingSession ann(record_, "ann");
  GradingSession tim(record_, "tim");
  ASSERT_TRUE(ann.open("001"));
  ASSERT_TRUE(tim.open("001"));
  const Place first{0, 0};

  const SaveOutcome annSaved = ann.save(first, 4, "Show the units.");
  EXPECT_TRUE(annSaved.saved);
  EXPECT_EQ(annSaved.mark.version, 1);

  // Tim's session showed no mark: his save is refused and Ann's returned.
  const SaveOutcome refused = tim.save(first, 3, "");
  EXPECT_FALSE(refused.saved);
  EXPECT_EQ(refused.mark.points, 4);
  EXPECT_EQ(refused.mark.markedBy, "ann");
  EXPECT_EQ(tim.mark(first), nullptr) << "nothing is taken as shown before the grader chooses";

  // Having seen it, he replaces it; Ann's session reads his when it shows the answer again.
  const SaveOutcome replaced = tim.replace(first, 3, "", refused.mark.version);
  EXPECT_TRUE(replaced.saved);
  EXPECT_EQ(replaced.mark.version, 2);
  EXPECT_FALSE(ann.save(first, 5, "").saved);
  const course::Mark* now = ann.refresh(first);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->markedBy, "tim");
  EXPECT_TRUE(ann.save(first, 5, "").saved);
  EXPECT_EQ(ann.markedCount(), 1u);
}

TEST_P(Sessions, TheOrderSkipsWhatIsMarkedWhenAskedAndEndsAtTheEnds) {
  GradingSession session(record_, "ann");
  ASSERT_TRUE(session.open("001"));
  ASSERT_EQ(session.students().size(), 3u);
  ASSERT_EQ(session.questions().size(), 5u);
  EXPECT_FALSE(session.open("002"));
  ASSERT_TRUE(session.save({0, 1}, 1, "").saved);  // Bo, question 1
  ASSERT_TRUE(session.save({1, 0}, 1, "").saved);  // Ann, question 2

  struct Case {
    Order order;
    Place from;
    int step;
    bool onlyUnmarked;
    std::optional<Place> to;
  };
  const Case cases[] = {
      {Order::byQuestion, {0, 0}, 1, false, Place{0, 1}},
      {Order::byQuestion, {0, 0}, 1, true, Place{0, 2}},
      {Order::byQuestion, {0, 2}, 1, true, Place{1, 1}},  // on to the next question's first
      {Order::byQuestion, {1, 1}, -1, true, Place{0, 2}},
      {Order::byQuestion, {0, 0}, -1, false, std::nullopt},
      {Order::byQuestion, {4, 2}, 1, false, std::nullopt},
      {Order::byStudent, {0, 0}, 1, true, Place{2, 0}},
      {Order::byStudent, {4, 0}, 1, false, Place{0, 1}},  // on to the next student's first
      {Order::byStudent, {4, 0}, 1, true, Place{1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "from " << c.from.question << "," << c.from.student
                                      << " step " << c.step << " only " << c.onlyUnmarked);
    const std::optional<Place> to = session.step(c.from, c.order, c.step, c.onlyUnmarked);
    EXPECT_EQ(to, c.to);
  }
  // Ann answered question 1 twice: newest first. Cy handed in nothing.
  const Cell& ann = session.cell({0, 0});
  ASSERT_EQ(ann.responses.size(), 2u);
  EXPECT_EQ(ann.responses[0].when, "2026-12-08 09:31:10");
  EXPECT_EQ(ann.responses[1].when, "2026-12-07 14:10:05");
  EXPECT_TRUE(session.cell({0, 2}).responses.empty());
  EXPECT_FALSE(session.students()[2].handedIn);
  EXPECT_EQ(session.findStudent("CHEN"), 1u);
  EXPECT_EQ(session.findStudent("lee", 1), 0u) << "round the list from the one after";
  EXPECT_EQ(session.findStudent("nobody"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Stores, Sessions,
                         ::testing::Values(testing::Store::sqlite, testing::Store::postgres),
                         testing::storeName);

}  // namespace
}  // namespace labdesk::grade
