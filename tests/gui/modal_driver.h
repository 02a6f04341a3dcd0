// The real dialogs of a GUI test, answered in order and checked with the test's assertions.
#pragma once

#include <QString>
#include <chrono>
#include <vector>

#include "support/gui/dialog_driver.h"

namespace labdesk::testing {

// The GUI tests' driver: every trouble fails the test.
class ModalDriver : public DialogDriver {
 public:
  explicit ModalDriver(std::vector<Step> steps,
                       std::chrono::milliseconds deadline = std::chrono::seconds(20));
};

// Steps. Each checks the dialog it is given with gtest assertions and then closes it.
// An input box titled "labdesk" asking `prompt`: types `answer` and clicks OK.
ModalDriver::Step typeAndAccept(QString prompt, QString answer);
// The same input box, answered with Cancel.
ModalDriver::Step cancelInput(QString prompt);
// The four start-up input boxes, answered: at home, "Ann Lee", "AL" and the assignment.
std::vector<ModalDriver::Step> answerStartUp(const QString& assignment = "1");
// A message box titled "labdesk" showing `text` with one OK button and no icon: clicks OK.
ModalDriver::Step acknowledgeMessage(QString text);

}  // namespace labdesk::testing
