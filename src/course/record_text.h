// How the course record keeps what the record files hold: UTF-8, ISO dates, LF line breaks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace labdesk::course {

// "12-07-2026" as "2026-12-07"; nothing for an empty date.
std::optional<std::string> isoDate(std::u16string_view recordDate);

// Typed text with its CR LF line breaks as LF, in UTF-8.
std::string textWithLf(std::u16string_view text);

}  // namespace labdesk::course
