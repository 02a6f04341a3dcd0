// A platform for the benchmarks that run the window class with no screen: the host's clock and
// random source, and the host's files below a data root (or files of the benchmark's own).
#pragma once

#include <string>

#include "platform/posix_host_files.h"
#include "runtime/clock.h"
#include "runtime/random_source.h"
#include "support/screenless_platform.h"

namespace labdesk::bench {

// The host's clock and random source; the files are the subclass's.
class HostClockPlatform : public ScreenlessPlatform {
 public:
  std::u16string currentDate() override { return dateText(localNow()); }
  std::u16string currentTime() override { return timeText(localNow()); }
  float secondsSinceMidnight() override { return secondsSinceMidnightNow(); }
  void seedRandom(float seed) override { random_.seed(seed); }
  float nextRandom() override { return random_.next(); }

 private:
  RandomSource random_;
};

// And the host's files below `dataRoot`; nothing typed between the benchmark's clicks is worth
// keeping.
class HeadlessPlatform : public HostClockPlatform {
 public:
  explicit HeadlessPlatform(const std::string& dataRoot) : files_(dataRoot) {}
  HostFiles& hostFiles() override { return files_; }

 private:
  PosixHostFiles files_;
};

}  // namespace labdesk::bench
