// Turning questions written in the GIFT text format into a bank file: the open questions
// (descriptions, essays, short answers, numerical questions) become question lines, everything
// else is reported.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "formats/bank_rules.h"

namespace labdesk::course {

struct GiftQuestion {
  std::size_t line;  // where its item begins in the GIFT file
  std::u16string text;
};

struct GiftLeftOut {
  std::size_t line;
  std::string reason;
};

struct GiftConversion {
  std::vector<GiftQuestion> questions;
  std::vector<GiftLeftOut> leftOut;
  // Set when the file is not UTF-8: nothing is converted.
  std::string encodingError;
};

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

  // Every item converted into a bank without an error.
  bool succeeded() const;
};

// A GIFT file's bytes as the bank file of an assignment (1 to 100, with a title of one line),
// checked. A question whose text labdesk would not ask as written is left out: a routine line,
// which labdesk runs, and a line beginning with the next assignment's number, where a student's
// run of this one stops.
GiftImport importGift(std::string_view bytes, int assignment, std::u16string_view title);

}  // namespace labdesk::course
