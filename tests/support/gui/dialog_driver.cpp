// The dialog driver of the GUI tests and the benchmarks.
#include "support/gui/dialog_driver.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QWidget>

namespace labdesk::testing {
namespace {

// Polling every 10 ms finds a new modal dialog soon after it opens.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

}  // namespace

DialogDriver::DialogDriver(std::vector<Step> steps, Step otherwise, Trouble trouble,
                           std::chrono::milliseconds deadline)
    : steps_(std::move(steps)),
      otherwise_(std::move(otherwise)),
      trouble_(std::move(trouble)),
      deadline_(std::chrono::steady_clock::now() + deadline) {
  poller_.setInterval(kPollInterval);
  connect(&poller_, &QTimer::timeout, this, &DialogDriver::poll);
  poller_.start();
}

DialogDriver::~DialogDriver() {
  // Leaving scope before every step has run is reported as trouble.
  if (!finished()) {
    trouble_("only " + std::to_string(next_) + " of " + std::to_string(steps_.size()) +
             " expected dialogs appeared");
  }
}

void DialogDriver::poll() {
  QWidget* dialog = QApplication::activeModalWidget();
  const bool late = std::chrono::steady_clock::now() > deadline_;
  // The dialog answered last and still showing is not a new one, so nothing is done while it
  // closes.
  if (dialog == nullptr || (dialog == answered_ && dialog->isVisible())) {
    if (late && !finished()) {
      trouble_("dialog " + std::to_string(next_ + 1) + " of " + std::to_string(steps_.size()) +
               " never appeared");
      // Stopping the poller reports a missing dialog once, but no later dialog is answered after
      // that.
      poller_.stop();
    }
    return;
  }
  // The dialog is remembered before its step runs, so the visibility check below and the next poll
  // can recognise it.
  answered_ = dialog;
  if (finished() && !otherwise_) {
    trouble_("an unexpected dialog appeared: " + dialog->windowTitle().toStdString());
    if (auto* box = qobject_cast<QDialog*>(dialog)) box->reject();
    return;
  }
  (finished() ? otherwise_ : steps_[next_++])(*dialog);
  // A step that failed before closing its dialog must not leave the caller waiting on it.
  if (answered_ != nullptr && answered_->isVisible()) {
    if (auto* box = qobject_cast<QDialog*>(answered_.data())) box->reject();
  }
}

DialogDriver::Step answerFrom(std::deque<QString>& answers, int& others) {
  return [&answers, &others](QWidget& dialog) {
    if (auto* input = qobject_cast<QInputDialog*>(&dialog)) {
      // Once the answers are used up, the input box gets an empty string.
      input->setTextValue(answers.empty() ? QString() : answers.front());
      if (!answers.empty()) answers.pop_front();
      input->accept();
    } else if (auto* box = qobject_cast<QDialog*>(&dialog)) {
      // Dialogs that are not input boxes are only counted and accepted.
      ++others;
      box->accept();
    }
  };
}

}  // namespace labdesk::testing
