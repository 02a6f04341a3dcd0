// Problem lines about files named by students: nothing in a name or a text reaches the terminal
// as a control.
#include "course/diagnostics.h"

#include <gtest/gtest.h>

#include <sstream>

namespace labdesk::course {
namespace {

TEST(Diagnostics, EscapesControlsAndBytesThatAreNotUtf8) {
  struct Case {
    std::string_view text;
    std::string_view shown;
  };
  const Case cases[] = {
      {"send_1207Ann_Lee.txt", "send_1207Ann_Lee.txt"},
      {"caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x99\x82", "caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x99\x82"},
      {"a\nb\rc\td\x1b[31m\x7f", "a\\nb\\rc\\td\\x1b[31m\\x7f"},
      {"\xc2\x9b"
       "31m \xe2\x80\xae"
       "txt.exe \xe2\x81\xa6",
       "\\u009b31m \\u202etxt.exe \\u2066"},
      // Not UTF-8: a lone byte, a cut sequence, an overlong form, a surrogate.
      {"caf\xff", "caf\\xff"},
      {"\xe4\xb8", "\\xe4\\xb8"},
      {"\xc0\xaf", "\\xc0\\xaf"},
      {"\xed\xa0\x80!", "\\xed\\xa0\\x80!"},
  };
  for (const Case& c : cases) EXPECT_EQ(escapedForTerminal(c.text), c.shown) << c.shown;

  std::ostringstream err;
  Diagnostics diagnostics(err);
  diagnostics.error("x.zip!/a\nx.zip: error: forged", 3, "nothing collected from \x1b]0;title");
  EXPECT_EQ(err.str(),
            "x.zip!/a\\nx.zip: error: forged:3: error: nothing collected from \\x1b]0;title\n");
}

}  // namespace
}  // namespace labdesk::course
