// An [html] or [markdown] question as the plain text a bank line holds: the lines a reader sees
// kept, the markup gone, and markup that opens and never closes read as text.
#include "course/rich_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/text.h"

namespace labdesk::course {
namespace {

// The UTF-8 case text is converted to UTF-16 for htmlLines and each line is converted back, so the
// cases can be written as narrow literals.
std::vector<std::string> linesOf(std::string_view html) {
  std::vector<std::string> lines;
  for (const std::u16string& line : htmlLines(fromUtf8(std::string(html))).lines) {
    lines.push_back(toUtf8(line));
  }
  return lines;
}

TEST(RichText, HtmlKeepsTheLinesAReaderSees) {
  struct Case {
    const char* html;
    std::vector<std::string> lines;
  };
  // Outside pre, whitespace runs collapse to one space; inside pre, indentation is kept and blank
  // lines are dropped. Unknown or malformed entities stay as literal text. Comments, script and
  // style vanish, an unclosed tag reads as text, an unclosed comment drops the rest, and control
  // characters go.
  const Case cases[] = {
      {"<p>One  <b>bold</b>\n word.</p><p>Two.</p>", {"One bold word.", "Two."}},
      {"First<br>second<BR/>third", {"First", "second", "third"}},
      {"<p>Run:</p><pre>for i in x:\n    print(i)\n\n  done</pre>After",
       {"Run:", "for i in x:", "    print(i)", "  done", "After"}},
      {"&lt;b&gt; &amp;&amp; &#916;t &#x394;&nbsp;&#150; &unknown; & &#; &#99999999;",
       {"<b> && \u0394t \u0394 \u2013 &unknown; & &#; &#99999999;"}},
      {"a<!-- <p>hidden</p> -->b<script>var p = '<p>';</script>c<style>p{}</STYLE>d", {"abcd"}},
      {"<ul><li>one</li><li> two</ul>", {"\u2022 one", "\u2022 two"}},
      {"<td>a</td><td>b</td>", {"a b"}},
      {"Picture: <img src=\"a.png\" alt='x > y'> done", {"Picture: done"}},
      {"x < y and y<z", {"x < y and y<z"}},
      {"<p>cut <b", {"cut <b"}},
      {"text <!-- never closed", {"text"}},
      {"a\x01<p>\x1b[2J</p>&#27;", {"a", "[2J"}},
      {"<p></p><br><br>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(linesOf(c.html), c.lines);
  }
  // markup turns true once any tag or entity is seen. images counts img tags whatever their letter
  // case.
  EXPECT_FALSE(htmlLines(u"plain text, no markup").markup);
  EXPECT_TRUE(htmlLines(u"a &amp; b").markup);
  EXPECT_EQ(htmlLines(u"<img src=a><IMG>").images, 2u);
}

TEST(RichText, MarkdownLosesItsEmphasisAndNothingElse) {
  struct Case {
    const char* markdown;
    const char* plain;
    bool removed;
  };
  // Emphasis is removed only where opening and closing markers pair around words. Arithmetic
  // stars, underscores inside names, escaped markers, triple stars and unmatched markers all stay,
  // and removed stays false for them.
  const Case cases[] = {
      {"Is **this** *really* _so_ or __so__?", "Is this really so or so?", true},
      {"*a **b** c*", "a b c", true},
      {"2 * 3 * 4, snake_case_name, a*b", "2 * 3 * 4, snake_case_name, a*b", false},
      {"\\*not\\* \\_this\\_", "*not* _this_", false},
      {"***three*** stays, * alone, **open", "***three*** stays, * alone, **open", false},
      {"`code` and [a link](x) stay", "`code` and [a link](x) stay", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markdown);
    // removed starts false, so the cases expecting false check that withoutEmphasis did not set
    // it.
    bool removed = false;
    EXPECT_EQ(toUtf8(withoutEmphasis(fromUtf8(c.markdown), removed)), c.plain);
    EXPECT_EQ(removed, c.removed);
  }
}

}  // namespace
}  // namespace labdesk::course
