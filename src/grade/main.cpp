// labdesk-grade's entry point: reads the command line, checks for a display, and opens the
// grading window on the course record named, or on the last one opened.
#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QSettings>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "course/marks.h"
#include "grade/grade_window.h"

namespace {

// Exit status for a refused command line, such as an unknown option or a second record; it is kept
// apart from EXIT_FAILURE, which main returns when no display is found.
constexpr int kUsageError = 2;

// An empty value counts as not set, so `DISPLAY=` alone does not pass the display check in main.
bool isSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// What the command line asked for; an empty `record` means none was named, and main then falls
// back to the window's last record.
struct Request {
  QString record;
  std::string grader;
};

// Printed after the parser's help text for --help and --help-all only, not after a usage error.
const char* const kKeys =
    "\nKeys:\n"
    "  PgDown, Ctrl+Down      next answer (the mark typed is saved first)\n"
    "  PgUp, Ctrl+Up          previous answer\n"
    "  Enter                  save the mark and go to the next answer\n"
    "  Shift+Enter            a new line in the comment\n"
    "  Esc                    undo what was typed since the mark was saved\n"
    "  Alt+1 ... Alt+9        add a reusable comment of the question's bank\n"
    "  Ctrl+K                 keep the comment typed in the question's bank\n"
    "  Ctrl+PgDown, Ctrl+PgUp next or previous question (or student)\n"
    "  Ctrl+1, Ctrl+2         by question, by student\n"
    "  Ctrl+U                 only the answers not yet marked\n"
    "  Ctrl+F                 find a student\n"
    "  Ctrl+O, Ctrl+Shift+O   open a course record file, a PostgreSQL one\n";

// Answers --help and --version and refuses what labdesk-grade does not understand, before any
// window or display is needed: the exit status when the program ends here.
std::optional<int> readCommandLine(int argc, char* argv[], Request& request) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Marks the answers of a course record that labdesk-course collected: every\n"
      "student's answer to one question, one after another (or all questions of one\n"
      "student), with points and a comment saved the moment they are given."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  const QCommandLineOption grader(QStringLiteral("grader"),
                                  QStringLiteral("Who marks (default: the login name)."),
                                  QStringLiteral("NAME"));
  parser.addOption(grader);
  parser.addPositionalArgument(
      QStringLiteral("RECORD"),
      QStringLiteral("The course record: a SQLite file or a postgresql:// URI\n"
                     "(default: the one opened last)."),
      QStringLiteral("[RECORD]"));
  const bool parsed = parser.parse(arguments);
  // `ends` holds when the program stops here: a parse error, two or more positionals, --version,
  // --help or --help-all. For example, `labdesk-grade a.db b.db` parses, but its two positionals
  // end it with status 2.
  const bool ends = !parsed || parser.positionalArguments().size() > 1 || parser.isSet(version) ||
                    parser.isSet(help) || parser.isSet(QStringLiteral("help-all"));
  if (!ends) {
    if (!parser.positionalArguments().isEmpty()) {
      request.record = parser.positionalArguments().first();
    }
    // Without --grader, the name comes from course::defaultGrader().
    request.grader = parser.isSet(grader) ? parser.value(grader).toStdString()
                                          : labdesk::course::defaultGrader();
    return std::nullopt;
  }
  // The parser names the program in its usage line only once an application object exists.
  QCoreApplication application(argc, argv);
  // Errors are checked before --version and --help, so `--version a.db b.db` still prints the
  // usage error and returns 2.
  if (!parsed || parser.positionalArguments().size() > 1) {
    const QString problem =
        parsed ? QStringLiteral("more than one course record named") : parser.errorText();
    std::fprintf(stderr, "labdesk-grade: %s\n\n%s", qUtf8Printable(problem),
                 qUtf8Printable(parser.helpText()));
    return kUsageError;
  }
  if (parser.isSet(version)) {
    std::printf("labdesk-grade %s\n", LABDESK_VERSION);
    return EXIT_SUCCESS;
  }
  // Both --help and --help-all reach this line and print the same text.
  std::printf("%s%s", qUtf8Printable(parser.helpText()), kKeys);
  return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char* argv[]) {
  // These names must be set before QSettings is built below, since its default constructor uses
  // them to find where settings are kept.
  QCoreApplication::setOrganizationName(QStringLiteral("labdesk"));
  QCoreApplication::setApplicationName(QStringLiteral("labdesk-grade"));
  QCoreApplication::setApplicationVersion(QStringLiteral(LABDESK_VERSION));
  Request request;
  if (const std::optional<int> status = readCommandLine(argc, argv, request)) return *status;
  // The check comes after the command line is read, so --help and --version work without a
  // display; any QT_QPA_PLATFORM value skips it.
  if (!isSet("QT_QPA_PLATFORM") && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
    std::fprintf(stderr,
                 "labdesk-grade needs a graphical display and found none (DISPLAY is not set); "
                 "run it in a desktop session, or under a virtual display with: xvfb-run "
                 "labdesk-grade\n");
    return EXIT_FAILURE;
  }

  QApplication application(argc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.labdesk.Grade"));
  QSettings settings;
  labdesk::grade::GradeWindow window({&settings, request.grader});
  window.show();
  // A record named on the command line wins over the last one opened; with neither, the window
  // stays open with no record.
  const QString record = request.record.isEmpty() ? window.lastRecord() : request.record;
  if (!record.isEmpty()) window.openRecord(record);
  return application.exec();
}
