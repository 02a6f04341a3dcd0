// The GIFT subset that labdesk can ask: items parted by empty lines, "//" comment lines,
// "$CATEGORY:" lines, "::title::", a "[format]" marker ([html] and [markdown] made plain text),
// and one answer block in braces.
#include "course/gift_import.h"

#include <algorithm>
#include <optional>

#include "course/rich_text.h"
#include "formats/bank_files.h"
#include "formats/bank_lines.h"
#include "runtime/text.h"

namespace labdesk::course {
namespace {

// The characters GIFT gives a meaning and a backslash makes plain again.
constexpr std::u16string_view kEscapable = u"~=#{}:\\";

// Only space and tab count as blanks; line breaks are handled by the callers.
bool isBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

std::u16string_view trimmed(std::u16string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// An odd run of backslashes before a character escapes it.
bool isEscapedAt(std::u16string_view text, std::size_t i) {
  // Counts backslashes walking left from `i - 1`, stopping at the start of the text. In `a\{` the
  // brace is escaped; in `a\\{` the two backslashes escape each other and the brace is not.
  std::size_t backslashes = 0;
  while (backslashes < i && text[i - 1 - backslashes] == u'\\') ++backslashes;
  return backslashes % 2 == 1;
}

// The first unescaped occurrence of `what` from `from` on.
std::size_t findUnescaped(std::u16string_view text, std::u16string_view what,
                          std::size_t from = 0) {
  // Each match is tested in turn; an escaped one is skipped and the search goes on from one past
  // it.
  for (std::size_t i = text.find(what, from); i != std::u16string_view::npos;
       i = text.find(what, i + 1)) {
    if (!isEscapedAt(text, i)) return i;
  }
  return std::u16string_view::npos;
}

// Escapes undone; GIFT's "\n" made `newline`.
std::u16string giftUnescaped(std::u16string_view text, char16_t newline) {
  std::u16string plain;
  plain.reserve(text.size());
  // A backslash before one of `kEscapable` yields that character alone, and "\n" yields `newline`.
  // Any other backslash, and a trailing one, stays as written.
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'\\' && i + 1 < text.size()) {
      const char16_t next = text[i + 1];
      if (kEscapable.find(next) != std::u16string_view::npos) {
        plain += next;
        ++i;
        continue;
      }
      if (next == u'n') {
        c = newline;
        ++i;
      }
    }
    plain += c;
  }
  return plain;
}

// Runs of blanks and line breaks (a CR alone among them) made one blank, none at the ends.
std::u16string collapsedBlanks(std::u16string_view text) {
  // Tabs, CR and LF become blanks first. A blank is then dropped at the start or right after
  // another blank, so "a \r\n b" gives "a b".
  std::u16string plain;
  for (char16_t c : text) {
    if (c == u'\n' || c == u'\r' || c == u'\t') c = u' ';
    if (c == u' ' && (plain.empty() || plain.back() == u' ')) continue;
    plain += c;
  }
  while (!plain.empty() && plain.back() == u' ') plain.pop_back();
  return plain;
}

enum class Markup { plain, html, markdown };

// What taking the markup out of an item's text changed.
struct MarkupTaken {
  // Shared across the pieces of one item, the text before and the text after its answers, so the
  // notes count the changes in both.
  bool html = false;
  std::size_t lineBreaks = 0;
  std::size_t images = 0;
  bool emphasis = false;
};

// A piece of an item's text as a question line holds it.
std::u16string plainText(std::u16string_view text, Markup markup, MarkupTaken& taken) {
  // For [html], escapes are undone with real line breaks, htmlLines splits the text into lines,
  // and the lines are joined with kLineBreakMark, each join counted. For [markdown], emphasis is
  // removed and blanks are collapsed. Plain text, including [moodle] and [plain], is only
  // unescaped and collapsed.
  switch (markup) {
    case Markup::html: {
      const HtmlReading reading = htmlLines(giftUnescaped(text, u'\n'));
      taken.html = taken.html || reading.markup;
      taken.images += reading.images;
      std::u16string joined;
      for (const std::u16string& line : reading.lines) {
        if (!joined.empty()) {
          joined += kLineBreakMark;
          ++taken.lineBreaks;
        }
        joined += line;
      }
      return joined;
    }
    case Markup::markdown: {
      bool removed = false;
      const std::u16string plain = withoutEmphasis(giftUnescaped(text, u' '), removed);
      taken.emphasis = taken.emphasis || removed;
      return collapsedBlanks(plain);
    }
    case Markup::plain:
      break;
  }
  return collapsedBlanks(giftUnescaped(text, u' '));
}

// plural(1, "image", "images") gives "1 image"; plural(3, ...) gives "3 images".
std::string plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

enum class AnswerKind { essay, shortAnswer, numerical, trueFalse, multipleChoice, matching, other };

// The tests run in order: empty braces mean essay; a leading "#" means numerical; a key of T, F,
// TRUE or FALSE means true-false; any unescaped "~" means multiple choice; a leading "=" means
// matching with "->" and short answer without it. Anything else is other. So "{=Paris}" is short
// answer and "{T#right}" is true-false.
AnswerKind kindOf(std::u16string_view answers) {
  answers = trimmed(answers);
  // Line breaks inside the braces count as blanks.
  std::u16string flat(answers);
  std::replace(flat.begin(), flat.end(), u'\n', u' ');
  answers = trimmed(flat);
  if (answers.empty()) return AnswerKind::essay;
  if (answers.front() == u'#') return AnswerKind::numerical;
  // The key is the text before the first unescaped "#", which in a true-false block introduces
  // feedback.
  std::u16string_view key = answers.substr(0, findUnescaped(answers, u"#"));
  key = trimmed(key);
  if (key == u"T" || key == u"F" || key == u"TRUE" || key == u"FALSE") {
    return AnswerKind::trueFalse;
  }
  if (findUnescaped(answers, u"~") != std::u16string_view::npos) {
    return AnswerKind::multipleChoice;
  }
  if (answers.front() == u'=') {
    return answers.find(u"->") != std::u16string_view::npos ? AnswerKind::matching
                                                            : AnswerKind::shortAnswer;
  }
  return AnswerKind::other;
}

struct KindNames {
  const char* article;  // in a sentence
  const char* counted;  // in the summary
};

KindNames namesOf(AnswerKind kind) {
  switch (kind) {
    case AnswerKind::essay:
      return {"an essay question", "essay"};
    case AnswerKind::shortAnswer:
      return {"a short-answer question", "short answer"};
    case AnswerKind::numerical:
      return {"a numerical question", "numerical"};
    case AnswerKind::trueFalse:
      return {"a true-false question", "true-false"};
    case AnswerKind::multipleChoice:
      return {"a multiple-choice question", "multiple choice"};
    case AnswerKind::matching:
      return {"a matching question", "matching"};
    case AnswerKind::other:
      break;
  }
  // Reached only for AnswerKind::other.
  return {"an answer block labdesk does not know", "unknown answers"};
}

// The kinds the summary names, in its order when their counts are equal.
constexpr std::string_view kSummaryKinds[] = {
    "description",  "essay",     "short answer",    "numerical",         "multiple choice",
    "true-false",   "matching",  "unknown answers", "two answer blocks", "no question text",
    "routine line", "stop line", "unreadable"};

struct Item {
  // The 1-based number of the item's first line in the GIFT file.
  std::size_t line;
  std::u16string text;  // its lines joined by "\n"
};

// Each item ends in one of three ways: ignored (a $CATEGORY line), one entry in `leftOut`, or one
// question plus at most two notes.
void convertItem(const Item& item, GiftConversion& conversion) {
  std::u16string_view text = trimmed(item.text);
  const auto leaveOut = [&](std::string reason, std::string_view kind, bool broken = false) {
    conversion.leftOut.push_back({item.line, std::move(reason), kind, broken});
  };
  if (text.substr(0, 10) == u"$CATEGORY:") return;  // where a platform files it; nothing to ask

  // Only the text after the closing "::" is kept; the title itself never reaches the question
  // line.
  if (text.substr(0, 2) == u"::") {
    const std::size_t end = findUnescaped(text, u"::", 2);
    if (end == std::u16string_view::npos) {
      return leaveOut("the title has no closing \"::\"", "unreadable", true);
    }
    text = trimmed(text.substr(end + 2));
  }
  Markup markup = Markup::plain;
  // Only a marker at the very start of the text counts, and only the first one that matches.
  // [moodle] and [plain] are removed and read as plain text.
  for (const std::u16string_view format : {u"[html]", u"[moodle]", u"[plain]", u"[markdown]"}) {
    if (text.substr(0, format.size()) == format) {
      if (format == u"[html]") markup = Markup::html;
      if (format == u"[markdown]") markup = Markup::markdown;
      text = trimmed(text.substr(format.size()));
      break;
    }
  }

  MarkupTaken taken;
  std::u16string question;
  std::string_view kind = "description";
  // Without an unescaped "{" the item is a description, and all of its text is the question.
  const std::size_t open = findUnescaped(text, u"{");
  if (open == std::u16string_view::npos) {
    question = plainText(text, markup, taken);
  } else {
    // The block ends at the first unescaped "}" after the opening brace.
    const std::size_t close = findUnescaped(text, u"}", open + 1);
    if (close == std::u16string_view::npos) {
      return leaveOut("the answers have no closing \"}\"", "unreadable", true);
    }
    const AnswerKind answers = kindOf(text.substr(open + 1, close - open - 1));
    const KindNames names = namesOf(answers);
    // Only essay, short-answer and numerical blocks go on. Any other kind is left out, with a
    // reason naming it and counted under its summary name.
    if (answers != AnswerKind::essay && answers != AnswerKind::shortAnswer &&
        answers != AnswerKind::numerical) {
      return leaveOut(
          std::string(names.article) + " cannot be converted: labdesk asks open questions only",
          names.counted);
    }
    kind = names.counted;
    // A second block is looked for only after the first proved open, so an item whose first block
    // is multiple choice is counted as multiple choice, not as two answer blocks.
    if (findUnescaped(text, u"{", close + 1) != std::u16string_view::npos) {
      return leaveOut("more than one answer block", "two answer blocks");
    }
    // Only the text before "{" becomes the question; the answers inside the braces are not kept.
    question = plainText(text.substr(0, open), markup, taken);
    // Text after the answers makes a missing-word question: the answer's place shows a blank,
    // with the blanks around it as written.
    const std::u16string_view rawAfter = text.substr(close + 1);
    std::u16string after = plainText(rawAfter, markup, taken);
    while (!after.empty() && after.front() == u' ') after.erase(0, 1);
    if (!after.empty()) {
      const auto isSpace = [](char16_t c) { return isBlank(c) || c == u'\n'; };
      // plainText trims the ends of each piece, so the blanks around the gap are taken from the
      // raw text. "The {=cat} sat" gives "The _____ sat", and "x{=a}y" gives "x_____y".
      if (!question.empty() && isSpace(text[open - 1])) question += u' ';
      question += u"_____";
      if (isSpace(rawAfter.front())) question += u' ';
      question += after;
    }
  }
  // An item such as "{}" alone reaches here with no text and is left out, so no empty question
  // line is written.
  if (question.empty()) return leaveOut("the item has no question text", "no question text");
  conversion.questions.push_back({item.line, std::move(question), kind});

  // Notes are added only for a kept question, since every earlier exit returns first.
  if (taken.html) {
    std::string note = "the [html] text was made plain text";
    // One break reads ", its line break written as ..."; three read ", its 3 line breaks written
    // as ...".
    if (taken.lineBreaks > 0) {
      note +=
          (taken.lineBreaks == 1 ? std::string(", its line break")
                                 : ", its " + std::to_string(taken.lineBreaks) + " line breaks") +
          " written as \"" + toUtf8(trimmed(kLineBreakMark)) + "\" (a question is one line)";
    }
    if (taken.images > 0) {
      note += ", " + plural(taken.images, "image", "images") + " left out";
    }
    conversion.notes.push_back({item.line, note + "; check how it reads"});
  }
  if (taken.emphasis) {
    conversion.notes.push_back(
        {item.line, "the [markdown] emphasis (*, **, _) was taken out: a question is plain text"});
  }
}

}  // namespace

// Items are runs of non-empty lines between empty ones. Each line is added to its item untrimmed,
// joined to the previous one by "\n". No item is converted until every line has decoded.
GiftConversion convertGift(std::string_view bytes) {
  GiftConversion conversion;
  std::vector<Item> items;
  bool inItem = false;
  const std::vector<std::string_view> lines = splitBankLines(bytes);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::size_t column = 0;
    const std::optional<std::u16string> line = decodeBankLine(lines[i], &column);
    // An undecodable line ends the reading before any item is converted, so the result holds only
    // the error message built from the line number and the column decodeBankLine reports.
    if (!line) {
      conversion.encodingError = "line " + std::to_string(i + 1) + ", byte " +
                                 std::to_string(column) + " is not valid UTF-8";
      conversion.questions.clear();
      conversion.leftOut.clear();
      return conversion;
    }
    const std::u16string_view content = trimmed(*line);
    // A "//" line neither ends an item nor joins its text.
    if (content.substr(0, 2) == u"//") continue;
    if (content.empty()) {
      inItem = false;
      continue;
    }
    if (!inItem) {
      items.push_back({i + 1, {}});
      inItem = true;
    } else {
      items.back().text += u'\n';
    }
    items.back().text += *line;
  }
  for (const Item& item : items) convertItem(item, conversion);
  return conversion;
}

std::string giftBankFile(int assignment, std::u16string_view title,
                         const std::vector<GiftQuestion>& questions) {
  std::string number = std::to_string(assignment);
  while (number.size() < 3) number.insert(number.begin(), '0');
  std::string bank = number + ".  " + toUtf8(trimmed(title)) + "\n";
  for (const GiftQuestion& question : questions) bank += "\n" + toUtf8(question.text) + "\n";
  bank += "\n";
  return bank;
}

std::string giftSummary(const GiftConversion& conversion) {
  // Counts each kind in the order of kSummaryKinds and drops zero counts. A stable sort by
  // descending count then keeps that order among equal counts: "2 essay, 1 numerical".
  const auto byKind = [](const auto& items) {
    std::vector<std::pair<std::string_view, std::size_t>> counts;
    for (const std::string_view kind : kSummaryKinds) {
      const auto count = static_cast<std::size_t>(std::count_if(
          items.begin(), items.end(), [&](const auto& item) { return item.kind == kind; }));
      if (count > 0) counts.emplace_back(kind, count);
    }
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string text;
    for (const auto& [kind, count] : counts) {
      text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + std::string(kind);
    }
    return text;
  };
  std::string summary = "converted " + plural(conversion.questions.size(), "item", "items");
  if (!conversion.questions.empty()) summary += " (" + byKind(conversion.questions) + ")";
  summary += "; left out ";
  if (conversion.leftOut.empty()) return summary + "none";
  return summary + std::to_string(conversion.leftOut.size()) + " (" + byKind(conversion.leftOut) +
         ")";
}

// Four conditions must all hold: the file decoded, no item is broken, at least one question was
// converted, and no checker issue is an error. Left-out kinds and checker warnings do not make it
// fail.
bool GiftImport::succeeded() const {
  return conversion.encodingError.empty() &&
         std::none_of(conversion.leftOut.begin(), conversion.leftOut.end(),
                      [](const GiftLeftOut& item) { return item.broken; }) &&
         !conversion.questions.empty() &&
         std::none_of(bankIssues.begin(), bankIssues.end(),
                      [](const GiftBankIssue& found) { return found.issue.error; });
}

// Converts the bytes, then removes questions labdesk would run or stop at, re-sorts the left-outs
// by line, and drops the notes of removed questions. Finally it builds the bank and maps each
// checker issue back to a GIFT line.
GiftImport importGift(std::string_view bytes, int assignment, std::u16string_view title) {
  GiftImport result{convertGift(bytes), {}, {}};
  if (!result.conversion.encodingError.empty()) return result;

  const std::u16string number = paddedAssignmentNumber(fromUtf8(std::to_string(assignment)));
  const std::u16string stop = stopNumberOf(number);
  std::vector<GiftQuestion>& questions = result.conversion.questions;
  std::vector<GiftLeftOut>& leftOut = result.conversion.leftOut;
  // Removes every question the lambda returns true for; each removed one has been appended to
  // `leftOut` with its reason and kind.
  std::erase_if(questions, [&](const GiftQuestion& question) {
    if (isRoutineLine(question.text)) {
      leftOut.push_back({question.line,
                         "the text would be a routine line (\"`routine\"), which labdesk runs "
                         "instead of asking it",
                         "routine line"});
    } else if (isStopLine(question.text, stop)) {
      leftOut.push_back({question.line,
                         "the text begins with " + toUtf8(stop) +
                             ", where a student's run of assignment " + toUtf8(number) + " stops",
                         "stop line"});
    } else {
      return false;
    }
    return true;
  });
  // The removed questions were appended at the end, so the list is sorted again by line. The sort
  // is stable, so entries on the same line keep their order.
  std::stable_sort(leftOut.begin(), leftOut.end(),
                   [](const GiftLeftOut& a, const GiftLeftOut& b) { return a.line < b.line; });
  // What was taken out of a text no longer asked is no news.
  std::erase_if(result.conversion.notes, [&](const GiftNote& note) {
    return std::none_of(questions.begin(), questions.end(),
                        [&](const GiftQuestion& question) { return question.line == note.line; });
  });

  result.bank = giftBankFile(assignment, title, questions);
  // Question k is the bank's line 2k + 1.
  for (BankIssue& issue : checkBank(result.bank)) {
    // With nothing converted, "no item could be converted" says it all.
    if (issue.rule == "empty-assignment") continue;
    const std::size_t question =
        issue.line >= 3 && issue.line % 2 == 1 ? (issue.line - 3) / 2 : questions.size();
    const std::size_t giftLine = question < questions.size() ? questions[question].line : 0;
    result.bankIssues.push_back({giftLine, std::move(issue)});
  }
  return result;
}

}  // namespace labdesk::course
