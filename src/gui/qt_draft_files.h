// The drafts folder on the desktop: each file saved whole with QSaveFile (a new file, fsync,
// renamed over the old one) and its folder synced after, on a thread of its own, so that the
// student's typing never waits for the disk.
#pragma once

#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/draft_files.h"

namespace labdesk {

class QtDraftFiles : public QObject, public DraftFiles {
  Q_OBJECT

 public:
  // The largest draft read back: far more than a student types or pastes, and a bound on what a
  // file planted in the draft's place can take.
  static constexpr std::uint64_t kLongestDraft = std::uint64_t{256} << 20;

  explicit QtDraftFiles(std::string folder);
  // Finishes what was asked before it goes.
  ~QtDraftFiles() override;

  void replace(std::string name, std::string bytes) override;
  void add(std::string name, std::string bytes) override;
  void remove(std::string name) override;
  void finish() override;
  int read(const std::string& name, std::string& bytes) override;
  Problem takeProblem() override;
  std::string folder() const override { return folder_; }

 signals:
  // A write in the background went wrong; emitted on the writing thread, so connected queued.
  void problemFound();

 private:
  struct Task {
    enum class Kind { replace, add, remove } kind;
    std::string name;
    std::string bytes;
  };
  void enqueue(Task task);
  void work();
  // Does the task; returns what went wrong, empty when nothing did.
  std::string perform(const Task& task, std::string& path);

  const std::string folder_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Task> tasks_;
  bool busy_ = false;
  bool stopping_ = false;
  Problem problem_;
  std::thread worker_;
};

}  // namespace labdesk
