// The bank checker's rules, one table of them read line by line.
#include "formats/bank_rules.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "formats/bank_files.h"
#include "formats/bank_lines.h"
#include "runtime/codec.h"
#include "runtime/text.h"

namespace labdesk {
namespace {

// The kinds of line below are told by the ASCII characters at a line's start, from its text or
// from its UTF-8 bytes alike: in UTF-8 an ASCII character is a byte of its own, and every byte of
// any other character is 0x80 or above. Most lines are of no kind, and their bytes tell so
// without the line being made text.
template <class Character>
bool isDigit(Character c) {
  return c >= '0' && c <= '9';
}

template <class Character>
bool isBlank(Character c) {
  return c == ' ' || c == '\t';
}

// A line the locator finds for some assignment: three digits and a period.
template <class Character>
bool isNumberedHeading(std::basic_string_view<Character> line) {
  return line.size() >= 4 && isDigit(line[0]) && isDigit(line[1]) && isDigit(line[2]) &&
         line[3] == '.';
}

// A line its writer meant as a heading: a number, a period and two blanks ("1.  Part A"), or
// three digits and a period.
bool looksLikeHeading(std::string_view utf8Line) {
  std::size_t digits = 0;
  while (digits < utf8Line.size() && isDigit(utf8Line[digits])) ++digits;
  if (digits == 0) return false;
  return isNumberedHeading(utf8Line) || utf8Line.substr(digits, 3) == ".  ";
}

template <class Character>
int headingNumber(std::basic_string_view<Character> line) {
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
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

struct Rule;

// A question of the assignment being read, and the number its answers are stored under: its
// marker's number on a question marker line that gives one, otherwise its place among the
// assignment's questions.
struct Question {
  std::size_t line;
  double number;
  bool marked;
};

// What the rules know of the file above the line, and where they put what they find.
struct Reading {
  explicit Reading(std::vector<BankIssue>& sink) : issues(sink) {}

  std::vector<BankIssue>& issues;
  const Rule* rule = nullptr;  // the rule being applied, whose severity its findings take
  std::size_t lineNumber = 0;
  std::size_t badColumn = 0;         // where its bytes stop being UTF-8; 0 when they are
  std::string_view bytes;            // the line's bytes, when they are UTF-8
  std::size_t firstBeyondAscii = 0;  // where its first character beyond ASCII is, in bytes and
                                     // in characters alike; its length when it has none
  bool controlBytes = false;         // whether it holds a control character other than the tab
  // What kind of line it is, told from its bytes.
  bool meantAsHeading = false;
  bool stopLine = false;
  bool routineLine = false;
  bool markerLine = false;
  bool questionLine = false;
  std::optional<int> heading;  // the last numbered heading
  std::u16string stopNumber;   // the next one's number, which ends its assignment
  std::size_t headingLine = 0;
  bool headingSeen = false;  // well-formed or not
  bool textBeforeFirstHeading = false;

  // The assignment whose lines are being read: from its numbered heading up to the next line
  // meant as a heading or its stop line.
  bool inAssignment = false;
  // Its questions on the lines a bank holds: past them the file is refused as a whole, and a file
  // of millions of lines is numbered no further.
  std::vector<Question> questions;
  std::size_t questionCount = 0;      // on every line
  std::size_t endingRoutineLine = 0;  // the first routine line in it that ends the run; 0: none
  bool unreachableTold = false;

  void report(std::string text) { reportAt(lineNumber, std::move(text)); }
  // Keeps the finding, or past kBankFindingsListed counts it.
  void reportAt(std::size_t at, std::string text);
  std::size_t unlistedErrors = 0;
  std::size_t unlistedWarnings = 0;

  // Takes the cursor's line and what it noted of its bytes. The text of a line beyond ASCII is
  // made from its first such character on, which checks its bytes; returns what
  // firstInvalidUtf8Byte does.
  std::size_t takeLine(std::string_view line, const BankLineCursor& cursor) {
    bytes = line;
    controlBytes = cursor.holdsControlCharacter();
    firstBeyondAscii = cursor.firstBeyondAscii();
    textBeyondAscii.clear();
    textMade = false;
    if (firstBeyondAscii == bytes.size()) return std::string_view::npos;
    const std::size_t bad = appendFromUtf8(textBeyondAscii, bytes.substr(firstBeyondAscii));
    return bad == std::string_view::npos ? bad : firstBeyondAscii + bad;
  }
  // The line as text, made only when a rule reads it: most lines are never read so. Up to its
  // first character beyond ASCII each byte is its character.
  std::u16string_view text() {
    if (!textMade) {
      units.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(firstBeyondAscii));
      units += textBeyondAscii;
      textMade = true;
    }
    return units;
  }
  // The text from the line's first character beyond ASCII on; its room is kept from line to line,
  // as the text's.
  std::u16string textBeyondAscii;

 private:
  std::u16string units;
  bool textMade = false;
};

// ---- The rules ----------------------------------------------------------------------------------

void tooManyLines(Reading& reading) {
  if (reading.lineNumber == static_cast<std::size_t>(kBankLastEntry) + 1) {
    reading.report("the file has more than " + std::to_string(kBankLastEntry) +
                   " lines, the most a question bank holds, so labdesk refuses it");
  }
}

void notUtf8(Reading& reading) {
  if (reading.badColumn == 0) return;
  reading.report("byte " + std::to_string(reading.badColumn) +
                 " is not valid UTF-8, so labdesk refuses the file; save it as UTF-8");
}

void controlCharacters(Reading& reading) {
  if (!reading.controlBytes) return;
  // Each control character once, in the order they first come, however often the line holds it.
  // In UTF-8 each is a byte of its own.
  std::array<std::size_t, 0x80> times{};
  std::vector<unsigned char> order;
  for (const char c : reading.bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (!((byte < 0x20 && byte != '\t') || byte == 0x7F)) continue;
    if (times[byte]++ == 0) order.push_back(byte);
  }
  for (const unsigned char code : order) {
    std::string text = "control character " + hexCode(code) +
                       " in the line; it would break the line in the record files";
    if (times[code] > 1) text += " (" + std::to_string(times[code]) + " times)";
    reading.report(std::move(text));
  }
}

void unrecordableCharacters(Reading& reading) {
  // Windows-1252 holds all of ASCII.
  const std::u16string_view line = reading.textBeyondAscii;
  std::optional<char32_t> first;
  std::size_t count = 0;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] < 0x80) {
      i = endOfAscii(line, i);
      continue;
    }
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
  reading.report(text);
}

void blanksOnly(Reading& reading) {
  const std::string_view line = reading.bytes;
  if (!line.empty() && std::all_of(line.begin(), line.end(), isBlank<char>)) {
    reading.report(
        "a line of blanks only is shown as a question of its own; leave it empty to part "
        "paragraphs");
  }
}

void headingForm(Reading& reading) {
  const std::u16string_view line = reading.text();
  const bool numbered = isNumberedHeading(line);
  const std::u16string_view afterNumber = numbered ? line.substr(4) : std::u16string_view();
  if (numbered && std::all_of(afterNumber.begin(), afterNumber.end(), isBlank<char16_t>)) {
    reading.report("the heading " + inQuotes(line) +
                   " has no title; write it as in \"001.  Part D\"");
  } else if (!numbered || afterNumber.substr(0, 2) != u"  " || isBlank(afterNumber[2])) {
    reading.report("the heading " + inQuotes(line) +
                   " is not three digits, a period and two blanks before its title, as in \"001.  "
                   "Part D\"");
  }
}

void headingTrailingBlanks(Reading& reading) {
  if (isBlank(reading.bytes.back())) {
    reading.report("blanks at the end of the heading; the record files keep them as part of it");
  }
}

void headingAboveHundred(Reading& reading) {
  if (!isNumberedHeading(reading.bytes)) return;
  const int number = headingNumber(reading.bytes);
  if (number > 100) {
    reading.report("assignment " + threeDigits(number) +
                   " cannot be used: labdesk refuses assignment numbers above 100");
  }
}

void headingSequence(Reading& reading) {
  if (!isNumberedHeading(reading.bytes) || !reading.heading) return;
  const int number = headingNumber(reading.bytes);
  const int previous = *reading.heading;
  if (number != previous + 1) {
    reading.report("heading " + threeDigits(number) + " follows heading " + threeDigits(previous) +
                   " on line " + std::to_string(reading.headingLine) +
                   ": a student on assignment " + threeDigits(previous) +
                   " reads on into it, since only a line beginning with " +
                   threeDigits(previous + 1) + " ends that assignment");
  }
}

void textBeforeFirstHeading(Reading& reading) {
  if (!reading.bytes.empty() && !reading.headingSeen && !reading.textBeforeFirstHeading) {
    reading.textBeforeFirstHeading = true;
    reading.report(std::string(kBeforeFirstHeading));
  }
}

void earlyStopLine(Reading& reading) {
  if (!reading.heading) return;
  const int stop = *reading.heading + 1;
  if (reading.stopLine) {
    reading.report("the line begins with " + threeDigits(stop) + ", so a student on assignment " +
                   threeDigits(*reading.heading) +
                   " stops here and sees neither it nor the lines after it");
  }
}

void questionMarkerForm(Reading& reading) {
  if (!reading.markerLine) return;
  const std::u16string_view line = reading.text();
  const std::u16string_view digits = midChars(line, 3, 3);
  if (std::none_of(digits.begin(), digits.end(), isDigit<char16_t>)) {
    reading.report(
        "question marker line the reader cannot number: `q is followed by the question "
        "number in three digits, as in \"`q007\"");
  } else if (digits.size() != 3 || !std::all_of(digits.begin(), digits.end(), isDigit<char16_t>) ||
             (line.size() > 5 && isDigit(line[5]))) {
    const double number = numericValue(digits);
    const std::string read =
        number >= 1 && number == static_cast<double>(static_cast<long>(number))
            ? "the reader takes this for question " + toUtf8(markedQuestionNumber(line))
            : "the reader reads " + toUtf8(markedQuestionNumber(line)) +
                  " here, no question number, so the question is numbered by its place";
    reading.report(read +
                   "; write the question number in three digits right after `q, as in \"`q007\"");
  } else if (numericValue(digits) == 0) {
    reading.report(
        "question 000 is no question number, so the question is numbered by its place instead; "
        "number the questions from \"`q001\"");
  }
}

void blankInMarker(Reading& reading) {
  if (!reading.bytes.starts_with('`')) return;
  const std::u16string_view line = reading.text();
  std::size_t at = 1;
  while (at < line.size() && isBlank(line[at])) ++at;
  if (at == 1) return;
  const std::u16string_view rest = line.substr(at);
  if (lowerCase(leftChars(rest, 7)) == u"routine") {
    reading.report(
        "a blank between ` and routine: this is no routine line, and students are shown it as "
        "a question; write \"`routine\"");
  } else if (rest.size() >= 2 && (rest[0] == u'q' || rest[0] == u'Q') && isDigit(rest[1])) {
    reading.report(
        "a blank between ` and q: this is no question marker line, and students are shown it "
        "with its marker and its answers numbered by its place; write \"`q\" and the number, "
        "as in \"`q007\"");
  }
}

void routineName(Reading& reading) {
  if (!reading.routineLine) return;
  const std::u16string_view line = reading.text();
  if (line.size() <= kRoutineMarker.size()) {
    reading.report(
        "routine line without a routine name: the next-question command shows it as a "
        "question and the next-picture command ends the program on it");
    return;
  }
  const std::u16string name = routineNameOf(line);
  if (isGraphRoutine(name) || name == kExitRoutine) return;
  std::string text =
      "the routine line names no routine labdesk knows (" + inQuotes(name) +
      "), and reading it ends the program; the routines are graph1, graph2, graph3 and exitprog";
  if (line[8] != u' ') text += " (the character after `routine is skipped, so write a blank)";
  reading.report(text);
}

void unreachableQuestions(Reading& reading) {
  // The stop line has an error of its own.
  if (!reading.inAssignment || reading.endingRoutineLine == 0 || reading.unreachableTold ||
      !reading.questionLine || reading.stopLine) {
    return;
  }
  reading.unreachableTold = true;
  reading.report(
      "no student reaches this question or any after it in the assignment: the "
      "routine line on line " +
      std::to_string(reading.endingRoutineLine) + " ends the program");
}

void questionNumberTwice(Reading& reading) {
  const std::vector<Question>& questions = reading.questions;
  // Places are all different: only a marker can give a number twice.
  if (std::none_of(questions.begin(), questions.end(),
                   [](const Question& question) { return question.marked; })) {
    return;
  }
  // The questions by number, each number's in line order: the first of each is the earlier one
  // the others are told against. (The findings are put in line order at the end.)
  std::vector<std::size_t> byNumber(questions.size());
  for (std::size_t i = 0; i < byNumber.size(); ++i) byNumber[i] = i;
  std::sort(byNumber.begin(), byNumber.end(), [&](std::size_t a, std::size_t b) {
    return questions[a].number < questions[b].number ||
           (questions[a].number == questions[b].number && a < b);
  });
  for (std::size_t k = 1, first = 0; k < byNumber.size(); ++k) {
    if (questions[byNumber[k]].number != questions[byNumber[first]].number) {
      first = k;
      continue;
    }
    const Question& question = questions[byNumber[k]];
    const Question& earlier = questions[byNumber[first]];
    const std::string number = toUtf8(numberText(question.number));
    reading.reportAt(
        question.line,
        "question " + number + " twice: " +
            (question.marked ? "this line's marker"
                             : "this line's place among the assignment's questions") +
            " and " +
            (earlier.marked ? "the marker on line " + std::to_string(earlier.line)
                            : "the place of the question on line " + std::to_string(earlier.line)) +
            " both give it, so the answers to both would be stored as one question's; give each "
            "question a number of its own");
  }
}

void emptyAssignment(Reading& reading) {
  if (reading.questionCount != 0) return;
  reading.reportAt(reading.headingLine,
                   "assignment " + threeDigits(*reading.heading) +
                       " has no questions: a student who chooses it meets only the message "
                       "about the assignment number");
}

void noHeading(Reading& reading) {
  // Without a heading the first text line's warning says nothing the error does not.
  if (!reading.headingSeen) {
    std::erase_if(reading.issues,
                  [](const BankIssue& issue) { return issue.rule == "before-first-heading"; });
  }
  // A line that is not UTF-8 may be the heading: the error about it says enough.
  if (reading.heading ||
      std::any_of(reading.issues.begin(), reading.issues.end(),
                  [](const BankIssue& issue) { return issue.rule == "not-utf8"; })) {
    return;
  }
  reading.reportAt(1,
                   "no assignment heading (a line such as \"001.  Part D\"), so labdesk never "
                   "uses this file");
}

// Which lines a rule reads. A line meant as a heading is read by the heading rules alone; the
// assignment rules read an assignment once its lines end, the file rules the file once at its
// end.
enum class Scope { bytes, every, headings, others, assignment, file };

struct Rule {
  std::string_view id;
  bool error;
  std::string_view summary;
  Scope scope;
  void (*check)(Reading&);
};

// Every rule, in the order its findings on one line are printed; the summaries are what
// labdesk-course check --help, README and the manual page list.
constexpr Rule kRules[] = {
    {"too-many-lines", true, "more than 5000 lines, the most a bank holds", Scope::bytes,
     tooManyLines},
    {"not-utf8", true, "bytes that are not UTF-8", Scope::bytes, notUtf8},
    {"control-character", true,
     "a control character inside a line, which would break the line in the record files",
     Scope::every, controlCharacters},
    {"unrecordable-character", false,
     "a character the record files (Windows-1252) cannot hold, which they record as &#N;",
     Scope::every, unrecordableCharacters},
    {"blank-line", false, "a line of blanks only, which students are shown as a question",
     Scope::every, blanksOnly},
    {"heading-form", true,
     "a heading that is not three digits, a period and two blanks before its title, or has "
     "no title",
     Scope::headings, headingForm},
    {"heading-blanks", false, "blanks at the end of a heading, which the record files keep",
     Scope::headings, headingTrailingBlanks},
    {"heading-above-100", true, "an assignment number above 100", Scope::headings,
     headingAboveHundred},
    {"heading-sequence", true,
     "headings that do not follow each other (003 then 005, or one heading twice): a student "
     "reads on into the next assignment",
     Scope::headings, headingSequence},
    {"before-first-heading", false, "text before the first heading, which no student sees",
     Scope::others, textBeforeFirstHeading},
    {"stop-line", true,
     "a line inside an assignment that begins with the next assignment's number, where a "
     "student's run stops",
     Scope::others, earlyStopLine},
    {"marker-form", true,
     "a question marker that is not `q and three digits from 001 before the text (`q2, "
     "`q0001, `qab, `q000)",
     Scope::others, questionMarkerForm},
    {"marker-blank", true,
     "a blank between the grave accent and q or routine (` q001), which makes the line a "
     "question shown as written",
     Scope::others, blankInMarker},
    {"routine-name", true,
     "a routine line naming no routine labdesk knows (graph1, graph2, graph3, exitprog), or "
     "none",
     Scope::others, routineName},
    {"unreachable-question", false,
     "questions after a routine line that ends the program (exitprog, or a name labdesk does "
     "not know), which no student reaches",
     Scope::others, unreachableQuestions},
    {"question-number-twice", true,
     "two questions of an assignment with one number: two markers alike, or a marker equal to "
     "an unmarked question's place, so that their answers are stored as one question's",
     Scope::assignment, questionNumberTwice},
    {"empty-assignment", false, "an assignment with no questions", Scope::assignment,
     emptyAssignment},
    {"no-heading", true, "no assignment heading, so labdesk never uses the file", Scope::file,
     noHeading},
};

void Reading::reportAt(std::size_t at, std::string text) {
  if (issues.size() < kBankFindingsListed) {
    issues.push_back({at, rule->error, std::move(text), rule->id});
  } else {
    ++(rule->error ? unlistedErrors : unlistedWarnings);
  }
}

std::string countOf(std::size_t count, std::string_view what) {
  return std::to_string(count) + " " + std::string(what) + (count == 1 ? "" : "s");
}

// What was found past the findings listed, told after them.
BankIssue unlistedFindings(const Reading& reading, std::size_t line) {
  const std::size_t unlisted = reading.unlistedErrors + reading.unlistedWarnings;
  return {line, reading.unlistedErrors != 0,
          countOf(unlisted, "more finding") + " (" + countOf(reading.unlistedErrors, "error") +
              ", " + countOf(reading.unlistedWarnings, "warning") + ") " +
              (unlisted == 1 ? "is" : "are") +
              " not listed; mend those above and check the file again",
          kUnlistedFindings};
}

template <Scope scope, std::size_t rule>
void applyRule(Reading& reading) {
  if constexpr (kRules[rule].scope == scope) {
    reading.rule = &kRules[rule];
    constexpr void (*check)(Reading&) = kRules[rule].check;
    check(reading);
  }
}

template <Scope scope, std::size_t... rule>
void applyRules(Reading& reading, std::index_sequence<rule...>) {
  (applyRule<scope, rule>(reading), ...);
}

// The scope's rules, in the table's order. Every line is read by three scopes: the table is
// known when this is compiled, so each scope's rules are called directly.
template <Scope scope>
void apply(Reading& reading) {
  applyRules<scope>(reading, std::make_index_sequence<std::size(kRules)>());
}

void endAssignment(Reading& reading) {
  if (!reading.inAssignment) return;
  apply<Scope::assignment>(reading);
  reading.inAssignment = false;
  reading.questions.clear();
  reading.questionCount = 0;
  reading.endingRoutineLine = 0;
  reading.unreachableTold = false;
}

void checkLine(Reading& reading) {
  const std::string_view line = reading.bytes;
  reading.meantAsHeading = looksLikeHeading(line);
  // Before the first numbered heading there is no stop number.
  reading.stopLine = reading.heading && isStopLine(line, reading.stopNumber);
  reading.routineLine = isRoutineLine(line);
  reading.markerLine = isQuestionMarkerLine(line);
  // Any line but an empty one and a routine line the next-question command runs.
  reading.questionLine =
      !line.empty() && !(line.size() > kRoutineMarker.size() && reading.routineLine);
  apply<Scope::every>(reading);
  if (reading.meantAsHeading) {
    apply<Scope::headings>(reading);
    endAssignment(reading);
    reading.headingSeen = true;
    if (isNumberedHeading(line)) {
      reading.heading = headingNumber(line);
      reading.stopNumber = fromUtf8(threeDigits(*reading.heading + 1));
      reading.headingLine = reading.lineNumber;
      reading.inAssignment = true;
    }
    return;
  }
  apply<Scope::others>(reading);
  if (!reading.inAssignment) return;
  if (reading.stopLine) {
    endAssignment(reading);
  } else if (reading.routineLine && endsTheRun(reading.text())) {
    if (reading.endingRoutineLine == 0) reading.endingRoutineLine = reading.lineNumber;
  } else if (reading.questionLine) {
    // A marker that reads as no whole number from 1 up numbers nothing: the place does.
    const double marker = reading.markerLine ? numericValue(midChars(reading.text(), 3, 3)) : 0;
    const bool marked = marker >= 1 && marker == static_cast<double>(static_cast<long>(marker));
    ++reading.questionCount;
    const double number = marked ? marker : static_cast<double>(reading.questionCount);
    if (reading.lineNumber <= static_cast<std::size_t>(kBankLastEntry)) {
      reading.questions.push_back({reading.lineNumber, number, marked});
    }
  }
}

}  // namespace

std::vector<BankRule> bankRules() {
  std::vector<BankRule> rules;
  for (const Rule& rule : kRules) rules.push_back({rule.id, rule.error, rule.summary});
  return rules;
}

std::vector<BankIssue> checkBank(std::string_view bytes) {
  return checkBankFile(bytes).issues;
}

// Every line goes through the rules: all they call is put inline here, which the benchmark of
// labdesk-course check shows worth a tenth of its time.
[[gnu::flatten]] BankFileCheck checkBankFile(std::string_view bytes) {
  BankFileCheck checked;
  Reading reading(checked.issues);
  std::optional<BankFileProblem> firstNotUtf8;
  std::bitset<1000> numberHeld;  // by the headings found so far
  BankLineCursor lines(bytes);
  while (const std::optional<std::string_view> line = lines.next()) {
    ++reading.lineNumber;
    const std::size_t bad = reading.takeLine(*line, lines);
    reading.badColumn = bad == std::string_view::npos ? 0 : bad + 1;
    apply<Scope::bytes>(reading);
    if (bad != std::string_view::npos) {
      if (!firstNotUtf8) firstNotUtf8 = notUtf8BankLine(reading.lineNumber, reading.badColumn);
      continue;
    }
    if (isNumberedHeading(*line) && !numberHeld[headingNumber(*line)]) {
      numberHeld[headingNumber(*line)] = true;
      checked.headings.emplace_back(reading.text());
    }
    checkLine(reading);
  }
  endAssignment(reading);
  apply<Scope::file>(reading);
  std::stable_sort(checked.issues.begin(), checked.issues.end(),
                   [](const BankIssue& a, const BankIssue& b) { return a.line < b.line; });
  if (reading.unlistedErrors + reading.unlistedWarnings != 0) {
    checked.issues.push_back(unlistedFindings(reading, checked.issues.back().line));
  }
  if (reading.lineNumber > static_cast<std::size_t>(kBankLastEntry)) {
    checked.problem = tooManyBankLines();
  } else {
    checked.problem = std::move(firstNotUtf8);
  }
  if (checked.problem) checked.headings.clear();
  return checked;
}

std::vector<std::u16string> assignmentHeadingsOf(const std::vector<std::u16string>& lines) {
  std::vector<std::u16string> headings;
  std::vector<std::u16string> keys;
  for (const std::u16string& line : lines) {
    if (!isNumberedHeading(std::u16string_view(line))) continue;
    const std::u16string key(leftChars(line, 4));
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    keys.push_back(key);
    headings.push_back(line);
  }
  return headings;
}

}  // namespace labdesk
