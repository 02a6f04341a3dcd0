// The drafts folder on the desktop, written on a thread of its own.
#include "gui/qt_draft_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/posix_io.h"

namespace labdesk {
namespace {

QString qPath(const std::string& path) {
  return QString::fromStdString(path);
}

std::string folderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

// Makes a folder's new or removed entry durable. Some file systems cannot sync a folder; the file
// itself is on the disk by then, so that is no reason to report a failure.
void syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The folder and its parents; what the student types is theirs alone to read.
std::string makeFolder(const std::string& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return {};
  std::filesystem::create_directories(folder, error);
  if (error) return error.message();
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  return {};
}

// `path`, or the first of "name (2).ext", "name (3).ext", ... that does not exist.
std::string freePath(const std::string& path) {
  const std::filesystem::path given(path);
  std::string free = path;
  for (int number = 2; QFile::exists(qPath(free)); ++number) {
    free = (given.parent_path() / (given.stem().string() + " (" + std::to_string(number) + ")" +
                                   given.extension().string()))
               .string();
  }
  return free;
}

}  // namespace

QtDraftFiles::QtDraftFiles(std::string folder)
    : folder_(std::move(folder)), worker_([this] { work(); }) {}

QtDraftFiles::~QtDraftFiles() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void QtDraftFiles::replace(std::string name, std::string bytes) {
  {
    const std::lock_guard lock(mutex_);
    // Only the newest text of a file is worth writing.
    if (!tasks_.empty() && tasks_.back().kind == Task::Kind::replace &&
        tasks_.back().name == name) {
      tasks_.back().bytes = std::move(bytes);
      return;
    }
  }
  enqueue({Task::Kind::replace, std::move(name), std::move(bytes)});
}

void QtDraftFiles::add(std::string name, std::string bytes) {
  enqueue({Task::Kind::add, std::move(name), std::move(bytes)});
}

void QtDraftFiles::remove(std::string name) {
  enqueue({Task::Kind::remove, std::move(name), {}});
}

void QtDraftFiles::enqueue(Task task) {
  {
    const std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  changed_.notify_all();
}

void QtDraftFiles::finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return tasks_.empty() && !busy_; });
}

int QtDraftFiles::read(const std::string& name, std::string& bytes) {
  finish();
  // Opened without blocking and read only when it is a regular file: a FIFO in the draft's place
  // would hold the start for ever, a device would never end.
  const int fd =
      ::open((folder_ + "/" + name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  if (const int refused = posix::refuseUnlessRegular(fd); refused != 0) return refused;
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    const posix::SavedErrno error;
    ::close(fd);
    return error.value();
  }
  if (static_cast<std::uint64_t>(status.st_size) > kLongestDraft) {
    ::close(fd);
    return EFBIG;
  }
  // Drafts are replaced whole, never written in place, so the size read is the size there is.
  std::string content;
  const bool whole = posix::readAt(fd, 0, static_cast<std::size_t>(status.st_size), content);
  ::close(fd);
  if (!whole) return EIO;
  bytes = std::move(content);
  return 0;
}

DraftFiles::Problem QtDraftFiles::takeProblem() {
  const std::lock_guard lock(mutex_);
  return std::exchange(problem_, Problem{});
}

void QtDraftFiles::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !tasks_.empty() || stopping_; });
    if (tasks_.empty()) return;  // stopping, with everything done
    const Task task = std::move(tasks_.front());
    tasks_.pop_front();
    busy_ = true;
    lock.unlock();
    std::string path;
    const std::string reason = perform(task, path);
    lock.lock();
    busy_ = false;
    const bool firstProblem = !reason.empty() && problem_.reason.empty();
    if (firstProblem) problem_ = {path, reason};
    changed_.notify_all();
    if (firstProblem) {
      lock.unlock();
      emit problemFound();
      lock.lock();
    }
  }
}

std::string QtDraftFiles::perform(const Task& task, std::string& path) {
  path = folder_ + "/" + task.name;
  const std::string folder = folderOf(path);
  if (task.kind == Task::Kind::remove) {
    QFile file(qPath(path));
    if (!file.exists()) return {};
    if (!file.remove()) return file.errorString().toStdString();
    syncFolder(folder);
    return {};
  }

  if (std::string problem = makeFolder(folder); !problem.empty()) return problem;
  if (task.kind == Task::Kind::add) path = freePath(path);
  QSaveFile file(qPath(path));
  if (!file.open(QIODevice::WriteOnly)) return file.errorString().toStdString();
  const qint64 size = static_cast<qint64>(task.bytes.size());
  if (file.write(task.bytes.data(), size) != size || !file.flush()) {
    const std::string reason = file.errorString().toStdString();
    file.cancelWriting();
    return reason.empty() ? std::generic_category().message(EIO) : reason;
  }
  // QSaveFile renames the new file over the old one even when syncing it failed, and a crash
  // could then leave neither; so the new file is synced here, and dropped if that fails.
  if (::fsync(file.handle()) != 0) {
    const std::string reason = std::generic_category().message(errno);
    file.cancelWriting();
    return reason;
  }
  if (!file.commit()) return file.errorString().toStdString();
  syncFolder(folder);
  return {};
}

}  // namespace labdesk
