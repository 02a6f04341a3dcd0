// HTML and Markdown as plain text. Every search below either moves the reading past what it
// found or, failing, settles the rest of the text at once, so no input is read more than a few
// times over, whatever is left unclosed.
#include "course/rich_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "runtime/codec.h"
#include "runtime/text.h"

namespace labdesk::course {
namespace {

constexpr std::u16string_view kBullet = u"\u2022 ";

bool isAsciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

char16_t asciiLower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool isHtmlSpace(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\f';
}

// Characters no bank line may hold, and no reader would miss.
bool isControl(char32_t c) {
  return (c < 0x20 && !isHtmlSpace(c)) || (c >= 0x7F && c < 0xA0);
}

// The named references a quiz is likely to hold; others stay as written.
struct NamedReference {
  std::u16string_view name;
  char16_t character;
};
constexpr NamedReference kNamedReferences[] = {
    {u"amp", u'&'},         {u"lt", u'<'},          {u"gt", u'>'},          {u"quot", u'"'},
    {u"apos", u'\''},       {u"nbsp", u' '},        {u"ndash", u'\u2013'},  {u"mdash", u'\u2014'},
    {u"hellip", u'\u2026'}, {u"lsquo", u'\u2018'},  {u"rsquo", u'\u2019'},  {u"ldquo", u'\u201C'},
    {u"rdquo", u'\u201D'},  {u"laquo", u'\u00AB'},  {u"raquo", u'\u00BB'},  {u"times", u'\u00D7'},
    {u"divide", u'\u00F7'}, {u"minus", u'\u2212'},  {u"plusmn", u'\u00B1'}, {u"deg", u'\u00B0'},
    {u"micro", u'\u00B5'},  {u"middot", u'\u00B7'}, {u"le", u'\u2264'},     {u"ge", u'\u2265'},
    {u"ne", u'\u2260'},     {u"asymp", u'\u2248'},  {u"sup2", u'\u00B2'},   {u"sup3", u'\u00B3'},
    {u"frac12", u'\u00BD'}, {u"euro", u'\u20AC'},   {u"copy", u'\u00A9'},   {u"bull", u'\u2022'},
    {u"Delta", u'\u0394'},  {u"delta", u'\u03B4'},  {u"pi", u'\u03C0'},     {u"mu", u'\u03BC'},
    {u"Omega", u'\u03A9'},  {u"omega", u'\u03C9'},  {u"theta", u'\u03B8'},  {u"lambda", u'\u03BB'},
};

// Tags after which a reader starts a new line.
constexpr std::u16string_view kBlockTags[] = {
    u"address", u"article", u"blockquote", u"dd", u"div",     u"dl",    u"dt", u"figcaption",
    u"figure",  u"footer",  u"h1",         u"h2", u"h3",      u"h4",    u"h5", u"h6",
    u"header",  u"hr",      u"ol",         u"p",  u"section", u"table", u"tr", u"ul"};

class LineBuilder {
 public:
  void add(char32_t c, bool pre) {
    if (isControl(c)) return;
    if (pre) {
      if (c == U'\n') {
        endLine();
      } else if (c == U'\t') {
        current_ += u"    ";
      } else if (c != U'\r' && c != U'\f') {
        appendCodePoint(current_, c);
      }
      return;
    }
    if (isHtmlSpace(c)) {
      blank();
      return;
    }
    if (blankDue_) current_ += u' ';
    blankDue_ = false;
    appendCodePoint(current_, c);
  }
  void blank() { blankDue_ = !current_.empty() && current_.back() != u' '; }
  void endLine() {
    while (!current_.empty() && current_.back() == u' ') current_.pop_back();
    if (!current_.empty() && current_ != kBullet.substr(0, 1)) lines_.push_back(current_);
    current_.clear();
    blankDue_ = false;
  }
  void startItem() {
    endLine();
    current_ = kBullet;
  }
  std::vector<std::u16string> finish() {
    endLine();
    return std::move(lines_);
  }

 private:
  std::vector<std::u16string> lines_;
  std::u16string current_;
  bool blankDue_ = false;
};

// The character a reference at `i` (on its "&") stands for, with `i` moved past it; nothing when
// it is no reference this reader knows.
std::optional<char32_t> reference(std::u16string_view html, std::size_t& i) {
  std::size_t at = i + 1;
  if (at < html.size() && html[at] == u'#') {
    ++at;
    const bool hex = at < html.size() && (html[at] == u'x' || html[at] == u'X');
    if (hex) ++at;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (; at < html.size() && digits < 8; ++at, ++digits) {
      const char16_t c = html[at];
      int digit = -1;
      if (isAsciiDigit(c)) digit = c - u'0';
      if (hex && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
      if (hex && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
      if (digit < 0) break;
      value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    if (digits == 0 || digits == 8) return std::nullopt;
    if (at < html.size() && html[at] == u';') ++at;
    i = at;
    // As browsers read them: the Windows-1252 characters for 128 to 159, a replacement character
    // for what is no character.
    if (value >= 0x80 && value <= 0x9F) return charFromByte(static_cast<unsigned char>(value));
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
    return value;
  }
  std::size_t end = at;
  while (end < html.size() && end - at < 8 &&
         (isAsciiLetter(html[end]) || isAsciiDigit(html[end]))) {
    ++end;
  }
  if (end >= html.size() || html[end] != u';') return std::nullopt;
  const std::u16string_view name = html.substr(at, end - at);
  for (const NamedReference& known : kNamedReferences) {
    if (known.name == name) {
      i = end + 1;
      return known.character;
    }
  }
  return std::nullopt;
}

// Where the tag opened at `from` ends (its ">"), with a ">" inside quotes skipped; npos when the
// quotes never close. Reads up to the end at most once per call.
std::size_t quotedTagEnd(std::u16string_view html, std::size_t from) {
  char16_t quote = 0;
  for (std::size_t i = from; i < html.size(); ++i) {
    const char16_t c = html[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u'>') {
      return i;
    }
  }
  return std::u16string_view::npos;
}

// The first "</name" at or after `from`, in any case; npos when there is none.
std::size_t closingTag(std::u16string_view html, std::size_t from, std::u16string_view name) {
  for (std::size_t i = html.find(u"</", from); i != std::u16string_view::npos;
       i = html.find(u"</", i + 2)) {
    const std::u16string_view after = html.substr(i + 2, name.size());
    if (after.size() == name.size() &&
        std::equal(after.begin(), after.end(), name.begin(),
                   [](char16_t a, char16_t b) { return asciiLower(a) == b; })) {
      return i;
    }
  }
  return std::u16string_view::npos;
}

}  // namespace

HtmlReading htmlLines(std::u16string_view html) {
  HtmlReading reading;
  LineBuilder lines;
  int preDepth = 0;
  // Once a search for a tag's end has failed, it would fail again from any later "<".
  bool noTagEnd = false;
  bool quotesUnreliable = false;
  std::size_t i = 0;
  while (i < html.size()) {
    const char16_t c = html[i];
    if (c == u'&') {
      std::size_t at = i;
      if (const std::optional<char32_t> character = reference(html, at)) {
        reading.markup = true;
        lines.add(*character, preDepth > 0);
        i = at;
        continue;
      }
    } else if (c == u'<' && html.substr(i, 4) == u"<!--") {
      reading.markup = true;
      const std::size_t end = html.find(u"-->", i + 4);
      i = end == std::u16string_view::npos ? html.size() : end + 3;
      continue;
    } else if (c == u'<' && !noTagEnd && i + 1 < html.size() &&
               (isAsciiLetter(html[i + 1]) || html[i + 1] == u'/' || html[i + 1] == u'!' ||
                html[i + 1] == u'?')) {
      std::size_t end = quotesUnreliable ? std::u16string_view::npos : quotedTagEnd(html, i + 1);
      if (end == std::u16string_view::npos) {
        quotesUnreliable = true;
        end = html.find(u'>', i + 1);
      }
      if (end == std::u16string_view::npos) {
        noTagEnd = true;
      } else {
        reading.markup = true;
        std::size_t at = i + 1;
        const bool closing = html[at] == u'/';
        if (closing) ++at;
        std::u16string name;
        while (at < end && name.size() < 16 &&
               (isAsciiLetter(html[at]) || isAsciiDigit(html[at]))) {
          name += asciiLower(html[at++]);
        }
        i = end + 1;
        if (name == u"br") {
          lines.endLine();
        } else if (name == u"pre") {
          lines.endLine();
          preDepth = closing ? std::max(0, preDepth - 1) : preDepth + 1;
        } else if (name == u"li") {
          if (closing) {
            lines.endLine();
          } else {
            lines.startItem();
          }
        } else if (name == u"td" || name == u"th") {
          lines.blank();
        } else if (name == u"img" && !closing) {
          ++reading.images;
        } else if ((name == u"script" || name == u"style") && !closing) {
          const std::size_t close = closingTag(html, i, name);
          const std::size_t closeEnd =
              close == std::u16string_view::npos ? close : html.find(u'>', close);
          i = closeEnd == std::u16string_view::npos ? html.size() : closeEnd + 1;
        } else if (std::find(std::begin(kBlockTags), std::end(kBlockTags), name) !=
                   std::end(kBlockTags)) {
          lines.endLine();
        }
        continue;
      }
    }
    lines.add(nextCodePoint(html, i), preDepth > 0);
  }
  reading.lines = lines.finish();
  return reading;
}

std::u16string withoutEmphasis(std::u16string_view markdown, bool& removed) {
  struct Run {
    std::size_t at;
    std::size_t length;
    bool opens;
    bool closes;
  };
  const auto isSpaceAt = [&](std::size_t i) {
    return i >= markdown.size() || markdown[i] == u' ' || markdown[i] == u'\t' ||
           markdown[i] == u'\n';
  };
  const auto isWordAt = [&](std::size_t i) {
    return i < markdown.size() && (isAsciiLetter(markdown[i]) || isAsciiDigit(markdown[i]));
  };

  // The runs of one or two asterisks or underscores, and the backslashes that escape one.
  std::vector<Run> runs;
  std::vector<bool> escape(markdown.size(), false);
  for (std::size_t i = 0; i < markdown.size();) {
    const char16_t c = markdown[i];
    if (c == u'\\' && i + 1 < markdown.size() &&
        (markdown[i + 1] == u'*' || markdown[i + 1] == u'_')) {
      escape[i] = true;
      i += 2;
      continue;
    }
    if (c != u'*' && c != u'_') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < markdown.size() && markdown[end] == c) ++end;
    const std::size_t length = end - i;
    if (length <= 2) {
      bool opens = !isSpaceAt(end);
      bool closes = i > 0 && !isSpaceAt(i - 1);
      // An underscore inside a word is part of it (snake_case).
      if (c == u'_') {
        opens = opens && !(i > 0 && isWordAt(i - 1));
        closes = closes && !isWordAt(end);
      }
      if (opens || closes) runs.push_back({i, length, opens, closes});
    }
    i = end;
  }

  // Each opener takes the next unused closer of its kind; the closers of a kind are taken in
  // order, so each list is walked once.
  std::array<std::vector<std::size_t>, 4> closers;  // *, **, _, __: indexes into runs
  const auto kindOf = [&](const Run& run) {
    return (markdown[run.at] == u'_' ? 2 : 0) + (run.length - 1);
  };
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (runs[r].closes) closers[kindOf(runs[r])].push_back(r);
  }
  std::array<std::size_t, 4> next{};
  std::vector<bool> drop(markdown.size(), false);
  std::vector<bool> used(runs.size(), false);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (!runs[r].opens || used[r]) continue;
    const std::size_t kind = kindOf(runs[r]);
    std::vector<std::size_t>& list = closers[kind];
    std::size_t& k = next[kind];
    while (k < list.size() && (list[k] <= r || used[list[k]])) ++k;
    if (k == list.size()) continue;
    const std::size_t c = list[k++];
    used[r] = used[c] = true;
    for (const Run* run : {&runs[r], &runs[c]}) {
      std::fill_n(drop.begin() + static_cast<std::ptrdiff_t>(run->at), run->length, true);
    }
    removed = true;
  }

  std::u16string plain;
  plain.reserve(markdown.size());
  for (std::size_t i = 0; i < markdown.size(); ++i) {
    if (!drop[i] && !escape[i]) plain += markdown[i];
  }
  return plain;
}

}  // namespace labdesk::course
