// Writing and reading comma-separated values.
#include "course/csv.h"

namespace labdesk::course {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// A sign, digits with at most one decimal point, and an exponent: what a spreadsheet reads as a
// number, not a formula.
bool isPlainNumber(std::string_view text) {
  std::size_t i = 0;
  // Advances the shared cursor `i` past a run of digits and returns how many it took, so each
  // caller can tell whether its part had any digits.
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    return i - from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // A sign or a point with no digit on either side is not a number: "-" and "." fail, while "-.5"
  // and "5." pass because the digits before and after the point count together.
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // An exponent needs at least one digit after its optional sign, so "1e" and "1e+" are not
    // numbers.
    if (digits() == 0) return false;
  }
  // Anything left over, as in "1x" or "-1 2", means the field is not a plain number.
  return i == text.size();
}

// Example: "-0.5" is left alone because it is a plain number, while "-A1", "=1+1" and "@x" are
// taken for formulas. An empty field is never taken for one.
bool mayBeTakenForFormula(std::string_view field) {
  return !field.empty() &&
         std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos &&
         !isPlainNumber(field);
}

}  // namespace

void appendCsvRecord(std::string& out, const std::vector<std::string>& fields,
                     FormulaCells formulas) {
  bool first = true;
  for (const std::string& field : fields) {
    if (!first) out += ',';
    first = false;
    // The guard is worked out before quoting, so a field that needs quotes gets its ' inside them,
    // right after the opening quote.
    const std::string_view guard =
        formulas == FormulaCells::guarded && mayBeTakenForFormula(field) ? "'" : "";
    // A field is quoted only when it holds one of these characters; other fields are written as
    // they are.
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
      out += guard;
      out += field;
      continue;
    }
    out += '"';
    out += guard;
    for (const char c : field) {
      // Each quote is doubled, so a"b is written as "a""b".
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += "\r\n";
}

std::vector<CsvRecord> readCsv(std::string_view text) {
  std::vector<CsvRecord> records;
  std::size_t line = 1;
  std::size_t i = 0;
  // Each pass reads one record. Empty text gives no records. Text ending in a line break gives no
  // empty record at the end, because the loop stops once `i` reaches the end.
  while (i < text.size()) {
    CsvRecord record;
    record.line = line;
    std::string field;
    bool quoted = false;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (quoted) {
        // Inside quotes, "" stands for one literal quote, and the second quote is skipped.
        if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else if (c == '"') {
          quoted = false;
        } else {
          // A line break inside quotes is kept in the field but still counted, so the next
          // record's `line` is right.
          if (c == '\n') ++line;
          field += c;
        }
      } else if (c == '"') {
        quoted = true;
      } else if (c == ',') {
        record.fields.push_back(std::move(field));
        field.clear();
      } else if (c == '\r' || c == '\n') {
        // CR LF counts as one line end; a lone CR or a lone LF also ends the record.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        ++i;
        ++line;
        break;
      } else {
        field += c;
      }
    }
    // The text after the last comma becomes the last field, so "a," gives two fields with the
    // second empty, and a bare line break gives one empty field.
    record.fields.push_back(std::move(field));
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace labdesk::course
