// Reading record files back: what the round trip through collect does not reach.
#include "course/record_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/fixtures.h"

namespace labdesk::course {
namespace {

// Each occurrence of from is replaced by to, and the next search starts just past the inserted
// text, so a to that contains from is not scanned again. For example, replacing "\r\n" with "\n"
// in "a\r\nb" gives "a\nb".
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// All problems are flattened into "line: error: text" or "line: warning: text" lines, so a test
// compares them as one string. The result is empty when there are no problems.
std::string problemsOf(const ParsedRecordFile& parsed) {
  std::string all;
  for (const RecordProblem& p : parsed.problems) {
    all += std::to_string(p.line) + (p.error ? ": error: " : ": warning: ") + p.text + "\n";
  }
  return all;
}

TEST(RecordReader, ReadsTheSessionFilesBlockByBlock) {
  const ParsedRecordFile send =
      parseRecordFile(testing::fixtureBytes("session/send_1207Ann_Lee.txt"));
  ASSERT_EQ(send.kind, RecordKind::send);
  EXPECT_EQ(problemsOf(send), "");
  ASSERT_EQ(send.runs.size(), 1u);
  EXPECT_EQ(send.runs[0].name, "Ann Lee");
  EXPECT_EQ(send.runs[0].heading, "001.  Part D");
  // Date and time are joined so that one expectation covers both fields in the order the header
  // gives them.
  EXPECT_EQ(send.runs[0].date + " " + send.runs[0].time, "12-07-2026 14:03:27");
  ASSERT_EQ(send.entries.size(), 5u);
  EXPECT_EQ(send.entries[0].text,
            "It stretched about 1.2 cm for every 4 cm of water.\n"
            "Depth vs. length \u2013 almost a straight line.\nI think.");
  EXPECT_EQ(send.entries[2].kind, EntryKind::note);
  EXPECT_EQ(send.entries[2].date, "12-07-2026");
  // The response after the note begins on the note's closing line, after its blanks.
  EXPECT_EQ(send.entries[3].line, 29u);
  EXPECT_EQ(send.entries[4].text, "Ask about \u4e2d units");

  const ParsedRecordFile master =
      parseRecordFile(testing::fixtureBytes("session/masterFile_Ann_Lee.txt"));
  ASSERT_EQ(master.kind, RecordKind::master);
  ASSERT_EQ(master.entries.size(), 5u);
  // Master files carry a marker number on each entry; the first one here must read as 10000.
  EXPECT_EQ(master.entries[0].markerNumber, 10000.0);
  EXPECT_EQ(parseRecordFile(testing::fixtureBytes("session/notes_Ann_Lee.txt")).kind,
            RecordKind::notes);
}

TEST(RecordReader, ReadsLineEndsTurnedIntoLfWithAWarning) {
  const ParsedRecordFile send = parseRecordFile(
      replaced(testing::fixtureBytes("session/send_1207Ann_Lee.txt"), "\r\n", "\n"));
  EXPECT_EQ(send.kind, RecordKind::send);
  EXPECT_EQ(send.entries.size(), 5u);
  EXPECT_EQ(problemsOf(send),
            "1: warning: its lines end in LF only; read as if they ended in CR LF\n");
}

TEST(RecordReader, KeepsTypedLinesThatLookLikeBlockLines) {
  // A response whose lines repeat the separator and the label is still one response.
  std::string send = testing::fixtureBytes("session/send_1207Ann_Lee.txt");
  send = replaced(send, "I think.\r\n",
                  "......!!!!!!!!...................................\r\nRESPONSE -->  \r\n");
  const ParsedRecordFile parsed = parseRecordFile(send);
  EXPECT_EQ(problemsOf(parsed), "");
  ASSERT_EQ(parsed.entries.size(), 5u);
  EXPECT_TRUE(parsed.entries[0].text.ends_with(
      "\n......!!!!!!!!...................................\nRESPONSE -->  "));
}

TEST(RecordReader, ReportsStrayTextAndATornHeader) {
  std::string send = testing::fixtureBytes("session/send_1207Ann_Lee.txt");
  const std::size_t secondBlock = send.find("......!!!!", send.find("RESPONSE"));
  send.insert(secondBlock, "Dear instructor, here is my file.\r\n");
  // The next header continues the last note's closing line, and breaks off.
  send += "noise\r\nStudent Name:  Ann Lee\r\nassignment #001\r\n";
  const ParsedRecordFile parsed = parseRecordFile(send);
  EXPECT_EQ(problemsOf(parsed),
            "16: error: text outside any block\n"
            "43: error: torn or damaged run header\n");
  EXPECT_EQ(parsed.entries.size(), 5u);
}

TEST(RecordReader, NamesTheStudentOfAFile) {
  EXPECT_EQ(studentFromFileName("hand-ins/send_1207Ann_Lee.txt"), "Ann Lee");
  // Each underscore reads as one space, so the doubled underscore gives two spaces, as in "Ann
  // Lee Smith". The "12345-Ann Lee-" prefix and an upper-case extension are handled too, and a
  // name with no recognised prefix gives its stem.
  EXPECT_EQ(studentFromFileName("masterFile_Ann__Lee_Smith.txt"), "Ann  Lee Smith");
  EXPECT_EQ(studentFromFileName("12345-Ann Lee-notes_Ann_Lee.TXT"), "Ann Lee");
  EXPECT_EQ(studentFromFileName("essay.txt"), "essay");
  // The copies browsers and mail programs make, and a name that ends in digits of its own.
  for (const char* copy : {"send_1207Ann_Lee (1).txt", "send_1207Ann_Lee(2).txt",
                           "send_1207Ann_Lee-1.txt", "masterFile_Ann_Lee (12).TXT"}) {
    EXPECT_EQ(studentFromFileName(copy), "Ann Lee") << copy;
    EXPECT_TRUE(namesStudent(copy)) << copy;
  }
  // The trailing 1 in "Student_1" stays part of the name, while a "-1" after it is read as a copy
  // number and dropped.
  EXPECT_EQ(studentFromFileName("send_0310Student_1.txt"), "Student 1");
  EXPECT_EQ(studentFromFileName("send_0310Student_1-1.txt"), "Student 1");
  // namesStudent is false when no student name follows a known prefix, even though
  // studentFromFileName still returns the stem.
  for (const char* nobody : {"essay.txt", "Ann's send file (1).txt", "send_1207.txt"}) {
    EXPECT_FALSE(namesStudent(nobody)) << nobody;
  }
}

// A file comes in blocks of any size: a CR LF or a block split anywhere reads as the whole file.
TEST(RecordReader, ReadsTheSameWhateverTheBlocksItComesIn) {
  // Each read hands out at most step bytes and returns 0 once bytes is empty. This makes the
  // reader see the file cut at many different offsets.
  struct Dribble : ByteSource {
    std::string_view bytes;
    std::size_t step;
    std::size_t read(char* into, std::size_t size) override {
      const std::size_t count = std::min({size, step, bytes.size()});
      bytes.copy(into, count);
      bytes.remove_prefix(count);
      return count;
    }
  };
  // Problems, run headers and entries, each with its line number, are folded into one string. Any
  // difference between whole and chunked reading then shows up as a string mismatch.
  const auto summary = [](const ParsedRecordFile& parsed) {
    std::string all = problemsOf(parsed);
    for (const RunHeader& run : parsed.runs)
      all += run.name + "@" + std::to_string(run.line) + "\n";
    for (const RecordEntry& entry : parsed.entries) {
      all += entry.questionLine + "|" + entry.text + "@" + std::to_string(entry.line) + "\n";
    }
    return all;
  };
  const std::string send = testing::fixtureBytes("session/send_1207Ann_Lee.txt");
  for (const std::string& file : {send, testing::fixtureBytes("session/masterFile_Ann_Lee.txt"),
                                  testing::fixtureBytes("session/notes_Ann_Lee.txt"),
                                  replaced(send, "\r\n", "\n"), send.substr(0, send.size() / 2)}) {
    const std::string whole = summary(parseRecordFile(file));
    // With step 1, every CR LF is split across two reads. Steps 3 and 7 split at offsets that do
    // not line up with any line length.
    for (const std::size_t step : {1, 2, 3, 7, 64}) {
      Dribble source;
      source.bytes = file;
      source.step = step;
      EXPECT_EQ(summary(parseRecordFile(source)), whole) << step;
    }
  }
}

}  // namespace
}  // namespace labdesk::course
