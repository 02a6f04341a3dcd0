// Converting record texts for the course record.
#include "course/record_text.h"


namespace labdesk::course {

std::optional<std::string> isoDate(std::string_view recordDate) {
  if (recordDate.size() != 10) return std::nullopt;
  const std::string date(recordDate);
  return date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2);
}

}  // namespace labdesk::course
