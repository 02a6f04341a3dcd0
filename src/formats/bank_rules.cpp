// The bank checker's rules, one table of them read line by line.
#include "formats/bank_rules.h"

#include <algorithm>
#include <optional>

#include "formats/bank_files.h"
#include "formats/bank_lines.h"
#include "runtime/codec.h"
#include "runtime/text.h"

namespace labdesk {
namespace {

bool isDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

bool isBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

// A line the locator finds for some assignment: three digits and a period.
bool isNumberedHeading(std::u16string_view line) {
  return line.size() >= 4 && isDigit(line[0]) && isDigit(line[1]) && isDigit(line[2]) &&
         line[3] == u'.';
}

// A line its writer meant as a heading: a number, a period and two blanks ("1.  Part A"), or
// three digits and a period.
bool looksLikeHeading(std::u16string_view line) {
  std::size_t digits = 0;
  while (digits < line.size() && isDigit(line[digits])) ++digits;
  if (digits == 0) return false;
  return isNumberedHeading(line) || line.substr(digits, 3) == u".  ";
}

int headingNumber(std::u16string_view line) {
  return (line[0] - u'0') * 100 + (line[1] - u'0') * 10 + (line[2] - u'0');
}

std::string threeDigits(int number) {
  std::string text = std::to_string(number);
  while (text.size() < 3) text.insert(text.begin(), '0');
  return text;
}

std::string hexCode(char32_t code) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (int shift = code > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) {
    text += kHex[(code >> shift) & 0xF];
  }
  return "U+" + text;
}

// A bank's text in quotes. The findings go to a terminal, so a control character (C0, DEL or C1)
// is shown as its code, as in <U+001B>, never sent as it is.
std::string inQuotes(std::u16string_view text) {
  std::u16string shown;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t code = nextCodePoint(text, i);
    if ((code < 0x20 && code != u'\t') || (code >= 0x7F && code < 0xA0)) {
      shown += fromUtf8("<" + hexCode(code) + ">");
    } else {
      appendCodePoint(shown, code);
    }
  }
  return "\"" + toUtf8(shown) + "\"";
}

constexpr std::string_view kBeforeFirstHeading =
    "this comes before the first assignment heading, so no student ever sees it";

// What the rules know of the file above the line, and where they put what they find.
struct Reading {
  explicit Reading(std::vector<BankIssue>& sink) : issues(sink) {}

  std::vector<BankIssue>& issues;
  std::size_t lineNumber = 0;
  std::optional<int> heading;  // the last numbered heading
  std::size_t headingLine = 0;
  bool headingSeen = false;  // well-formed or not
  bool textBeforeFirstHeading = false;

  void error(std::string text) { issues.push_back({lineNumber, true, std::move(text)}); }
  void warning(std::string text) { issues.push_back({lineNumber, false, std::move(text)}); }
};

// ---- The rules ----------------------------------------------------------------------------------

void controlCharacters(Reading& reading, std::u16string_view line) {
  for (std::size_t i = 0; i < line.size();) {
    const char32_t code = nextCodePoint(line, i);
    if ((code < 0x20 && code != u'\t') || code == 0x7F) {
      reading.error("control character " + hexCode(code) +
                    " in the line; it would break the line in the record files");
    }
  }
}

void unrecordableCharacters(Reading& reading, std::u16string_view line) {
  std::optional<char32_t> first;
  std::size_t count = 0;
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t at = i;
    const char32_t code = nextCodePoint(line, i);
    const bool control = (code < 0x20 && code != u'\t') || code == 0x7F;
    if (!control && codeOfChar(line[at]) == '?' && code != U'?') {
      if (!first) first = code;
      ++count;
    }
  }
  if (!first) return;
  std::u16string character;
  appendCodePoint(character, *first);
  std::string text = inQuotes(character) + " (" + hexCode(*first) +
                     ") cannot be held in the record files, which record it as &#" +
                     std::to_string(*first) + ";";
  if (count > 1) text += " (" + std::to_string(count - 1) + " more such characters in the line)";
  reading.warning(text);
}

void blanksOnly(Reading& reading, std::u16string_view line) {
  if (!line.empty() && std::all_of(line.begin(), line.end(), isBlank)) {
    reading.warning(
        "a line of blanks only is shown as a question of its own; leave it empty to part "
        "paragraphs");
  }
}

void headingForm(Reading& reading, std::u16string_view line) {
  const bool numbered = isNumberedHeading(line);
  const std::u16string_view afterNumber = numbered ? line.substr(4) : std::u16string_view();
  if (numbered && std::all_of(afterNumber.begin(), afterNumber.end(), isBlank)) {
    reading.error("the heading " + inQuotes(line) +
                  " has no title; write it as in \"001.  Part D\"");
  } else if (!numbered || afterNumber.substr(0, 2) != u"  " || isBlank(afterNumber[2])) {
    reading.error("the heading " + inQuotes(line) +
                  " is not three digits, a period and two blanks before its title, as in \"001.  "
                  "Part D\"");
  }
}

void headingTrailingBlanks(Reading& reading, std::u16string_view line) {
  if (isBlank(line.back())) {
    reading.warning("blanks at the end of the heading; the record files keep them as part of it");
  }
}

void headingAboveHundred(Reading& reading, std::u16string_view line) {
  if (!isNumberedHeading(line)) return;
  const int number = headingNumber(line);
  if (number > 100) {
    reading.error("assignment " + threeDigits(number) +
                  " cannot be used: labdesk refuses assignment numbers above 100");
  }
}

void headingSequence(Reading& reading, std::u16string_view line) {
  if (!isNumberedHeading(line) || !reading.heading) return;
  const int number = headingNumber(line);
  const int previous = *reading.heading;
  if (number != previous + 1) {
    reading.error("heading " + threeDigits(number) + " follows heading " + threeDigits(previous) +
                  " on line " + std::to_string(reading.headingLine) + ": a student on assignment " +
                  threeDigits(previous) + " reads on into it, since only a line beginning with " +
                  threeDigits(previous + 1) + " ends that assignment");
  }
}

void textBeforeFirstHeading(Reading& reading, std::u16string_view line) {
  if (!line.empty() && !reading.headingSeen && !reading.textBeforeFirstHeading) {
    reading.textBeforeFirstHeading = true;
    reading.warning(std::string(kBeforeFirstHeading));
  }
}

void earlyStopLine(Reading& reading, std::u16string_view line) {
  if (!reading.heading) return;
  const int stop = *reading.heading + 1;
  if (isStopLine(line, fromUtf8(threeDigits(stop)))) {
    reading.error("the line begins with " + threeDigits(stop) + ", so a student on assignment " +
                  threeDigits(*reading.heading) +
                  " stops here and sees neither it nor the lines after it");
  }
}

void questionMarkerNumber(Reading& reading, std::u16string_view line) {
  if (!isQuestionMarkerLine(line)) return;
  const std::u16string_view digits = midChars(line, 3, 3);
  if (std::none_of(digits.begin(), digits.end(), isDigit)) {
    reading.error(
        "question marker line the reader cannot number: `q is followed by the question "
        "number in three digits, as in \"`q007\"");
  } else if (digits.size() != 3 || !std::all_of(digits.begin(), digits.end(), isDigit)) {
    reading.warning("the reader takes this for question " + toUtf8(markedQuestionNumber(line)) +
                    "; write the question number in three digits right after `q, as in \"`q007\"");
  }
}

void routineName(Reading& reading, std::u16string_view line) {
  if (!isRoutineLine(line)) return;
  if (line.size() <= kRoutineMarker.size()) {
    reading.error(
        "routine line without a routine name: the next-question command shows it as a "
        "question and the next-picture command ends the program on it");
    return;
  }
  const std::u16string name = lowerCase(withoutSpacesAndHyphens(midChars(line, 10)));
  if (isGraphRoutine(name) || name == kExitRoutine) return;
  std::string text =
      "the routine line names no routine labdesk knows (" + inQuotes(name) +
      "), and reading it ends the program; the routines are graph1, graph2, graph3 and exitprog";
  if (line[8] != u' ') text += " (the character after `routine is skipped, so write a blank)";
  reading.error(text);
}

// Which lines a rule reads: a line meant as a heading is read by the heading rules alone.
enum class Lines { every, headings, others };

struct Rule {
  Lines lines;
  void (*check)(Reading&, std::u16string_view line);
};

// Every rule, in the order its findings on one line are printed. Besides these, the file is
// refused beyond kBankLastEntry lines and on a line that is not UTF-8, and needs a heading.
constexpr Rule kRules[] = {
    {Lines::every, controlCharacters},
    {Lines::every, unrecordableCharacters},
    {Lines::every, blanksOnly},
    {Lines::headings, headingForm},
    {Lines::headings, headingTrailingBlanks},
    {Lines::headings, headingAboveHundred},
    {Lines::headings, headingSequence},
    {Lines::others, textBeforeFirstHeading},
    {Lines::others, earlyStopLine},
    {Lines::others, questionMarkerNumber},
    {Lines::others, routineName},
};

void checkLine(Reading& reading, std::u16string_view line) {
  const bool heading = looksLikeHeading(line);
  for (const Rule& rule : kRules) {
    if (rule.lines == Lines::every || (rule.lines == Lines::headings) == heading) {
      rule.check(reading, line);
    }
  }
  if (!heading) return;
  reading.headingSeen = true;
  if (isNumberedHeading(line)) {
    reading.heading = headingNumber(line);
    reading.headingLine = reading.lineNumber;
  }
}

}  // namespace

std::vector<BankIssue> checkBank(std::string_view bytes) {
  std::vector<BankIssue> issues;
  const std::vector<std::string_view> lines = splitBankLines(bytes);
  Reading reading(issues);
  bool allDecoded = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    reading.lineNumber = i + 1;
    if (reading.lineNumber == static_cast<std::size_t>(kBankLastEntry) + 1) {
      reading.error("the file has more than " + std::to_string(kBankLastEntry) +
                    " lines, the most a question bank holds, so labdesk refuses it");
    }
    std::size_t column = 0;
    const std::optional<std::u16string> line = decodeBankLine(lines[i], &column);
    if (!line) {
      reading.error("byte " + std::to_string(column) +
                    " is not valid UTF-8, so labdesk refuses the file; save it as UTF-8");
      allDecoded = false;
      continue;
    }
    checkLine(reading, *line);
  }
  if (!reading.headingSeen) {
    // Without a heading the first text line's warning says nothing the error does not.
    std::erase_if(issues, [](const BankIssue& issue) { return issue.text == kBeforeFirstHeading; });
  }
  // A line that is not UTF-8 may be the heading: the error about it says enough.
  if (!reading.heading && allDecoded) {
    issues.push_back({1, true,
                      "no assignment heading (a line such as \"001.  Part D\"), so labdesk "
                      "never uses this file"});
  }
  std::stable_sort(issues.begin(), issues.end(),
                   [](const BankIssue& a, const BankIssue& b) { return a.line < b.line; });
  return issues;
}

std::vector<std::u16string> assignmentHeadingsOf(const std::vector<std::u16string>& lines) {
  std::vector<std::u16string> headings;
  std::vector<std::u16string> keys;
  for (const std::u16string& line : lines) {
    if (!isNumberedHeading(line)) continue;
    const std::u16string key(leftChars(line, 4));
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    keys.push_back(key);
    headings.push_back(line);
  }
  return headings;
}

}  // namespace labdesk
