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
#include "course/diagnostics.h"
#include "course/output.h"
#include "formats/bank_files.h"

namespace labdesk::course {

// Parses the arguments, then either lists and checks the bank folders (no FILE) or checks the
// paths named, and writes the listing to standard output and the findings to standard error only
// after all checking is done.
int checkCommand(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Checks assignment bank files, and for a folder its bank files (*.txt, in name order), "
      "against the rules below, and prints one line per problem on standard error as "
      "FILE:LINE: error|warning: text, then the count of errors and warnings. With no FILE, "
      "lists on standard output the folders labdesk searches, every bank file in them with the "
      "assignments it holds and which of them an earlier file shadows, and checks each file."));
  const QCommandLineOption help = helpOption();
  parser.addOption(help);
  parser.addPositionalArgument(QStringLiteral("FILE"),
                               QStringLiteral("Bank files, or folders of them, to check."),
                               QStringLiteral("[FILE...]"));
  // QCommandLineParser takes the first element as the program's name, so the command's own name is
  // put in front and every argument after it is parsed.
  if (!parser.parse(QStringList{QStringLiteral("labdesk-course check")} + arguments)) {
    std::fprintf(stderr, "labdesk-course check: %s\n", qUtf8Printable(parser.errorText()));
    // 2 stands for wrong usage, as the help text's exit statuses say.
    return 2;
  }
  if (parser.isSet(help)) {
    const QString text = commandHelp(parser, "labdesk-course check [FILE...]",
                                     "0 no errors (warnings allowed), 1 errors found or the "
                                     "listing or the findings could not be written, 2 wrong "
                                     "usage.");
    std::fputs(qUtf8Printable(text), stdout);
    // The rules follow the help, wrapped to 79 columns.
    std::fputs(("\nRules:\n" + bankRulesHelp(79)).c_str(), stdout);
    return 0;
  }

  const QStringList names = parser.positionalArguments();
  std::vector<std::filesystem::path> files;
  // QFile::encodeName gives the name in the local file-name encoding, so a path with characters
  // outside ASCII names the same file the shell gave.
  for (const QString& name : names) files.emplace_back(QFile::encodeName(name).toStdString());
  // Gathered and written at once, so that a failed write is told with its reason.
  std::ostringstream listing, findings;
  Diagnostics diagnostics(findings);
  if (names.isEmpty()) {
    checkInstalledBanks(assignmentFolders(), listing, diagnostics);
  } else {
    checkBankFiles(files, diagnostics);
  }
  const bool listed = writeOutput(std::cout, listing.str(), "check", "the listing", std::cerr);
  // A listing that could not be written counts as one more error, so the printed count includes it
  // and the status becomes 1.
  if (!listed) diagnostics.countError();
  diagnostics.printCount("check");
  const bool told = writeOutput(std::cerr, findings.str(), "check", "the findings", std::cerr);
  // With only warnings and both writes done, the status is 0; with one error, or either write
  // failed, it is 1.
  return listed && told && diagnostics.errors() == 0 ? 0 : 1;
}

}  // namespace labdesk::course
