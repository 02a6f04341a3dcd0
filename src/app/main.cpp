// labdesk's entry point: reads the command line, checks for a display, builds the desktop window,
// runs the start-up dialogue and then the event loop.
#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "formats/bank_files.h"
#include "gui/main_window.h"
#include "gui/qt_platform.h"
#include "platform/drive_paths.h"
#include "platform/process_memory.h"
#include "window/cmd_pend_exp.h"
#include "window/events.h"
#include "window/folders.h"

namespace {

// Exit status of a command line labdesk cannot follow.
constexpr int kUsageError = 2;

bool isSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// Without a display the toolkit would abort with a message about plugins; say what is missing.
bool hasDisplay() {
  return isSet("QT_QPA_PLATFORM") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
}

// The toolkit's own options, which QApplication takes off the command line itself: those that
// take a value, then those that do not.
constexpr const char* kToolkitOptionsWithValue[] = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "display",         "geometry",           "style",         "stylesheet"};
constexpr const char* kToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

QString hostPathOf(std::u16string_view windowsPath, const std::string& dataRoot) {
  return QString::fromStdString(labdesk::mapWindowsPath(windowsPath, dataRoot));
}

// The working folder of a student at home: the one a home student hands the send file in from.
// The network folder is the course's own, where the instructor collects the files.
QString homeRecordFolder() {
  return hostPathOf(labdesk::kDefaultFolder, labdesk::defaultDataRoot());
}

// Shows the home working folder in the desktop's file manager, made first as every start makes
// it. xdg-open picks the file manager, and needs no window of labdesk's own.
int openRecordFolder() {
  const QString folder = homeRecordFolder();
  std::error_code ignored;
  std::filesystem::create_directories(folder.toStdString(), ignored);
  if (QProcess::startDetached(QStringLiteral("xdg-open"), {folder})) return EXIT_SUCCESS;
  std::fprintf(stderr,
               "labdesk could not start xdg-open to show %s; open that folder in your file "
               "manager (it is hidden: Ctrl+H shows hidden folders)\n",
               qUtf8Printable(folder));
  return EXIT_FAILURE;
}

QString filesHelp() {
  const std::string dataRoot = labdesk::defaultDataRoot();
  QStringList banks;
  for (const std::filesystem::path& folder : labdesk::assignmentFolders()) {
    banks << QStringLiteral("    %1\n").arg(QString::fromStdString(folder.string()));
  }
  return QStringLiteral(
             "\nFiles:\n"
             "  Working at home (first answer 1), your record files are in\n"
             "    %1\n"
             "  (the folder --record-folder prints): hand in the send file from there.\n"
             "  On the course network (first answer 2), they are in\n"
             "    %2\n"
             "  Each drive letter of the program's Windows folders is a folder under\n"
             "  $XDG_DATA_HOME/labdesk/drives (default ~/.local/share/labdesk/drives).\n"
             "  Assignments are read from the *.txt files in these folders, in this order,\n"
             "  and then from the assignment built in:\n"
             "%3"
             "\nKeyboard: Tab moves through the window, Space or Enter presses a button; the\n"
             "  buttons' tooltips show their shortcuts (man labdesk lists them).\n")
      .arg(homeRecordFolder(), hostPathOf(labdesk::kNetworkFolder, dataRoot),
           banks.join(QString()));
}

QString toolkitHelp() {
  QStringList names;
  for (const char* name : kToolkitOptionsWithValue)
    names << QStringLiteral("-%1 <value>").arg(name);
  for (const char* name : kToolkitFlags) names << QStringLiteral("-%1").arg(name);
  return QStringLiteral("\nToolkit options (see the Qt documentation):\n  %1\n")
      .arg(names.join(QStringLiteral("\n  ")));
}

// Answers --help, --version, --record-folder and --open-record-folder and refuses what labdesk
// does not understand, before any window or display is needed. Returns the exit status when the
// program is to end here.
std::optional<int> answerCommandLine(int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "A tutorial for students of a laboratory course: it asks for your name, initials and\n"
      "assignment, shows the assignment's questions one at a time and keeps your responses\n"
      "and notes in record files that your instructor collects."));
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  const QCommandLineOption recordFolder(
      QStringLiteral("record-folder"),
      QStringLiteral("Print the folder your record files are in when you work at home (first "
                     "answer 1), the folder you hand the send file in from, and exit."));
  const QCommandLineOption openFolder(
      QStringLiteral("open-record-folder"),
      QStringLiteral("Open that folder in the file manager, and exit."));
  parser.addOption(recordFolder);
  parser.addOption(openFolder);
  for (const char* name : kToolkitOptionsWithValue) {
    QCommandLineOption option(QString::fromLatin1(name));
    option.setValueName(QStringLiteral("value"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  for (const char* name : kToolkitFlags) {
    QCommandLineOption option(QString::fromLatin1(name));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }

  const bool parsed = parser.parse(arguments);
  const bool stray = parsed && !parser.positionalArguments().isEmpty();
  const bool answered =
      parsed && !stray &&
      (parser.isSet(help) || parser.isSet(version) || parser.isSet(QStringLiteral("help-all")) ||
       parser.isSet(recordFolder) || parser.isSet(openFolder));
  if (parsed && !stray && !answered) return std::nullopt;

  // The parser names the program in its usage line only once an application object exists.
  QCoreApplication application(argc, argv);
  if (!parsed || stray) {
    const QString problem =
        parsed
            ? QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first())
            : parser.errorText();
    std::fprintf(stderr, "labdesk: %s\n\n%s", qUtf8Printable(problem),
                 qUtf8Printable(parser.helpText()));
    return kUsageError;
  }
  if (parser.isSet(version)) {
    std::printf("labdesk %s\n", LABDESK_VERSION);
    return EXIT_SUCCESS;
  }
  if (!parser.isSet(help) && !parser.isSet(QStringLiteral("help-all"))) {
    if (parser.isSet(openFolder)) return openRecordFolder();
    std::printf("%s\n", qUtf8Printable(homeRecordFolder()));
    return EXIT_SUCCESS;
  }
  std::printf("%s%s", qUtf8Printable(parser.helpText()), qUtf8Printable(filesHelp()));
  if (parser.isSet(QStringLiteral("help-all"))) std::printf("%s", qUtf8Printable(toolkitHelp()));
  return EXIT_SUCCESS;
}

void setApplicationIdentity() {
  QCoreApplication::setApplicationName(QStringLiteral("labdesk"));
  QCoreApplication::setApplicationVersion(QStringLiteral(LABDESK_VERSION));
  // Wayland names the window after its launcher; X11 goes by the class, "labdesk".
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.labdesk.Labdesk"));
}

}  // namespace

int main(int argc, char* argv[]) {
  labdesk::giveLargeBuffersBackWhenFreed();
  setApplicationIdentity();
  if (const std::optional<int> status = answerCommandLine(argc, argv)) return *status;

  if (!hasDisplay()) {
    const std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : "labdesk";
    std::fprintf(stderr,
                 "labdesk needs a graphical display and found none (DISPLAY is not set); run it "
                 "in a desktop session, or under a virtual display with: xvfb-run %s\n",
                 program.c_str());
    return EXIT_FAILURE;
  }

  QApplication application(argc, argv);

  labdesk::QtPlatform platform;
  labdesk::cmd_pend_exp form(platform,
                             labdesk::cmd_pend_exp::BankFolders{labdesk::assignmentFolders()});
  platform.connectHandlers(form);

  platform.runHandler(form, labdesk::kLoadHandler);
  if (form.ended()) return EXIT_SUCCESS;

  platform.mainWindow().show();
  return QApplication::exec();
}
