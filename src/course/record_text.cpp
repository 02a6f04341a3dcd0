// Converting record texts for the course record.
#include "course/record_text.h"

#include "runtime/text.h"

namespace labdesk::course {

std::optional<std::string> isoDate(std::u16string_view recordDate) {
  if (recordDate.size() != 10) return std::nullopt;
  const std::string date = toUtf8(recordDate);
  return date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2);
}

std::string textWithLf(std::u16string_view text) {
  const std::string utf8 = toUtf8(text);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
    out += utf8[i];
  }
  return out;
}

}  // namespace labdesk::course
