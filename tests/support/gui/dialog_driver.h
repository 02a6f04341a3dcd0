// Answers the real dialogs that the code under test opens: a timer polls for the active modal
// widget and hands each new one to the next step, in order, and to `otherwise` once the steps are
// used up. Trouble (a dialog no step is left for, a step whose dialog does not appear before the
// deadline) goes to `trouble`, and the dialog is closed so that nothing hangs. Shared by the GUI
// tests and the benchmarks.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace labdesk::testing {

class DialogDriver : public QObject {
 public:
  using Step = std::function<void(QWidget& dialog)>;
  using Trouble = std::function<void(const std::string& what)>;

  DialogDriver(std::vector<Step> steps, Step otherwise, Trouble trouble,
               std::chrono::milliseconds deadline = std::chrono::seconds(20));
  ~DialogDriver() override;

  std::size_t stepsTaken() const { return next_; }
  bool finished() const { return next_ == steps_.size(); }

 private:
  void poll();

  std::vector<Step> steps_;
  Step otherwise_;
  Trouble trouble_;
  std::size_t next_ = 0;
  QPointer<QWidget> answered_;
  QTimer poller_;
  std::chrono::steady_clock::time_point deadline_;
};

// A step for any dialog: an input box gets the next of `answers` ("" once they are used up), any
// other dialog is accepted and counted in `others`.
DialogDriver::Step answerFrom(std::deque<QString>& answers, int& others);

}  // namespace labdesk::testing
