// The bank checker's rules, and the listing of the bank files labdesk would look at.
#include "course/bank_check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <system_error>

#include "questions/bank_files.h"
#include "questions/question_bank.h"
#include "runtime/codec.h"
#include "runtime/text.h"

namespace labdesk::course {
namespace {

namespace fs = std::filesystem;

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

constexpr std::string_view kBeforeFirstHeading =
    "this comes before the first assignment heading, so no student ever sees it";

std::string inQuotes(std::u16string_view text) {
  return "\"" + toUtf8(text) + "\"";
}

class LineChecker {
 public:
  explicit LineChecker(std::vector<BankIssue>& issues) : issues_(issues) {}

  void check(std::size_t number, std::u16string_view line) {
    number_ = number;
    checkCharacters(line);
    if (!line.empty() && std::all_of(line.begin(), line.end(), isBlank)) {
      warning(
          "a line of blanks only is shown as a question of its own; leave it empty to part "
          "paragraphs");
    }
    if (looksLikeHeading(line)) {
      headingSeen_ = true;
      checkHeading(line);
      return;
    }
    if (!line.empty() && !headingSeen_ && !textBeforeFirstHeading_) {
      textBeforeFirstHeading_ = true;
      warning(std::string(kBeforeFirstHeading));
    }
    if (heading_ && leftChars(line, 3) == fromUtf8(threeDigits(*heading_ + 1))) {
      error("the line begins with " + threeDigits(*heading_ + 1) + ", so a student on assignment " +
            threeDigits(*heading_) + " stops here and sees neither it nor the lines after it");
    }
    checkMarkers(line);
  }

  bool sawHeading() const { return heading_.has_value(); }
  bool sawHeadingLike() const { return headingSeen_; }

 private:
  void error(std::string text) { issues_.push_back({number_, true, std::move(text)}); }
  void warning(std::string text) { issues_.push_back({number_, false, std::move(text)}); }

  void checkCharacters(std::u16string_view line) {
    std::optional<char32_t> unrecordable;
    std::size_t unrecordableCount = 0;
    for (std::size_t i = 0; i < line.size();) {
      const std::size_t at = i;
      const char32_t code = nextCodePoint(line, i);
      if ((code < 0x20 && code != u'\t') || code == 0x7F) {
        error("control character " + hexCode(code) +
              " in the line; it would break the line in the record files");
      } else if (codeOfChar(line[at]) == '?' && code != U'?') {
        if (!unrecordable) unrecordable = code;
        ++unrecordableCount;
      }
    }
    if (unrecordable) {
      std::u16string character;
      appendCodePoint(character, *unrecordable);
      std::string text = inQuotes(character) + " (" + hexCode(*unrecordable) +
                         ") cannot be held in the record files, which record it as &#" +
                         std::to_string(*unrecordable) + ";";
      if (unrecordableCount > 1) {
        text += " (" + std::to_string(unrecordableCount - 1) + " more such characters in the line)";
      }
      warning(text);
    }
  }

  void checkHeading(std::u16string_view line) {
    const bool numbered = isNumberedHeading(line);
    const std::u16string_view afterNumber = numbered ? line.substr(4) : std::u16string_view();
    if (numbered && std::all_of(afterNumber.begin(), afterNumber.end(), isBlank)) {
      error("the heading " + inQuotes(line) + " has no title; write it as in \"001.  Part D\"");
    } else if (!numbered || afterNumber.substr(0, 2) != u"  " || isBlank(afterNumber[2])) {
      error("the heading " + inQuotes(line) +
            " is not three digits, a period and two blanks before its title, as in \"001.  "
            "Part D\"");
    }
    if (isBlank(line.back())) {
      warning("blanks at the end of the heading; the record files keep them as part of it");
    }
    if (!numbered) return;

    const int number = headingNumber(line);
    if (number > 100) {
      error("assignment " + threeDigits(number) +
            " cannot be used: labdesk refuses assignment numbers above 100");
    }
    if (heading_ && number != *heading_ + 1) {
      error("heading " + threeDigits(number) + " follows heading " + threeDigits(*heading_) +
            " on line " + std::to_string(headingLine_) + ": a student on assignment " +
            threeDigits(*heading_) + " reads on into it, since only a line beginning with " +
            threeDigits(*heading_ + 1) + " ends that assignment");
    }
    heading_ = number;
    headingLine_ = number_;
  }

  void checkMarkers(std::u16string_view line) {
    if (lowerCase(leftChars(line, 2)) == kQuestionMarker) {
      const std::u16string_view digits = midChars(line, 3, 3);
      if (std::none_of(digits.begin(), digits.end(), isDigit)) {
        error(
            "question marker line the reader cannot number: `q is followed by the question "
            "number in three digits, as in \"`q007\"");
      } else if (digits.size() != 3 || !std::all_of(digits.begin(), digits.end(), isDigit)) {
        warning("the reader takes this for question " + toUtf8(numberText(numericValue(digits))) +
                "; write the question number in three digits right after `q, as in \"`q007\"");
      }
    }
    if (lowerCase(leftChars(line, 8)) != kRoutineMarker) return;
    if (line.size() <= kRoutineMarker.size()) {
      error(
          "routine line without a routine name: the next-question command shows it as a "
          "question and the next-picture command ends the program on it");
      return;
    }
    const std::u16string name = lowerCase(withoutSpacesAndHyphens(midChars(line, 10)));
    if (isGraphRoutine(name) || name == kExitRoutine) return;
    std::string text = "the routine line names no routine labdesk knows (" + inQuotes(name) +
                       "), and reading it ends the program; the routines are graph1, graph2, "
                       "graph3 and exitprog";
    if (line[8] != u' ') text += " (the character after `routine is skipped, so write a blank)";
    error(text);
  }

  std::vector<BankIssue>& issues_;
  std::size_t number_ = 0;
  std::optional<int> heading_;
  std::size_t headingLine_ = 0;
  bool headingSeen_ = false;  // well-formed or not
  bool textBeforeFirstHeading_ = false;
};

struct FileBytes {
  std::string bytes;
  std::optional<std::string> error;
};

FileBytes readWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {{}, std::strerror(errno != 0 ? errno : ENOENT)};
  FileBytes read{std::string(std::istreambuf_iterator<char>(in), {}), std::nullopt};
  if (in.bad()) read.error = "it cannot be read to its end";
  return read;
}

// Checks one file and prints its issues; true when it has an error.
bool checkOneFile(const fs::path& file, std::ostream& out) {
  const FileBytes read = readWhole(file);
  if (read.error) {
    out << file.string() << ": error: cannot be read: " << *read.error << '\n';
    return true;
  }
  const std::vector<BankIssue> issues = checkBank(read.bytes);
  printIssues(out, file.string(), issues);
  return std::any_of(issues.begin(), issues.end(), [](const BankIssue& i) { return i.error; });
}

// The assignment headings a bank holds, first line of each, in order.
std::vector<std::u16string> headingsOf(const std::vector<std::u16string>& lines) {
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

}  // namespace

std::vector<BankIssue> checkBank(std::string_view bytes) {
  std::vector<BankIssue> issues;
  const std::vector<std::string_view> lines = splitBankLines(bytes);
  LineChecker checker(issues);
  bool allDecoded = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t number = i + 1;
    if (number == kBankFileMaxLines + 1) {
      issues.push_back({number, true,
                        "the file has more than " + std::to_string(kBankFileMaxLines) +
                            " lines, the most a question bank holds, so labdesk refuses it"});
    }
    std::size_t column = 0;
    const std::optional<std::u16string> line = decodeBankLine(lines[i], &column);
    if (!line) {
      issues.push_back({number, true,
                        "byte " + std::to_string(column) +
                            " is not valid UTF-8, so labdesk refuses the file; save it as UTF-8"});
      allDecoded = false;
      continue;
    }
    checker.check(number, *line);
  }
  if (!checker.sawHeadingLike()) {
    // Without a heading the first text line's warning says nothing the error does not.
    std::erase_if(issues, [](const BankIssue& issue) { return issue.text == kBeforeFirstHeading; });
  }
  // A line that is not UTF-8 may be the heading: the error about it says enough.
  if (!checker.sawHeading() && allDecoded) {
    issues.push_back({1, true,
                      "no assignment heading (a line such as \"001.  Part D\"), so labdesk "
                      "never uses this file"});
  }
  std::stable_sort(issues.begin(), issues.end(),
                   [](const BankIssue& a, const BankIssue& b) { return a.line < b.line; });
  return issues;
}

void printIssues(std::ostream& out, std::string_view name, const std::vector<BankIssue>& issues) {
  for (const BankIssue& issue : issues) {
    out << name << ':' << issue.line << ": " << (issue.error ? "error" : "warning") << ": "
        << issue.text << '\n';
  }
}

int checkBankFiles(const std::vector<fs::path>& files, std::ostream& out) {
  bool anyError = false;
  for (const fs::path& file : files) anyError = checkOneFile(file, out) || anyError;
  return anyError ? 1 : 0;
}

int checkInstalledBanks(const std::vector<fs::path>& folders, std::ostream& out) {
  out << "labdesk looks for bank files (*.txt, in name order) in these folders, in this order:\n";
  for (const fs::path& folder : folders) {
    std::error_code error;
    out << "  " << folder.string() << (fs::is_directory(folder, error) ? "" : " (missing)") << '\n';
  }

  // The first bank holding a heading is the one a run of that assignment uses.
  std::map<std::u16string, std::string> holder;
  const auto listHeadings = [&](const std::vector<std::u16string>& lines, const std::string& bank) {
    for (const std::u16string& heading : headingsOf(lines)) {
      const std::u16string key(leftChars(heading, 4));
      out << "    " << toUtf8(heading);
      if (const auto found = holder.find(key); found != holder.end()) {
        out << "  (shadowed by " << found->second << ")";
      } else {
        holder.emplace(key, bank);
      }
      out << '\n';
    }
  };

  const std::vector<fs::path> files = bankFilesIn(folders);
  if (files.empty()) out << "No bank files.\n";
  for (const fs::path& file : files) {
    const BankFileReading reading = readBankFile(file);
    out << file.string();
    if (reading.problem) {
      out << "  (not used: ";
      if (reading.problem->line != 0) out << "line " << reading.problem->line << ": ";
      out << reading.problem->what << ")\n";
      continue;
    }
    out << (headingsOf(reading.lines).empty() ? "  (holds no assignment heading)\n" : "\n");
    listHeadings(reading.lines, file.string());
  }
  out << "The built-in bank\n";
  listHeadings(storedQuestionBank(), "the built-in bank");

  bool anyError = false;
  for (const fs::path& file : files) anyError = checkOneFile(file, out) || anyError;
  return anyError ? 1 : 0;
}

}  // namespace labdesk::course
