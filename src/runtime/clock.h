// The local clock as the record lines show it.
#pragma once

#include <ctime>
#include <string>

namespace labdesk {

std::u16string dateText(const std::tm& local);  // mm-dd-yyyy
std::u16string timeText(const std::tm& local);  // hh:mm:ss

// The host's local time now.
std::tm localNow();
// Seconds since local midnight, with their fraction.
float secondsSinceMidnightNow();

}  // namespace labdesk
