// labdesk-course export: the course record as CSV on standard output.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "course/answers.h"
#include "course/csv.h"

namespace labdesk::course {

enum class CsvShape { long_, wide, status, grades };

struct ExportRequest {
  std::string database;
  CsvShape shape = CsvShape::long_;
  std::optional<std::string> assignment;  // as typed: "1", "01" or "001"
  BankChoiceRequest banks;
  FormulaCells formulas = FormulaCells::guarded;
};

// Writes the CSV to `out` as it reads the course record; 0 done, 1 when the course record cannot be
// read or `out` written, 2 for a wide table of a record with several assignments and none chosen
// (the reason on `err`).
int exportCsv(const ExportRequest& request, std::ostream& out, std::ostream& err);

}  // namespace labdesk::course
