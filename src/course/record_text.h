// How the course record keeps the record files' dates: ISO 8601.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace labdesk::course {

// "12-07-2026" as "2026-12-07"; nothing for an empty date.
std::optional<std::string> isoDate(std::string_view recordDate);

}  // namespace labdesk::course
