// labdesk-course import-gift: each kind of GIFT item and each escape, from a fixture to the bank
// file byte for byte.
#include "course/gift_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "course/bank_check.h"
#include "support/fixtures.h"

namespace labdesk::course {
namespace {

// The bank built from the fixture's questions must equal items.txt byte for byte and pass
// checkBank with no findings.
TEST(GiftImport, OpenQuestionsBecomeQuestionLinesAndTheRestIsReported) {
  const GiftConversion conversion = convertGift(testing::fixtureBytes("gift/items.gift"));
  EXPECT_EQ(conversion.encodingError, "");

  // Descriptions, essays, numerical and short-answer questions, titles, formats, answers and
  // feedback dropped, escapes undone; a short answer inside the text leaves a blank.
  const std::string bank = giftBankFile(7, u"Pendulums", conversion.questions);
  EXPECT_EQ(bank, testing::fixtureBytes("gift/items.txt"));
  std::vector<std::size_t> lines;
  for (const GiftQuestion& question : conversion.questions) lines.push_back(question.line);
  // Each question keeps the line its item starts on, although the bank file does not show it.
  EXPECT_EQ(lines, (std::vector<std::size_t>{4, 6, 8, 12, 14, 16, 18, 29}));
  EXPECT_TRUE(checkBank(bank).empty());

  struct LeftOut {
    std::size_t line;
    std::string reason;
  };
  const LeftOut expected[] = {
      {23, "a multiple-choice question cannot be converted: labdesk asks open questions only"},
      {25, "a true-false question cannot be converted: labdesk asks open questions only"},
      {27, "a matching question cannot be converted: labdesk asks open questions only"},
      {31, "the title has no closing \"::\""},
      {33, "the answers have no closing \"}\""},
  };
  // Checking the count first keeps the loop from indexing past leftOut when fewer items are
  // reported.
  ASSERT_EQ(conversion.leftOut.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(conversion.leftOut[i].line, expected[i].line);
    EXPECT_EQ(conversion.leftOut[i].reason, expected[i].reason);
  }
}

// Two answer blocks, a title with no text and a long-form true-false are each left out, while a
// $CATEGORY line yields neither a question nor a report.
TEST(GiftImport, ItemsInOtherShapes) {
  struct Case {
    const char* name;
    std::string gift;
    std::vector<std::u16string> questions;
    std::size_t leftOut;
  };
  // A byte-order mark and the CRs are dropped, and a comment line inside an item is skipped, with
  // its lines joined by a space. A missing word becomes five underscores, and "C:\\\\{}" is the
  // GIFT text C:\\{}, an escaped backslash before an empty block.
  const Case cases[] = {
      {"CR LF, byte-order mark, comment inside an item",
       "\xEF\xBB\xBFWhy?\r\n// not part of it\r\nExplain.{}\r\n",
       {u"Why? Explain."},
       0},
      {"missing word at the start",
       "{=Ohm}'s law links current and voltage.",
       {u"_____'s law links current and voltage."},
       0},
      {"escaped braces are no answer block",
       "Write \\{x\\} as a set.",
       {u"Write {x} as a set."},
       0},
      {"an escaped backslash before a brace", "Path C:\\\\{}", {u"Path C:\\"}, 0},
      {"two answer blocks", "A {=b} c {=d}.", {}, 1},
      {"no text at all", "::Only a title::{}", {}, 1},
      {"true-false in long form", "Light is a wave.{TRUE#Also a particle.}", {}, 1},
      {"category only", "$CATEGORY: mechanics", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GiftConversion conversion = convertGift(c.gift);
    std::vector<std::u16string> questions;
    for (const GiftQuestion& question : conversion.questions) questions.push_back(question.text);
    EXPECT_EQ(questions, c.questions);
    EXPECT_EQ(conversion.leftOut.size(), c.leftOut);
  }
}

TEST(GiftImport, AFileThatIsNotUtf8ConvertsNothing) {
  const GiftConversion conversion = convertGift("Fine.\n\nCaf\xe9?{}\n");
  EXPECT_EQ(conversion.encodingError, "line 3, byte 4 is not valid UTF-8");
  EXPECT_TRUE(conversion.questions.empty());
}

TEST(GiftImport, TheBankFileHasTheHeadingAndEmptyLinesAsTheBuiltInBank) {
  // The number is padded to three digits and the title is trimmed and set after two spaces. Each
  // question is followed by an empty line, and with no questions only the heading is written.
  EXPECT_EQ(giftBankFile(12, u"  Waves ", {{1, u"One?"}, {3, u"Two?"}}),
            "012.  Waves\n\nOne?\n\nTwo?\n\n");
  EXPECT_EQ(giftBankFile(100, u"Last", {}), "100.  Last\n\n");
}

}  // namespace
}  // namespace labdesk::course
