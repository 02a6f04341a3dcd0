// labdesk-course check: checks bank files, or lists and checks every one labdesk would look at.
#include <QCommandLineParser>
#include <QFile>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <vector>

#include "course/bank_check.h"
#include "course/command_line.h"
#include "course/commands.h"
#include "course/output.h"
#include "formats/bank_files.h"

namespace labdesk::course {

int checkCommand(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Checks assignment bank files, and for a folder its bank files (*.txt, in name order), and "
      "prints one line per problem as FILE:LINE: error|warning: text. With no FILE, lists the "
      "folders labdesk searches, every bank file in them with the assignments it holds and which "
      "of them an earlier file shadows, and checks each file."));
  const QCommandLineOption help = helpOption();
  parser.addOption(help);
  parser.addPositionalArgument(QStringLiteral("FILE"),
                               QStringLiteral("Bank files, or folders of them, to check."),
                               QStringLiteral("[FILE...]"));
  if (!parser.parse(QStringList{QStringLiteral("labdesk-course check")} + arguments)) {
    std::fprintf(stderr, "labdesk-course check: %s\n", qUtf8Printable(parser.errorText()));
    return 2;
  }
  if (parser.isSet(help)) {
    std::fputs(qUtf8Printable(commandHelp(parser, "labdesk-course check [FILE...]",
                                          "0 no errors, 1 errors found or the findings "
                                          "could not be written, 2 wrong usage.")),
               stdout);
    return 0;
  }

  const QStringList names = parser.positionalArguments();
  std::vector<std::filesystem::path> files;
  for (const QString& name : names) files.emplace_back(QFile::encodeName(name).toStdString());
  // Gathered and written at once, so that a failed write is told with its reason.
  std::ostringstream findings;
  const int status = names.isEmpty() ? checkInstalledBanks(assignmentFolders(), findings)
                                     : checkBankFiles(files, findings);
  return writeOutput(std::cout, findings.str(), "check", "the findings", std::cerr) ? status : 1;
}

}  // namespace labdesk::course
