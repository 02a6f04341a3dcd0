// labdesk-course: the instructor's side of labdesk. Checks and imports assignment banks, and
// collects, exports and reports the students' record files.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <string>
#include <string_view>

#include "course/commands.h"
#include "course/diagnostics.h"
#include "course/output.h"

namespace {

// A command is found by its name being equal to the first argument. Its run function gets the
// arguments after that name and returns the process status.
struct CommandEntry {
  const char* name;
  int (*run)(const QStringList& arguments);
  const char* summary;
};

// The usage text lists the commands in this order, and main runs the first entry whose name
// matches.
constexpr CommandEntry kCommands[] = {
    {"init", labdesk::course::initCommand, "make a course record and print its roles"},
    {"check", labdesk::course::checkCommand, "check assignment bank files"},
    {"import-gift", labdesk::course::importGiftCommand, "write a bank file from a GIFT file"},
    {"collect", labdesk::course::collectCommand, "collect students' record files"},
    {"export", labdesk::course::exportCommand, "export the collected answers as CSV"},
    {"report", labdesk::course::reportCommand, "write an HTML report of the answers"},
    {"mark", labdesk::course::markCommand, "give an answer its points and a comment"},
    {"marks", labdesk::course::marksCommand, "list what is marked and what is not"},
    {"feedback", labdesk::course::feedbackCommand, "write each student's marks as pages"},
};

void printUsage(std::FILE* out) {
  std::fprintf(out, "Usage: labdesk-course COMMAND [OPTIONS] [ARGUMENTS]\n\nCommands:\n");
  for (const CommandEntry& command : kCommands) {
    // %-12s pads each name to 12 columns. The longest name, import-gift with 11 characters, still
    // leaves a space before its summary.
    std::fprintf(out, "  %-12s %s\n", command.name, command.summary);
  }
  std::fprintf(out,
               "\nOptions:\n"
               "  -h, --help     show this help\n"
               "  -v, --version  show the version\n"
               "\nlabdesk-course COMMAND --help shows a command's options.\n");
}

// The last check of standard output: a command that failed has said why, but one that did its
// work may still lose what it wrote at the last flush or at the close.
int closingOutput(int status, const QString& command) {
  std::string why;
  // Standard output is closed in every case. A failed close only turns a status of 0 into 1, so a
  // command that already failed keeps its own status and message.
  if (labdesk::course::closeStandardOutput(why) || status != 0) return status;
  // Help and version pass an empty command, which prints just labdesk-course with no space before
  // the colon.
  std::fprintf(stderr, "labdesk-course%s%s: cannot write standard output: %s\n",
               command.isEmpty() ? "" : " ", qUtf8Printable(command), why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  labdesk::course::holdStandardStreams();
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("labdesk-course"));
  QCoreApplication::setApplicationVersion(QStringLiteral(LABDESK_VERSION));

  const QStringList arguments = QCoreApplication::arguments();
  // With no command the usage goes to standard error with status 2. Only an asked-for --help goes
  // to standard output with status 0.
  if (arguments.size() < 2) {
    printUsage(stderr);
    return 2;
  }
  const QString name = arguments.at(1);
  if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
    printUsage(stdout);
    return closingOutput(0, {});
  }
  if (name == QLatin1String("--version") || name == QLatin1String("-v")) {
    std::printf("labdesk-course %s\n", LABDESK_VERSION);
    return closingOutput(0, {});
  }
  for (const CommandEntry& command : kCommands) {
    if (name == QLatin1String(command.name)) {
      // mid(2) drops the program's name and the command's name, and the command's status still
      // goes through the closing check of standard output.
      return closingOutput(command.run(arguments.mid(2)), name);
    }
  }
  // The unknown name is what the user typed, so it is escaped before it reaches the terminal.
  std::fprintf(stderr, "labdesk-course: unknown command '%s'\n\n",
               labdesk::course::escapedForTerminal(name.toStdString()).c_str());
  printUsage(stderr);
  return 2;
}
