// labdesk-course export: the course record as CSV on standard output.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "course/csv.h"

namespace labdesk::course {

enum class CsvShape { long_, wide };

struct ExportRequest {
  std::string database;
  CsvShape shape = CsvShape::long_;
  std::optional<std::string> assignment;
  std::vector<std::filesystem::path> bankFolders;  // where the program would find bank files
  FormulaCells formulas = FormulaCells::guarded;
};

// Writes the CSV to `out`; 0 done, 1 when the course record cannot be read or `out` written (the
// reason on `err`).
int exportCsv(const ExportRequest& request, std::ostream& out, std::ostream& err);

}  // namespace labdesk::course
