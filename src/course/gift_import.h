// Turning questions written in the GIFT text format into a bank file: the open questions
// (descriptions, essays, short answers, numerical questions) become question lines, everything
// else is reported.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace labdesk::course
