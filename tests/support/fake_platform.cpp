// The test platform.
#include "support/fake_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/drive_paths.h"
#include "runtime/failure.h"
#include "runtime/text.h"
#include "support/run_state_probe.h"

namespace labdesk::testing {

// ---- FaultyHostFiles ----------------------------------------------------------------------

void FaultyHostFiles::failOpen(int error, std::string pathPart) {
  // Faults are only appended, never replaced, and faultFor returns the first match of a kind, so
  // of two faults of one kind whose parts both match a path, the one armed first sets the errno.
  faults_.push_back({Fault::Kind::open, error, std::move(pathPart)});
}
void FaultyHostFiles::failWrite(int error, std::string pathPart) {
  faults_.push_back({Fault::Kind::write, error, std::move(pathPart)});
}
void FaultyHostFiles::shortWrite(std::string pathPart) {
  faults_.push_back({Fault::Kind::shortWrite, ENOSPC, std::move(pathPart)});
}
void FaultyHostFiles::failFsync(int error, std::string pathPart) {
  faults_.push_back({Fault::Kind::fsync, error, std::move(pathPart)});
}
void FaultyHostFiles::failEverySecondFsync(int error, std::string pathPart) {
  faults_.push_back({Fault::Kind::everySecondFsync, error, std::move(pathPart)});
}
void FaultyHostFiles::failTruncate(int error, std::string pathPart) {
  faults_.push_back({Fault::Kind::truncate, error, std::move(pathPart)});
}
void FaultyHostFiles::endProcessAtWrite(std::string pathPart) {
  faults_.push_back({Fault::Kind::endProcess, 0, std::move(pathPart)});
}
void FaultyHostFiles::clearFaults() {
  faults_.clear();
}

const FaultyHostFiles::Fault* FaultyHostFiles::faultFor(Fault::Kind kind,
                                                        const std::string& path) const {
  for (const Fault& fault : faults_) {
    // A fault matches when its part occurs anywhere in the host path; an empty part is found at
    // position 0 of every path, so it faults every file.
    if (fault.kind == kind && path.find(fault.pathPart) != std::string::npos) return &fault;
  }
  return nullptr;
}

int FaultyHostFiles::sysOpen(const char* path, int flags, unsigned mode) {
  // Only opens that write are faulted: reading and folder syncs go through.
  if ((flags & (O_WRONLY | O_RDWR)) != 0) {
    if (const Fault* fault = faultFor(Fault::Kind::open, path)) {
      errno = fault->error;
      return -1;
    }
  }
  const int fd = PosixHostFiles::sysOpen(path, flags, mode);
  // Remembering the path by descriptor lets the later write, fsync and truncate faults, which only
  // get a descriptor, match by path; a reused descriptor number overwrites its entry.
  if (fd >= 0) pathOfFd_[fd] = path;
  return fd;
}

long FaultyHostFiles::sysWrite(int fd, const char* data, std::size_t size) {
  // A descriptor not opened through sysOpen gets an empty path here, which only faults with an
  // empty part can match.
  const std::string& path = pathOfFd_[fd];
  if (const Fault* fault = faultFor(Fault::Kind::write, path)) {
    errno = fault->error;
    return -1;
  }
  if (faultFor(Fault::Kind::endProcess, path) != nullptr) {
    // The process ends with status 9 right after writing the first half; _exit runs no destructors
    // or exit handlers, so nothing more reaches the file.
    PosixHostFiles::sysWrite(fd, data, size / 2);
    _exit(9);
  }
  // The size check keeps a one-byte write whole, since half of it would be zero bytes; a 10-byte
  // write stores 5 and returns 5.
  if (faultFor(Fault::Kind::shortWrite, path) != nullptr && size > 1) {
    return PosixHostFiles::sysWrite(fd, data, size / 2);
  }
  return PosixHostFiles::sysWrite(fd, data, size);
}

int FaultyHostFiles::sysFsync(int fd) {
  // A plain fsync fault is checked first; when it matches, the every-second counter is not
  // advanced.
  if (const Fault* fault = faultFor(Fault::Kind::fsync, pathOfFd_[fd])) {
    errno = fault->error;
    return -1;
  }
  if (const Fault* fault = faultFor(Fault::Kind::everySecondFsync, pathOfFd_[fd])) {
    // fsyncCalls_ counts only the fsyncs that matched this fault, across all files, and
    // clearFaults does not reset it: the first matching call makes it 1 and passes, the second
    // makes it 2 and fails.
    if (++fsyncCalls_ % 2 == 0) {
      errno = fault->error;
      return -1;
    }
  }
  return PosixHostFiles::sysFsync(fd);
}

int FaultyHostFiles::sysTruncate(int fd, std::uint64_t size) {
  if (const Fault* fault = faultFor(Fault::Kind::truncate, pathOfFd_[fd])) {
    errno = fault->error;
    return -1;
  }
  return PosixHostFiles::sysTruncate(fd, size);
}

// ---- FakeDraftFiles ------------------------------------------------------------------------

void FakeDraftFiles::replace(std::string name, std::string bytes) {
  // The call is counted even when the write then fails.
  ++replacements;
  if (writeError_ != 0) {
    // Only the first failure is kept until takeProblem empties it, for example
    // "/state/labdesk/drafts/x.txt" with the error's text.
    if (problem_.reason.empty()) problem_ = {folder() + "/" + name, std::strerror(writeError_)};
    return;
  }
  files[std::move(name)] = std::move(bytes);
}

void FakeDraftFiles::add(std::string name, std::string bytes) {
  if (writeError_ != 0) {
    if (problem_.reason.empty()) problem_ = {folder() + "/" + name, std::strerror(writeError_)};
    return;
  }
  // A taken name gets a number before its extension: with "a.txt" and "a (2).txt" present, the new
  // file is stored as "a (3).txt".
  const std::size_t dot = name.rfind('.');
  std::string free = name;
  for (int number = 2; files.count(free) != 0; ++number) {
    free = name.substr(0, dot) + " (" + std::to_string(number) + ")" + name.substr(dot);
  }
  files[std::move(free)] = std::move(bytes);
}

void FakeDraftFiles::remove(std::string name) {
  // Removing a name that is not there changes nothing.
  files.erase(name);
}

int FakeDraftFiles::read(const std::string& name, std::string& bytes) {
  // An armed read error wins over the lookup, so even an existing file reads as failed.
  if (readError_ != 0) return readError_;
  const auto found = files.find(name);
  if (found == files.end()) return ENOENT;
  bytes = found->second;
  return 0;
}

DraftFiles::Problem FakeDraftFiles::takeProblem() {
  // The held problem is handed back and an empty one is left, so that the next failed write is
  // recorded again.
  return std::exchange(problem_, Problem{});
}

std::vector<std::string> FakeDraftFiles::setAside() const {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) {
    // The first 10 characters dropped are exactly "set-aside/".
    if (name.starts_with("set-aside/")) names.push_back(name.substr(10));
  }
  return names;
}

// ---- FakePlatform -------------------------------------------------------------------------

FakePlatform::FakePlatform() {
  boxes = {{TextBox::question, u""}, {TextBox::answer, u" "}};
  // mkdtemp replaces the Xs in place; on failure the test is marked failed but construction goes
  // on with the pattern as the root.
  std::string pattern = (std::filesystem::temp_directory_path() / "labdesk-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a temporary folder";
  root_ = pattern;
  files_ = std::make_unique<FaultyHostFiles>(root_);
}

FakePlatform::~FakePlatform() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when the folder cannot be removed.
  std::filesystem::remove_all(root_, ignored);
}

void FakePlatform::restartFiles(std::chrono::milliseconds lockTimeout) {
  // The new object starts with no faults and a zero fsync counter; faults armed on the old one are
  // dropped with it.
  files_ = std::make_unique<FaultyHostFiles>(root_, lockTimeout);
}

std::string FakePlatform::hostPath(std::u16string_view programPath) const {
  return mapWindowsPath(programPath, root_);
}

std::optional<std::string> FakePlatform::fileBytes(std::u16string_view programPath) const {
  std::ifstream in(hostPath(programPath), std::ios::binary);
  // A missing or unreadable file gives nullopt, not an empty string.
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void FakePlatform::writeFile(std::u16string_view programPath, std::string_view bytes) const {
  const std::filesystem::path path = hostPath(programPath);
  // Parent folders are made first so that a path under a new folder can be written; an existing
  // file is truncated.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::u16string FakePlatform::inputBox(const std::u16string& prompt) {
  // The prompt is recorded before the screenless answer is taken, so it is kept even when no
  // answer is queued.
  prompts.push_back(prompt);
  return ScreenlessPlatform::inputBox(prompt);
}

void FakePlatform::messageBox(const std::u16string& text) {
  messages.push_back(text);
  ScreenlessPlatform::messageBox(text);
}

bool FakePlatform::askYesNo(const std::u16string& text) {
  questions.push_back(text);
  return ScreenlessPlatform::askYesNo(text);
}

void FakePlatform::noAnswerQueued(std::string_view dialog, const std::u16string& text) {
  // ADD_FAILURE does not stop the test, so the run goes on after the report.
  ADD_FAILURE() << dialog << " with no scripted answer: " << show(text);
}

void FakePlatform::appendBoxText(TextBox box, const SharedText& more) {
  ScreenlessPlatform::appendBoxText(box, more);
  lastBoxChange[box] = BoxChange::appended;
}
void FakePlatform::setBoxText(TextBox box, const SharedText& text) {
  // The change is recorded before the text is set, while appendBoxText records it after appending.
  lastBoxChange[box] = BoxChange::replaced;
  ScreenlessPlatform::setBoxText(box, text);
}

void FakePlatform::setPictureScaleHeight(PictureBox box, double height) {
  // The map's entry starts as (0, 0), so setting only the height leaves the width 0.
  scales[box].second = height;
}
void FakePlatform::setPictureScaleWidth(PictureBox box, double width) {
  scales[box].first = width;
}
void FakePlatform::drawCircle(PictureBox box, double x, double y, double radius) {
  circles.push_back({box, x, y, radius});
}

void FakePlatform::putPictureOnClipboard(PictureBox box) {
  if (clipboardBroken) throw Failure(521);
  // An empty picture slot leaves the clipboard as it was; taking copies even an empty clipboard,
  // clearing the box's picture.
  if (pictures[box]) clipboardPicture = pictures[box];
}
void FakePlatform::takePictureFromClipboard(PictureBox box) {
  if (clipboardBroken) throw Failure(521);
  pictures[box] = clipboardPicture;
}

void FakePlatform::enableTimer() {
  timerEnabled = true;
}
void FakePlatform::beep() {
  ++beeps;
}

std::u16string FakePlatform::currentDate() {
  return date;
}
std::u16string FakePlatform::currentTime() {
  return time;
}
float FakePlatform::secondsSinceMidnight() {
  return seconds;
}

void FakePlatform::seedRandom(float seed) {
  seeds.push_back(seed);
}
float FakePlatform::nextRandom() {
  if (randomScript.empty()) {
    ADD_FAILURE() << "random number drawn with no scripted sequence";
    return 0;
  }
  // The script repeats: with {0.25, 0.5, 0.75} the fourth draw (randomDraws 3) gives 0.25 again;
  // an empty script does not advance the count.
  return randomScript[randomDraws++ % randomScript.size()];
}

HostFiles& FakePlatform::hostFiles() {
  return *files_;
}
void FakePlatform::endProgram() {
  ++endCalls;
}

std::string show(std::u16string_view text) {
  return toUtf8(text);
}

void startRun(cmd_pend_exp& window, FakePlatform& platform,
              std::initializer_list<std::u16string> answers) {
  // Earlier answers are replaced, not added to.
  platform.answers.assign(answers.begin(), answers.end());
  // The default sequence is set only when the test has not scripted one.
  if (platform.randomScript.empty()) platform.randomScript = {0.25f, 0.5f, 0.75f};
  window.dispatch(&cmd_pend_exp::Form_Load);
}

}  // namespace labdesk::testing

namespace labdesk {
// PrintTo is declared in SharedText's own namespace so that argument-dependent lookup finds it
// when an assertion prints one.
void PrintTo(const SharedText& text, std::ostream* out) {
  *out << testing::show(text.str());
}
}  // namespace labdesk
