// Start-up with many bank files, beside its floor: 200 bank files with the chosen assignment in
// the last one, read by labdesk's start (last answer to the bank ready, through the real
// start-up) and by labdesk-course check with no file, each beside a plain scan of the same
// files in the same run: every file read through one large buffer, its lines counted with
// memchr, its bytes checked as UTF-8 sixteen at a time, the heading looked for at each line's
// start.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "course/bank_check.h"
#include "course/diagnostics.h"
#include "headless_platform.h"
#include "platform/posix_host_files.h"
#include "runtime/text.h"
#include "support/forwarding_host_files.h"
#include "window/cmd_pend_exp.h"

namespace labdesk::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 200;

// A bank line of about `length` bytes; one in four holds characters beyond ASCII, as the units
// and dashes of a physics course do.
std::string bankLine(std::size_t length, std::size_t seed) {
  std::string line = toUtf8(wordLine(length, seed));
  if (seed % 4 == 1)
    line +=
        " at 20 \xC2\xB0"
        "C \xE2\x80\x94 in \xC2\xB5m.";
  return line;
}

// 200 bank files of `bytesEach` bytes in one folder; only the last holds assignment 1.
class BankFolder {
 public:
  explicit BankFolder(std::size_t totalBytes) : folder_(fs::path(root_.path()) / "assignments") {
    fs::create_directories(folder_);
    const std::size_t bytesEach = totalBytes / kFiles;
    for (int file = 0; file < kFiles; ++file) {
      const int assignment = file + 1 == kFiles ? 1 : 2 + file % 98;
      std::string bytes = (assignment < 10 ? "00" : "0") + std::to_string(assignment) + ".  Part " +
                          std::to_string(file) + "\n\n";
      for (std::size_t line = 0; bytes.size() < bytesEach; ++line) {
        bytes += bankLine(80 + (line * 37 + file) % 400, line + file);
        bytes += line % 3 == 2 ? "\n\n" : "\n";
      }
      char name[16];
      std::snprintf(name, sizeof name, "bank%03d.txt", file);
      std::ofstream out(folder_ / name, std::ios::binary);
      if (!(out << bytes).flush()) std::abort();
      bytes_ += bytes.size();
    }
  }
  const fs::path& folder() const { return folder_; }
  std::size_t bytes() const { return bytes_; }

 private:
  TemporaryRoot root_;
  fs::path folder_;
  std::size_t bytes_ = 0;
};

// One folder for each size, made once.
const BankFolder& bankFolder(std::size_t totalBytes) {
  static std::map<std::size_t, std::unique_ptr<BankFolder>> made;
  std::unique_ptr<BankFolder>& folder = made[totalBytes];
  if (!folder) folder = std::make_unique<BankFolder>(totalBytes);
  return *folder;
}

// ---- The floor ----------------------------------------------------------------------------------

// Length of the UTF-8 sequence a lead byte begins, 0 for a byte no sequence begins with.
int sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// How many bytes of p[0, size) are valid UTF-8 up to a character that the end cuts off; -1 when
// a byte is invalid.
long validUtf8(const unsigned char* p, std::size_t size) {
  std::size_t i = 0;
  while (i < size) {
    if (size - i >= 16) {
      std::uint64_t first, second;
      std::memcpy(&first, p + i, 8);
      std::memcpy(&second, p + i + 8, 8);
      if (((first | second) & 0x8080808080808080ull) == 0) {
        i += 16;
        continue;
      }
    }
    const unsigned char lead = p[i];
    const int length = sequenceLength(lead);
    if (length == 0) return -1;
    if (length == 1) {
      ++i;
      continue;
    }
    if (size - i < static_cast<std::size_t>(length)) break;
    const unsigned char second = p[i + 1];
    const bool secondFits = lead == 0xE0   ? second >= 0xA0 && second <= 0xBF
                            : lead == 0xED ? second >= 0x80 && second <= 0x9F
                            : lead == 0xF0 ? second >= 0x90 && second <= 0xBF
                            : lead == 0xF4 ? second >= 0x80 && second <= 0x8F
                                           : (second & 0xC0) == 0x80;
    if (!secondFits) return -1;
    for (int k = 2; k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return -1;
    }
    i += length;
  }
  return static_cast<long>(i);
}

struct PlainScan {
  long lines = 0;
  bool valid = true;
  bool heading = false;
};

// One file read through `buffer`, its lines counted, its bytes checked, the heading looked for.
PlainScan plainScan(const char* path, std::vector<char>& buffer, const char* heading) {
  PlainScan scan;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    scan.valid = false;
    return scan;
  }
  const std::size_t headingSize = std::strlen(heading);
  std::size_t kept = 0;  // bytes of a character cut off by the last read, moved to the front
  bool atLineStart = true;
  for (;;) {
    const ssize_t got = read(fd, buffer.data() + kept, buffer.size() - kept);
    if (got <= 0) {
      if (got < 0 || kept != 0) scan.valid = false;
      break;
    }
    const std::size_t size = kept + static_cast<std::size_t>(got);
    const char* data = buffer.data();
    for (std::size_t at = 0; at < size;) {
      if (atLineStart && !scan.heading && size - at >= headingSize &&
          std::memcmp(data + at, heading, headingSize) == 0) {
        scan.heading = true;
      }
      const void* end = std::memchr(data + at, '\n', size - at);
      if (end == nullptr) {
        atLineStart = false;
        break;
      }
      ++scan.lines;
      at = static_cast<std::size_t>(static_cast<const char*>(end) - data) + 1;
      atLineStart = true;
    }
    const long valid = validUtf8(reinterpret_cast<const unsigned char*>(data), size);
    if (valid < 0) {
      scan.valid = false;
      break;
    }
    kept = size - static_cast<std::size_t>(valid);
    std::memmove(buffer.data(), data + valid, kept);
  }
  close(fd);
  return scan;
}

// The folder's *.txt files in name order, each scanned.
long plainScanOfFolder(const fs::path& folder) {
  static std::vector<char> buffer(1 << 20);
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.front() != '.' && name.ends_with(".txt")) names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  long found = 0;
  for (const std::string& name : names) {
    const PlainScan scan = plainScan((folder.string() + "/" + name).c_str(), buffer, "001.");
    found += scan.lines + (scan.valid && scan.heading ? 1 : 0);
  }
  return found;
}

double timedPlainScan(const fs::path& folder) {
  const Clock::time_point start = Clock::now();
  benchmark::DoNotOptimize(plainScanOfFolder(folder));
  return secondsSince(start);
}

// ---- labdesk's start ----------------------------------------------------------------------------

// The host's files, telling when the start first reaches for a record file: the bank is ready.
class StampingFiles : public testing::ForwardingHostFiles {
 public:
  explicit StampingFiles(const std::string& root) : ForwardingHostFiles(files_), files_(root) {}
  Clock::time_point firstFileTouched{};

  int ensureFile(std::u16string_view path) override {
    if (firstFileTouched == Clock::time_point{}) firstFileTouched = Clock::now();
    return ForwardingHostFiles::ensureFile(path);
  }

 private:
  // Made after the base that passes calls on to it, and used only once the start runs.
  PosixHostFiles files_;
};

// The host's files, clock and random source; the time the last start-up answer is given.
class StartPlatform : public HostClockPlatform {
 public:
  explicit StartPlatform(const std::string& root) : files_(root) {}
  Clock::time_point lastAnswer{};

  std::u16string inputBox(const std::u16string& prompt) override {
    std::u16string answer = ScreenlessPlatform::inputBox(prompt);
    if (answers.empty()) lastAnswer = Clock::now();
    return answer;
  }
  HostFiles& hostFiles() override { return files_; }
  StampingFiles& files() { return files_; }

 private:
  StampingFiles files_;
};

// From the last start-up answer to the bank ready, on the bank files of `folder`.
double timedStart(const fs::path& folder, bool& troubled) {
  const TemporaryRoot root;
  StartPlatform platform(root.path());
  platform.answers = {u"1", u"Bench Student", u"BS", u"1"};
  cmd_pend_exp window(platform, cmd_pend_exp::BankFolders({folder}));
  window.dispatch(&cmd_pend_exp::Form_Load);
  troubled = platform.messageCount != 0 || window.ended() ||
             platform.files().firstFileTouched == Clock::time_point{};
  return std::chrono::duration<double>(platform.files().firstFileTouched - platform.lastAnswer)
      .count();
}

void BM_StartWithManyBankFiles(benchmark::State& state) {
  const BankFolder& banks = bankFolder(static_cast<std::size_t>(state.range(0)) * 100'000);
  AgainstFloor timing;
  for (auto _ : state) {
    const double floor = timedPlainScan(banks.folder());
    bool troubled = false;
    const double start = timedStart(banks.folder(), troubled);
    if (troubled) {
      state.SkipWithError("the start did not reach the bank file's assignment");
      return;
    }
    timing.add(state, start, floor);
  }
  timing.report(state);
  state.counters["MB"] = static_cast<double>(banks.bytes()) / 1e6;
}
// The banks' sizes in units of 100 kB (1.5 MB, 30 MB and 153 MB), each timed three times a round.
void bankSizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(15)->Arg(300)->Arg(1530)->Iterations(3)->UseManualTime()->Unit(
      benchmark::kMillisecond);
}
BENCHMARK(BM_StartWithManyBankFiles)->Apply(bankSizes);

// ---- labdesk-course check with no file ----------------------------------------------------------

double timedCheck(const fs::path& folder, std::size_t& errors) {
  const Clock::time_point start = Clock::now();
  std::ostringstream listing, findings;
  course::Diagnostics diagnostics(findings);
  course::checkInstalledBanks({folder}, listing, diagnostics);
  const double seconds = secondsSince(start);
  errors = diagnostics.errors();
  return seconds;
}

// The processor time of check and of its floor beside their times: on a machine others share it
// shows the ratio that waiting for the processor blurs.
class ProcessorTime {
 public:
  template <typename Work>
  auto operator()(double& seconds, Work&& work) {
    const double start = cpuSeconds();
    auto result = work();
    seconds += cpuSeconds() - start;
    return result;
  }
  void report(benchmark::State& state) const {
    if (floorSeconds > 0) state.counters["cpu_ratio"] = operationSeconds / floorSeconds;
  }
  double operationSeconds = 0;
  double floorSeconds = 0;
};

void BM_CheckWithManyBankFiles(benchmark::State& state) {
  const BankFolder& banks = bankFolder(static_cast<std::size_t>(state.range(0)) * 100'000);
  AgainstFloor timing;
  ProcessorTime processor;
  for (auto _ : state) {
    const double floor =
        processor(processor.floorSeconds, [&] { return timedPlainScan(banks.folder()); });
    std::size_t errors = 0;
    const double check =
        processor(processor.operationSeconds, [&] { return timedCheck(banks.folder(), errors); });
    if (errors != 0) {
      state.SkipWithError("check found errors in the bench's banks");
      return;
    }
    timing.add(state, check, floor);
  }
  timing.report(state);
  processor.report(state);
  state.counters["MB"] = static_cast<double>(banks.bytes()) / 1e6;
}
BENCHMARK(BM_CheckWithManyBankFiles)->Apply(bankSizes);

}  // namespace
}  // namespace labdesk::bench

int main(int argc, char** argv) {
  return labdesk::bench::runBenchmarks(argc, argv, false);
}
