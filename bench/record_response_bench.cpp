// Recording one response end to end, beside the floor it cannot go below: the same bytes
// appended to the same two files with a bare open, write, fsync and close. Once with no window,
// once through the real window, its boxes cleared and painted.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "bench_support.h"
#include "headless_platform.h"
#include "platform/drive_paths.h"
#include "platform/platform.h"
#include "window/cmd_pend_exp.h"

namespace labdesk {
namespace {

constexpr std::u16string_view kMasterPath = u"z:\\izerevad\\masterFile_Bench_Student.txt";
constexpr std::u16string_view kAnswer =
    u"The band stretched about 1.2 cm for every 4 cm of water depth.\r\n"
    u"The graph of depth against length is close to a straight line.\r\n"
    u"I think the first point is off because the band was still settling.";

using bench::HeadlessPlatform;

std::uintmax_t sizeOf(const std::string& path) {
  return std::filesystem::file_size(path);
}

std::string tailOf(const std::string& path, std::uintmax_t from) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(from));
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A started run with one question on show, ready to record.
struct StartedRun {
  bench::TemporaryRoot root;
  HeadlessPlatform platform{root.path()};
  cmd_pend_exp window{platform};
  std::string masterHostPath = mapWindowsPath(kMasterPath, root.path());

  StartedRun() {
    platform.answers = {u"1", u"Bench Student", u"BS", u"1"};
    window.dispatch(&cmd_pend_exp::Form_Load);
    window.dispatch(&cmd_pend_exp::cmdNextQuestion_Click);
  }
  void recordResponse() {
    platform.setBoxText(TextBox::answer, std::u16string(kAnswer));
    window.dispatch(&cmd_pend_exp::cmd_enter_response_Click);
  }
  std::string sendHostPath() const {
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(masterHostPath).parent_path())) {
      if (entry.path().filename().string().starts_with("send_")) return entry.path().string();
    }
    return {};
  }
};

void appendDurably(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<long>(bytes.size()) ||
      ::fsync(fd) != 0) {
    std::abort();
  }
  ::close(fd);
}

// What `record` adds to the run's master and send files; appending it again, durably, to the
// same files is the floor of recording it.
struct AddedBlocks {
  AddedBlocks(StartedRun& run, const std::function<void()>& record)
      : masterPath(run.masterHostPath), sendPath(run.sendHostPath()) {
    const std::uintmax_t masterBefore = sizeOf(masterPath);
    const std::uintmax_t sendBefore = sizeOf(sendPath);
    record();
    master = tailOf(masterPath, masterBefore);
    send = tailOf(sendPath, sendBefore);
  }
  void appendAgain() const {
    appendDurably(masterPath, master);
    appendDurably(sendPath, send);
  }

  std::string masterPath, sendPath, master, send;
};

// The blocks one response adds to the master and send files, appended to the same files.
void BM_AppendFloor(benchmark::State& state) {
  StartedRun run;
  const AddedBlocks blocks(run, [&] { run.recordResponse(); });
  for (auto _ : state) blocks.appendAgain();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendFloor)->UseRealTime();

// The click with no window: the block built, the files locked, the intent made durable, both
// files appended to and synced, the intent cleared; the floor, the same bytes appended with an
// fsync to each file, measured beside it in the same loop.
void BM_RecordResponse(benchmark::State& state) {
  StartedRun run;
  const AddedBlocks blocks(run, [&] { run.recordResponse(); });
  bench::AgainstFloor timing;
  for (auto _ : state) {
    const bench::Clock::time_point start = bench::Clock::now();
    run.recordResponse();
    const double seconds = bench::secondsSince(start);
    const bench::Clock::time_point floorStart = bench::Clock::now();
    blocks.appendAgain();
    timing.add(state, seconds, bench::secondsSince(floorStart));
  }
  if (run.platform.messageCount != 0) state.SkipWithError("a response could not be recorded");
  timing.report(state);
}
BENCHMARK(BM_RecordResponse)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A response of megabytes, as a long lab report pasted into the answer box, recorded without a
// window beside the floor: the same blocks appended durably to the same two files.
void BM_RecordLargeResponse(benchmark::State& state) {
  StartedRun run;
  const std::u16string answer =
      bench::answerText(static_cast<std::size_t>(state.range(0)) * bench::kMegabyte, 1);
  bench::AgainstFloor timing;
  for (auto _ : state) {
    double seconds = 0;
    const AddedBlocks blocks(run, [&] {
      run.platform.setBoxText(TextBox::answer, answer);
      const bench::Clock::time_point start = bench::Clock::now();
      run.window.dispatch(&cmd_pend_exp::cmd_enter_response_Click);
      seconds = bench::secondsSince(start);
    });
    const bench::Clock::time_point floorStart = bench::Clock::now();
    blocks.appendAgain();
    timing.add(state, seconds, bench::secondsSince(floorStart));
  }
  if (run.platform.messageCount != 0) state.SkipWithError("a response could not be recorded");
  timing.report(state);
}
BENCHMARK(BM_RecordLargeResponse)
    ->ArgName("MB")
    ->Arg(5)
    ->Iterations(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

std::string sendFileIn(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("send_")) return entry.path().string();
  }
  return {};
}

// The click through the real window, the student's answer typed beforehand; the floor, the same
// blocks appended durably, measured beside it.
void BM_RecordResponseInWindow(benchmark::State& state) {
  bench::DesktopRun run;
  run.click(&cmd_pend_exp::cmdNextQuestion_Click);
  const std::string master =
      mapWindowsPath(u"z:\\izerevad\\masterFile_Bench_Student.txt", run.dataRoot());
  const std::string send = sendFileIn(std::filesystem::path(master).parent_path().string());
  const auto respond = [&] {
    run.platform().setBoxText(TextBox::answer, std::u16string(kAnswer));
    const bench::Clock::time_point start = bench::Clock::now();
    run.click(&cmd_pend_exp::cmd_enter_response_Click);
    bench::settle();
    return bench::secondsSince(start);
  };
  const std::uintmax_t masterBefore = sizeOf(master);
  const std::uintmax_t sendBefore = sizeOf(send);
  respond();
  const std::string masterBlock = tailOf(master, masterBefore);
  const std::string sendBlock = tailOf(send, sendBefore);

  bench::AgainstFloor timing;
  for (auto _ : state) {
    const double seconds = respond();
    const bench::Clock::time_point start = bench::Clock::now();
    appendDurably(master, masterBlock);
    appendDurably(send, sendBlock);
    timing.add(state, seconds, bench::secondsSince(start));
  }
  if (run.troubled()) state.SkipWithError("a response could not be recorded");
  timing.report(state);
}
BENCHMARK(BM_RecordResponseInWindow)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace labdesk

int main(int argc, char** argv) {
  labdesk::bench::prepareToolkit();
  return labdesk::bench::runBenchmarks(argc, argv);
}
