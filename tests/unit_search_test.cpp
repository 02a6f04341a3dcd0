// The search that looks at many units at once finds the first match wherever it lies: in the
// units looked at together, in those left over at the end, or nowhere.
#include "text/unit_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace labdesk {
namespace {

TEST(UnitSearch, FindsTheFirstMatchAtEveryPlaceAndLength) {
  const auto find = [](const std::u16string& text) {
    return firstWhere<EightUnits>(
               text.data(), text.data() + text.size(),
               [](EightUnits units) { return units == std::uint16_t{u'&'}; },
               [](char16_t unit) { return unit == u'&'; }) -
           text.data();
  };
  for (std::size_t length = 0; length <= 40; ++length) {
    const std::u16string none(length, u'a');
    EXPECT_EQ(find(none), static_cast<std::ptrdiff_t>(length));
    for (std::size_t at = 0; at < length; ++at) {
      std::u16string text = none;
      text[at] = u'&';
      // A second match after the first changes nothing.
      if (at + 3 < length) text[at + 3] = u'&';
      EXPECT_EQ(find(text), static_cast<std::ptrdiff_t>(at)) << "length " << length;
    }
  }
}

}  // namespace
}  // namespace labdesk
