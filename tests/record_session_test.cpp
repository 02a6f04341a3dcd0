// A whole session's record files, byte for byte, and the runs that add to them later.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "support/fixtures.h"
#include "support/recording_run.h"
#include "window/cmd_pend_exp.h"

namespace labdesk::testing {
namespace {

// codeNumber 19 (first draw), then the 19 passes of the noise line: codes 118, 78 221, 255,
// 104 186, 152, 169, 204, 238, 135, 66 118 and nine times 186.
const std::vector<float> kSessionRandom = {
    0.0f,                                                           // codeNumber 19
    0.5f,  0.0f,                                                    // 118
    0.05f, 0.25f,       0.75f,                                      // 78 221
    0.5f,  0.99999994f,                                             // 255
    0.0f,  0.75f,       0.5f,                                       // 104 186
    0.5f,  0.25f,       0.5f,  0.375f, 0.5f, 0.625f, 0.5f, 0.875f,  // 152 169 204 238
    0.5f,  0.125f,                                                  // 135
    0.09f, 0.0f,        0.0f,                                       // 66 118
    0.5f,  0.5f,        0.5f,  0.5f,   0.5f, 0.5f,   0.5f, 0.5f,   0.5f,
    0.5f,  0.5f,        0.5f,  0.5f,   0.5f, 0.5f,   0.5f, 0.5f,   0.5f,  // nine times 186
};

// Two responses (one over several lines, one empty), a note, a response after it and a second
// note whose text Windows-1252 cannot hold in full.
void playSession(RecordingRun& run) {
  run.fake.time = u"14:10:05";
  run.nextQuestion();
  run.enterResponse(
      u"It stretched about 1.2 cm for every 4 cm of water.\r\n"
      u"Depth vs. length \u2013 almost a straight line.\r\nI think.");
  run.fake.time = u"14:12:40";
  run.nextQuestion();
  run.enterResponse(u"");
  run.fake.time = u"14:15:00";
  run.saveNote(u"Use the 4 cm steps for the trapezoids.");
  run.fake.time = u"14:20:30";
  run.nextQuestion();
  run.enterResponse(u"Weight = depth \u00d7 0.0098 N per cm");
  run.fake.time = u"14:22:45";
  run.saveNote(u"Ask about \u4e2d units");
}

// The first run's header (its first six lines) with another date and time.
std::string headerAt(const std::string& file, const std::string& date, const std::string& time) {
  std::size_t end = 0;
  for (int line = 0; line < 6; ++line) end = file.find("\r\n", end) + 2;
  std::string header = file.substr(0, end);
  header.replace(header.find("12-07-2026"), 10, date);
  header.replace(header.find("14:03:27"), 8, time);
  return header;
}

// A later run of the same student: a new window on the same files.
void startLaterRun(RecordingRun& run, const std::u16string& date, const std::u16string& time) {
  run.fake.date = date;
  run.fake.time = time;
  run.fake.randomDraws = 0;
  run.fake.boxes = {{TextBox::question, u""}, {TextBox::answer, u" "}};
  cmd_pend_exp later(run.fake);
  startRun(later, run.fake, {u"1", u"Ann Lee", u"AL", u"1"});
}

TEST(RecordSession, WritesTheRecordFilesByteForByte) {
  RecordingRun run(kSessionRandom);
  playSession(run);

  EXPECT_TRUE(run.fake.messages.empty());
  EXPECT_EQ(run.file(kMasterPath), fixtureBytes("session/masterFile_Ann_Lee.txt"));
  EXPECT_EQ(run.file(kSendPath), fixtureBytes("session/send_1207Ann_Lee.txt"));
  EXPECT_EQ(run.file(kNotesPath), fixtureBytes("session/notes_Ann_Lee.txt"));

  // Newest first: the second note, the last response, the line it answered, ...
  const std::u16string& tag = run.probe.answerTag();
  const std::u16string newest = tag + u"NOTES -------> Ask about \u4e2d units" + tag +
                                u"Weight = depth \u00d7 0.0098 N per cm" + run.probe.questionTag() +
                                run.probe.currentLine();
  EXPECT_EQ(run.probe.cumulativeText().substr(0, newest.size()), newest);
  EXPECT_EQ(run.questionBox(), u"");
  EXPECT_EQ(run.answerBox(), u"");
}

TEST(RecordSession, LaterRunsAddTheirHeadersSameDayAndNextDay) {
  RecordingRun run(kSessionRandom);
  playSession(run);
  const std::string master = fixtureBytes("session/masterFile_Ann_Lee.txt");
  const std::string send = fixtureBytes("session/send_1207Ann_Lee.txt");
  const std::string notes = fixtureBytes("session/notes_Ann_Lee.txt");

  // Same day: the same send file, the header continuing the note's closing line.
  startLaterRun(run, u"12-07-2026", u"16:00:00");
  const std::string master2 = master + headerAt(master, "12-07-2026", "16:00:00");
  const std::string send2 = send + headerAt(send, "12-07-2026", "16:00:00");
  EXPECT_EQ(run.file(kMasterPath), master2);
  EXPECT_EQ(run.file(kSendPath), send2);

  // Next day: a new send file.
  startLaterRun(run, u"12-08-2026", u"09:30:00");
  EXPECT_EQ(run.file(kMasterPath), master2 + headerAt(master, "12-08-2026", "09:30:00"));
  EXPECT_EQ(run.file(kSendPath), send2);
  EXPECT_EQ(run.file(u"z:\\izerevad\\send_1208Ann_Lee.txt"),
            headerAt(send, "12-08-2026", "09:30:00"));
  EXPECT_EQ(run.file(kNotesPath), notes);
  EXPECT_TRUE(run.fake.messages.empty());
}

}  // namespace
}  // namespace labdesk::testing
