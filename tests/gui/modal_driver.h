// Answers the real dialogs that the code under test opens: a timer polls for the active modal
// widget and hands each new one to the next step, in order. A dialog with no step left, or a step
// whose dialog does not appear before the deadline, fails the test and is closed so that nothing
// hangs.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

class QWidget;

namespace labdesk::testing {

class ModalDriver : public QObject {
 public:
  using Step = std::function<void(QWidget& dialog)>;

  explicit ModalDriver(std::vector<Step> steps,
                       std::chrono::milliseconds deadline = std::chrono::seconds(20));
  ~ModalDriver() override;

  std::size_t stepsTaken() const { return next_; }
  bool finished() const { return next_ == steps_.size(); }

 private:
  void poll();

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  QPointer<QWidget> answered_;
  QTimer poller_;
  std::chrono::steady_clock::time_point deadline_;
};

// Steps. Each checks the dialog it is given with gtest assertions and then closes it.
// An input box titled "labdesk" asking `prompt`: types `answer` and clicks OK.
ModalDriver::Step typeAndAccept(QString prompt, QString answer);
// The same input box, answered with Cancel.
ModalDriver::Step cancelInput(QString prompt);
// A message box titled "labdesk" showing `text` with one OK button and no icon: clicks OK.
ModalDriver::Step acknowledgeMessage(QString text);

}  // namespace labdesk::testing
