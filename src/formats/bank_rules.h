// The bank checker's rules: what in a bank file would surprise a student or the instructor, found
// before a student meets it. labdesk-course check prints what they find.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/bank_files.h"

namespace labdesk {

struct BankIssue {
  std::size_t line;  // 1-based
  bool error;        // false: a warning
  std::string text;
  std::string_view rule;  // the id of the rule that found it
};

// One of the checker's rules as the instructor reads of it: labdesk-course check --help lists them,
// and README and the manual page carry the same list (a test holds them to it).
struct BankRule {
  std::string_view id;
  bool error;  // false: its findings are warnings
  std::string_view summary;
};

// Every rule the checker applies, in the order its findings on one line are printed.
std::vector<BankRule> bankRules();

// The most findings a file's check lists. A bank holds 5000 lines, so a file with more findings is
// no bank labdesk can use as it stands, and a hostile one (millions of lines of one control
// character) would otherwise take gigabytes to tell. Past them, one finding with the id below
// tells how many more errors and warnings there are; it is an error when any of them is.
inline constexpr std::size_t kBankFindingsListed = 10000;
inline constexpr std::string_view kUnlistedFindings = "more-findings";

// Every issue of a bank file's bytes, in line order.
std::vector<BankIssue> checkBank(std::string_view bytes);

// What one reading of a bank file's bytes finds: every issue (checkBank), and what labdesk makes
// of the file: the problem that makes it refuse the file (parseBankFile's), otherwise the
// assignment headings it holds (assignmentHeadingsOf its lines).
struct BankFileCheck {
  std::vector<BankIssue> issues;
  std::optional<BankFileProblem> problem;
  std::vector<std::u16string> headings;
};
BankFileCheck checkBankFile(std::string_view bytes);

// The assignment headings the locator can find in a bank (three digits and a period), the first
// line of each number, in order.
std::vector<std::u16string> assignmentHeadingsOf(const std::vector<std::u16string>& lines);

}  // namespace labdesk
