// Turning questions written in the GIFT text format into a bank file: the open questions
// (descriptions, essays, short answers, numerical questions) become question lines, everything
// else is left out and counted by kind.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "formats/bank_rules.h"

namespace labdesk::course {

// A question line holds no line break: the line breaks of an [html] text are written as this.
inline constexpr std::u16string_view kLineBreakMark = u" \u00B6 ";

struct GiftQuestion {
  std::size_t line;  // where its item begins in the GIFT file
  std::u16string text;
  std::string_view kind = {};  // "description", "essay", "short answer" or "numerical"
};

struct GiftLeftOut {
  std::size_t line;
  std::string reason;
  std::string_view kind = {};  // what the closing summary counts it as: "multiple choice", ...
  bool broken = false;         // the item is not GIFT as written, rather than a kind left out
};

// A change made to a question's text that its writer should know of: markup taken out.
struct GiftNote {
  std::size_t line;
  std::string text;
};

struct GiftConversion {
  std::vector<GiftQuestion> questions;
  std::vector<GiftLeftOut> leftOut;
  std::vector<GiftNote> notes;
  // Set when the file is not UTF-8: nothing is converted.
  std::string encodingError;
};

// What was converted and what left out, by kind: "converted 3 items (2 essay, 1 numerical);
// left out 2 (1 multiple choice, 1 matching)".
std::string giftSummary(const GiftConversion& conversion);

// Reads a GIFT file's bytes (UTF-8, LF or CR LF, an optional byte-order mark).
GiftConversion convertGift(std::string_view bytes);

// The bank file for one assignment: its heading ("007.  Title"), then each question line with
// an empty line before it, and a last empty line, as the built-in bank is written. UTF-8, LF.
std::string giftBankFile(int assignment, std::u16string_view title,
                         const std::vector<GiftQuestion>& questions);

// What the checker finds in an imported bank, told against the GIFT line of the question it is
// about (0: the heading, made from the title).
struct GiftBankIssue {
  std::size_t giftLine;
  BankIssue issue;
};

struct GiftImport {
  GiftConversion conversion;  // the questions the bank asks; what was left out, and why
  std::string bank;           // empty when the file is not UTF-8
  std::vector<GiftBankIssue> bankIssues;

  // Something converted into a bank without an error, from a file that is GIFT throughout: the
  // kinds left out are no failure.
  bool succeeded() const;
};

// A GIFT file's bytes as the bank file of an assignment (1 to 100, with a title of one line),
// checked. A question whose text labdesk would not ask as written is left out: a routine line,
// which labdesk runs, and a line beginning with the next assignment's number, where a student's
// run of this one stops.
GiftImport importGift(std::string_view bytes, int assignment, std::u16string_view title);

}  // namespace labdesk::course
