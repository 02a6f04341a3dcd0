// The desktop platform for one test: its files in a temporary folder, and an end of the program
// that is counted instead of ending the test process.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include "gui/main_window.h"
#include "gui/qt_platform.h"

namespace labdesk::testing {

class QtPlatformTest : public ::testing::Test {
 protected:
  QtPlatformTest()
      : platform({dataRoot.path().toStdString(), [this] { ++endCalls; },
                  dataRoot.path().toStdString() + "/state/labdesk/drafts"}),
        window(platform.mainWindow()) {}

  ~QtPlatformTest() override {
    window.hide();
    QApplication::processEvents();
  }

  QTemporaryDir dataRoot;
  int endCalls = 0;
  QtPlatform platform;
  MainWindow& window;
};

// Lets the event loop run until `done` holds or the deadline passes; returns `done()`.
template <typename Condition>
bool processEventsUntil(Condition done, int deadlineMs = 10000) {
  QElapsedTimer clock;
  clock.start();
  QTimer wakeUp;  // waiting for events never outlasts the deadline
  wakeUp.start(10);
  while (!done() && clock.elapsed() < deadlineMs) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return done();
}

}  // namespace labdesk::testing
