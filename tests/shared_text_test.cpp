// Shared texts: copies never see each other's appends.
#include "text/shared_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace labdesk {
namespace {

TEST(SharedText, CopiesKeepTheirOwnTextWhateverTheOthersAppend) {
  SharedText box(u"entry 3");
  SharedText entry = box;  // taking the box's text
  entry += u"entry 5";
  SharedText other = box;
  other += u"XY";  // the buffer's end is taken: this copy must be copied first
  entry += u"!";

  EXPECT_EQ(box, u"entry 3");
  EXPECT_EQ(entry, u"entry 3entry 5!");
  EXPECT_EQ(other, u"entry 3XY");
}

// Characters of one byte and of two, and texts larger than the blocks they are kept in, read back
// exactly however they were put together.
TEST(SharedText, ReadsBackExactlyAcrossBlocksAndCharacterWidths) {
  std::u16string large;
  for (std::size_t i = 0; large.size() < 2'500'000; ++i) {
    large += i % 5000 == 0 ? u"\u03a9\U0001F600 " : u"\u00e9t\u00e9 ";
  }
  SharedText text(u"start \u00ff");
  std::u16string expected = u"start \u00ff";
  const std::u16string_view parts[] = {u"\u0100", u"ascii",
                                       std::u16string_view(large).substr(0, 1'500'000),
                                       std::u16string_view(large).substr(1'500'000), u"\r"};
  for (const std::u16string_view part : parts) {
    const SharedText before = text;
    text += part;
    expected += part;
    // The copy taken before keeps its own text.
    EXPECT_TRUE(before == std::u16string_view(expected).substr(0, expected.size() - part.size()));
  }
  EXPECT_TRUE(text == expected);
  EXPECT_TRUE(text.str() == expected);
  EXPECT_EQ(text.back(), u'\r');

  std::u16string read;
  SharedText::Reader reader(text);
  for (std::u16string_view run; !(run = reader.next(4096)).empty();) {
    EXPECT_LE(run.size(), 4096u);
    read += run;
  }
  EXPECT_TRUE(read == expected);

  // A text appended whole shares its blocks; what is appended after it is the joined text's own.
  SharedText joined(u"head ");
  joined += text;
  joined += u"tail";
  EXPECT_TRUE(joined == u"head " + expected + u"tail");
  EXPECT_TRUE(text == expected);

  // Slices across blocks and widths read as the same characters of the whole, and a slice grown
  // by an append leaves the text it was cut from as it was.
  const std::pair<std::size_t, std::size_t> ranges[] = {{0, 0},
                                                        {0, 7},
                                                        {5, 1'600'000},
                                                        {1'499'990, expected.size()},
                                                        {expected.size(), expected.size()}};
  for (const auto& [begin, end] : ranges) {
    SharedText part = joined.slice(begin + 5, end + 5);
    EXPECT_TRUE(part == std::u16string_view(expected).substr(begin, end - begin));
    part += u"more";
    EXPECT_TRUE(part.str() == expected.substr(begin, end - begin) + u"more");
  }
  EXPECT_TRUE(joined == u"head " + expected + u"tail");
}

// Characters given a byte each go into a block that keeps a byte a character as they are, and
// into one that keeps two bytes a character widened; either way they read back the same.
TEST(SharedText, OneByteCharactersReadBackTheSameInEitherKindOfBlock) {
  SharedText text;
  std::u16string expected;
  const std::string large(100'000, '\xe9');
  const auto appendBytes = [&](std::string_view bytes) {
    text.appendOneByteCharacters(bytes);
    for (const char byte : bytes)
      expected += static_cast<char16_t>(static_cast<unsigned char>(byte));
  };
  appendBytes("caf\xe9 ");
  text += u"\u0100 wide";
  expected += u"\u0100 wide";
  appendBytes("\xff then ascii");
  appendBytes(large);
  EXPECT_TRUE(text == expected);
  EXPECT_EQ(text.size(), expected.size());
}

TEST(NewestFirstText, PutsEachPieceInFront) {
  NewestFirstText history;
  EXPECT_EQ(history.text(), u"");
  history.prepend(u"<Q>", u"A");
  history.prepend(u"<Q>", u"B");
  history.prepend(u"<A>", u"");
  EXPECT_EQ(history.text(), u"<A><Q>B<Q>A");
  EXPECT_EQ(history.size(), 11u);
}

// A history far larger than a block, partly beyond one byte a character: the text handed out
// stays as it was when later pieces go in front, and a copy of the history grows on its own.
TEST(NewestFirstText, KeepsEveryTextItHandedOut) {
  NewestFirstText history;
  std::vector<std::u16string> pieces;
  for (int i = 0; i < 3000; ++i) {
    const char16_t letter = i % 1000 == 999 ? u'\u0416' : static_cast<char16_t>(u'a' + i % 26);
    pieces.push_back(u"<A>" + std::u16string(700, letter));
    history.prepend(u"<A>", pieces.back().substr(3));
  }
  std::u16string expected;
  for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) expected += *piece;
  const SharedText shown = history.text();
  NewestFirstText copy = history;
  history.prepend(u"<Q>", u"newer");
  copy.prepend(u"<Q>", u"other");

  EXPECT_TRUE(shown == expected);
  EXPECT_TRUE(history.text() == u"<Q>newer" + expected);
  EXPECT_TRUE(copy.text() == u"<Q>other" + expected);
  EXPECT_EQ(history.size(), expected.size() + 8);
}

// A recorded response goes into the history: a large one in few blocks is shared, a small one or
// one of many small pieces is copied; either way the history reads as the pieces in front of each
// other, and the response growing afterwards leaves the history as it was.
TEST(NewestFirstText, AResponsePutInFrontReadsTheSameSharedOrCopied) {
  std::u16string large;
  for (std::size_t i = 0; large.size() < 300'000; ++i)
    large += i % 997 == 0 ? u"\u4E2D " : u"word ";
  SharedText manyPieces;
  std::u16string manyPiecesWhole;
  for (int i = 0; i < 40; ++i) {
    const std::u16string piece =
        u"typed on " + std::u16string(2000, static_cast<char16_t>(u'a' + i % 26));
    manyPieces += SharedText(piece);
    manyPiecesWhole += piece;
  }
  const std::pair<SharedText, std::u16string> responses[] = {
      {SharedText(u"short"), u"short"},
      {SharedText(large), large},
      {manyPieces, manyPiecesWhole},
      {SharedText(u""), u""},
  };
  for (const auto& [response, whole] : responses) {
    NewestFirstText history;
    history.prepend(u"<Q>", u"first question");
    SharedText growing = response;
    history.prependSharing(u"<A>", growing);
    growing += u" typed after";
    history.prepend(u"<Q>", u"next");
    const std::u16string expected = u"<Q>next<A>" + whole + u"<Q>first question";
    EXPECT_TRUE(history.text() == expected) << whole.size();
    EXPECT_EQ(history.size(), expected.size());
    EXPECT_TRUE(growing == whole + u" typed after");
  }
}

// The history after a question is the new entry in front of what the box shows from its start; the
// same characters in other blocks, or a box that goes another way before the history ends, are not.
TEST(SharedText, RunsIntoTheStartOfATextOnlyWhereBothShareTheirBlocks) {
  NewestFirstText history;
  for (int i = 0; i < 3000; ++i) {
    history.prepend(u"<A>", std::u16string(700, static_cast<char16_t>(u'a' + i % 26)));
  }
  const SharedText before = history.text();
  history.prepend(u"<Q>", u"newest");
  const SharedText after = history.text();
  SharedText shown = before;
  shown += u"the question";
  SharedText edited = before.slice(0, 1'000'000);
  edited += u"typed";
  edited += before.slice(1'000'000, before.size());
  SharedText longer = after;
  longer += u"!";

  const struct {
    const char* name;
    const SharedText& text;
    const SharedText& other;
    std::optional<std::size_t> expected;
  } cases[] = {
      {"the entry in front of the box", after, shown, 9},
      {"the entry in front of the history", after, before, 9},
      {"the history unchanged", before, before, 0},
      {"the box cut short of the history", after, before.slice(0, before.size() - 1), {}},
      {"the box edited", after, edited, {}},
      {"the same characters copied", after, SharedText(shown.str()), {}},
      {"the box not from the history's start", after, before.slice(1, before.size()), 10},
      {"a text running past the box", longer, shown, {}},
  };
  for (const auto& [name, text, other, expected] : cases) {
    EXPECT_EQ(text.runsIntoStartOf(other), expected) << name;
  }
}

}  // namespace
}  // namespace labdesk
