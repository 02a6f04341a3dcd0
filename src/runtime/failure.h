// Failures and the end of the program, as the window's procedures see them.
#pragma once

#include <stdexcept>

namespace labdesk {

// Failure numbers the system raises or reports.
namespace failure {
inline constexpr int kInvalidArgument = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kSubscriptOutOfRange = 9;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kBadFileNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIo = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace failure

// A run-time failure carrying its failure number. Procedures with a failure handler catch it.
// blockMayRemain: a record block that failed could not be taken back out of its files (it is
// taken out before the next one is written, or finished at the next start).
class Failure : public std::runtime_error {
 public:
  explicit Failure(int number, bool blockMayRemain = false);
  int number() const { return number_; }
  bool blockMayRemain() const { return blockMayRemain_; }

 private:
  int number_;
  bool blockMayRemain_;
};

// Ends the program. Deliberately not a std::exception, so that no failure handler catches it;
// the event dispatcher does, closes every file and ends the process.
struct ProgramEnd {};

// Raises failure 9 unless lowest <= index <= highest.
void checkSubscript(long long index, long long lowest, long long highest);

}  // namespace labdesk
