// Comma-separated values as RFC 4180 has them: fields quoted when they hold a comma, a quote or a
// line break, quotes doubled, records ended by CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace labdesk::course {

// How a cell that a spreadsheet would take for a formula is written. A spreadsheet's CSV import
// runs a cell that begins with = + - @ (some skip a tab or a CR before them), so a student's
// answer "=HYPERLINK(...)" would become a live link in the instructor's sheet. Guarded, such a
// cell gets a leading ', which spreadsheets show as text; plain numbers ("-0.5") stay numbers.
enum class FormulaCells { guarded, raw };

// Appends one record (UTF-8 fields) and its CR LF.
void appendCsvRecord(std::string& out, const std::vector<std::string>& fields,
                     FormulaCells formulas = FormulaCells::guarded);

struct CsvRecord {
  std::vector<std::string> fields;
  std::size_t line = 0;  // where the record starts
};

// Reads every record; a record may span lines inside quotes, and a last line may lack its end.
std::vector<CsvRecord> readCsv(std::string_view text);

}  // namespace labdesk::course
