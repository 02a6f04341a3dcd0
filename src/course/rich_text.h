// The marked-up texts a GIFT question may be written in ([html], [markdown]) as the plain text a
// bank line holds. The input comes from whoever wrote the quiz: both readers take time and
// memory in proportion to it, whatever its markup, broken or not.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace labdesk::course {

struct HtmlReading {
  std::vector<std::u16string> lines;  // none empty, no blanks at either end but a <pre>'s
  bool markup = false;                // a tag, a comment or a character reference was read
  std::size_t images = 0;             // <img> tags, which a bank line cannot show
};

// HTML as the lines a reader sees: a paragraph, a heading, a list item, a table row and a <br>
// end a line, a <pre> keeps its lines and blanks, character references (&amp;, &#916;, &#x394;)
// are decoded, and every other tag, comment and <script> or <style> block is dropped. Outside a
// <pre>, runs of blanks and line breaks are one blank. A "<" that opens no tag and an "&" that
// opens no known reference are text.
HtmlReading htmlLines(std::u16string_view html);

// Markdown's emphasis taken away: *x*, **x**, _x_ and __x__ become x, and \* and \_ become
// * and _. An asterisk or underscore that opens or closes no emphasis (2 * 3, snake_case) stays.
// `removed` is set when any emphasis was taken away.
std::u16string withoutEmphasis(std::u16string_view markdown, bool& removed);

}  // namespace labdesk::course
