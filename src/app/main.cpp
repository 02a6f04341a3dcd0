// labdesk's entry point: checks for a display, builds the desktop window, runs the start-up
// dialogue and then the event loop.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gui/main_window.h"
#include "gui/qt_platform.h"
#include "questions/bank_files.h"
#include "window/cmd_pend_exp.h"
#include "window/events.h"

namespace {

bool isSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// Without a display the toolkit would abort with a message about plugins; say what is missing.
bool hasDisplay() {
  return isSet("QT_QPA_PLATFORM") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!hasDisplay()) {
    const std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : "labdesk";
    std::fprintf(stderr,
                 "labdesk needs a graphical display and found none (DISPLAY is not set); run it "
                 "in a desktop session, or under a virtual display with: xvfb-run %s\n",
                 program.c_str());
    return EXIT_FAILURE;
  }

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("labdesk"));

  labdesk::QtPlatform platform;
  labdesk::cmd_pend_exp form(platform,
                             labdesk::cmd_pend_exp::BankFolders{labdesk::assignmentFolders()});
  platform.connectHandlers(form);

  platform.runHandler(form, labdesk::kLoadHandler);
  if (form.ended()) return EXIT_SUCCESS;

  platform.mainWindow().show();
  return QApplication::exec();
}
