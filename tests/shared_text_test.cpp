// Shared texts: copies never see each other's appends, and an extension is found by sharing.
#include "platform/shared_text.h"

#include <gtest/gtest.h>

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

TEST(SharedText, AnExtensionIsFoundOnlyThroughTheSameBuffer) {
  const SharedText shown(u"abc");
  SharedText longer = shown;
  longer += u"def";
  ASSERT_TRUE(longer.extensionOf(shown).has_value());
  EXPECT_EQ(*longer.extensionOf(shown), u"def");

  // Equal text in another buffer is no extension: the caller replaces the whole text.
  EXPECT_FALSE(SharedText(u"abcdef").extensionOf(shown).has_value());
  EXPECT_FALSE(shown.extensionOf(longer).has_value());
  // Anything extends the empty text.
  EXPECT_EQ(*shown.extensionOf(SharedText()), u"abc");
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

}  // namespace
}  // namespace labdesk
