// The local clock and its texts for the record lines.
#include "runtime/clock.h"

#include <cstdio>
#include <string>

namespace labdesk {

namespace {

// Each byte is widened to one UTF-16 unit, which holds for the ASCII digits and separators
// snprintf writes here.
std::u16string asciiText(const char* text) {
  return {text, text + std::char_traits<char>::length(text)};
}

}  // namespace

std::u16string dateText(const std::tm& local) {
  char text[32];
  // tm_mon counts from 0 and tm_year from 1900, hence the + 1 and the + 1900.
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900);
  return asciiText(text);
}

std::u16string timeText(const std::tm& local) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return asciiText(text);
}

std::tm localNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

float secondsSinceMidnightNow() {
  std::timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  // The nanoseconds add the fraction; as a float, a value near 86399 keeps it only to steps of
  // 2^-7, about 0.0078 seconds.
  const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                         static_cast<double>(now.tv_nsec) / 1e9;
  return static_cast<float>(seconds);
}

}  // namespace labdesk
