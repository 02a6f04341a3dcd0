// labdesk-course export: the course record as CSV on standard output.
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace labdesk::course {

enum class CsvShape { long_, wide };

struct ExportRequest {
  std::string database;
  CsvShape shape = CsvShape::long_;
  std::optional<std::string> assignment;
};

int exportCsv(const ExportRequest& request, std::ostream& out, std::ostream& err);

}  // namespace labdesk::course
