// Showing the notes file: no file yet, the text it runs together, and characters that the record
// files hold as references.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/text.h"
#include "support/fake_platform.h"
#include "support/recording_run.h"
#include "window/cmd_pend_exp.h"

namespace labdesk::testing {
namespace {

// The notes file's lines run together, as the display shows them (ASCII files only).
std::u16string linesRunTogether(const std::string& bytes) {
  std::string joined;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      ++i;
    } else {
      joined += bytes[i];
    }
  }
  return fromUtf8(joined);
}

TEST(NotesDisplay, WithNoNotesFileSaysSoAndChangesNothing) {
  RecordingRun run;
  run.nextQuestion();
  run.answerBox() = u"typed";
  const std::u16string questionShown = run.questionBox().str();
  const std::u16string entryText = run.probe.entryText();
  const std::u16string cumulativeText = run.probe.cumulativeText();

  run.displayNotes();

  EXPECT_EQ(run.fake.messages, std::vector<std::u16string>{u"No notes have been saved yet."});
  EXPECT_FALSE(run.window.ended());
  EXPECT_EQ(run.questionBox(), questionShown);
  EXPECT_EQ(run.answerBox(), u"typed");
  EXPECT_EQ(run.probe.entryText(), entryText);
  EXPECT_EQ(run.probe.cumulativeText(), cumulativeText);
  EXPECT_FALSE(run.fake.fileBytes(kNotesPath).has_value());
  EXPECT_FALSE(run.probe.files().isOpen(3));
}

// With Q in the box, E in entryText and F the file's lines run together: the first press shows
// Q E F and leaves E F; the second shows Q E F E F F and leaves E F F.
TEST(NotesDisplay, TwiceInARowRepeatsWhatEntryTextHolds) {
  RecordingRun run;
  run.nextQuestion();
  run.saveNote(u"first note\r\nwith a second line");
  run.saveNote(u"another");
  const std::u16string f = linesRunTogether(run.file(kNotesPath));
  const std::string master = run.file(kMasterPath);
  const std::string send = run.file(kSendPath);
  const std::string notes = run.file(kNotesPath);
  const std::u16string cumulativeText = run.probe.cumulativeText();
  const std::u16string q = u"Q shown";
  const std::u16string e = u"E held";
  run.questionBox() = q;
  run.probe.setEntryText(e);
  run.answerBox() = u"typed";

  run.displayNotes();
  EXPECT_EQ(run.questionBox(), q + e + f);
  EXPECT_EQ(run.probe.entryText(), e + f);

  run.displayNotes();
  EXPECT_EQ(run.questionBox(), q + e + f + e + f + f);
  EXPECT_EQ(run.probe.entryText(), e + f + f);

  EXPECT_TRUE(run.fake.messages.empty());
  EXPECT_EQ(run.answerBox(), u"typed");
  EXPECT_EQ(run.probe.cumulativeText(), cumulativeText);
  EXPECT_EQ(run.file(kMasterPath), master);
  EXPECT_EQ(run.file(kSendPath), send);
  EXPECT_EQ(run.file(kNotesPath), notes);
}

TEST(NotesDisplay, ShowsBackCharactersTheFileHoldsAsReferences) {
  RecordingRun run;
  run.saveNote(u"Ask about \u4e2d and \U0001F600");
  const std::string bytes = run.file(kNotesPath);
  const std::string stored = "NOTES -------> Ask about &#20013; and &#128512;\r\n";
  ASSERT_NE(bytes.find(stored), std::string::npos);

  run.questionBox() = u"";
  run.probe.setEntryText(u"");
  run.displayNotes();

  std::string shown = bytes;
  shown.replace(bytes.find(stored), stored.size(),
                toUtf8(u"NOTES -------> Ask about \u4e2d and \U0001F600\r\n"));
  EXPECT_EQ(run.questionBox(), linesRunTogether(shown));
}

// Lines that read as their own bytes are kept as they lie; the others are decoded. Whichever way
// each line goes, the text shown is the same, a line's characters in one place.
TEST(NotesDisplay, ShowsEveryLineAsItsBytesDecodeWhateverTheirMix) {
  RecordingRun run;
  const std::string bytes =
      "plain line long enough to span many vectors of units\r\n"
      "caf\xe9 au lait\r\n"  // Latin-1 range, one byte a character
      "costs \x80"
      "5 \x93quoted\x94\r\n"                   // 0x80-0x9F: characters beyond one byte
      "kept &#8364; turned &#20013; back\r\n"  // a reference the encoder never writes stays
      "lone\nfeed and a bare CR\r"
      "tail \xe9t\xe9 &amp; after\r\n"
      "no line break at the end";
  run.fake.writeFile(kNotesPath, bytes);
  run.questionBox() = u"";
  run.probe.setEntryText(u"");
  run.displayNotes();

  EXPECT_EQ(run.questionBox(),
            u"plain line long enough to span many vectors of units"
            u"caf\u00e9 au lait"
            u"costs \u20ac5 \u201cquoted\u201d"
            u"kept &#8364; turned \u4e2d back"
            u"lone\nfeed and a bare CR"
            u"tail \u00e9t\u00e9 &amp; after"
            u"no line break at the end");
}

}  // namespace
}  // namespace labdesk::testing
